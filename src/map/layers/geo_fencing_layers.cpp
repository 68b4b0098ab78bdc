/*
 * Turns the points of a shape being drawn, and the hit of an address search, into layer values for
 * the canvas. Line and area share one red style and go through styledPolyline and styledPolygon,
 * so the general width and fill rules apply to them too. The pins consult one program-wide set of
 * point texts to decide whether they drop. That set outlives each build, so a new drawing needs it
 * emptied first, as MapDataSource::resetDrawingState does.
 */
#include "map/layers/geo_fencing_layers.h"

#include "map/layers/geometry_layers.h"
#include "map/layers/marker_faces.h"
#include "meta/values/style_extensions.h"

namespace map {

namespace {

constexpr std::uint32_t kGeoFencingRed = 0xFFF44336;

} // namespace

miravolt_api::Style getGeoFencingStyle()
{
    miravolt_api::Style style;
    meta::StyleExtensions::isDotted(style, true);
    meta::StyleExtensions::strokeColor(style, meta::Color::fromArgb(kGeoFencingRed));
    meta::StyleExtensions::strokeWidth(style, 1.5);
    meta::StyleExtensions::shapeFillColor(style, meta::Color::fromArgb(kGeoFencingRed));
    meta::StyleExtensions::shapeFillOpacity(style, 0.15);
    return style;
}

PolylineLayer buildGeoFencingPolylineLayer(const std::vector<meta::LatLng> &points)
{
    PolylineLayer layer;
    layer.lines.push_back(styledPolyline(points, getGeoFencingStyle()));
    layer.culling = true;
    layer.cullingMargin = 10;
    layer.minimumHitbox = 10;
    layer.simplificationTolerance = 0.3;
    return layer;
}

PolygonLayer buildGeoFencingPolygonLayer(const std::vector<meta::LatLng> &points)
{
    PolygonLayer layer;
    layer.polygons.push_back(styledPolygon(points, {}, getGeoFencingStyle()));
    layer.culling = true;
    layer.simplificationTolerance = 0.3;
    return layer;
}

std::set<QString> &alreadyAnimated()
{
    static std::set<QString> texts;
    return texts;
}

QString drawnPointText(const meta::LatLng &point)
{
    // Seventeen significant digits keep two different doubles apart, so points share a text only
    // when their coordinates are equal.
    return QString::number(point.latitude, 'g', 17) + QLatin1Char('_') + QString::number(point.longitude, 'g', 17);
}

MarkerLayer buildGeoFencingMarkerLayer(const std::vector<meta::LatLng> &points, bool pointMode)
{
    MarkerLayer layer;
    layer.counterRotate = false;
    for (std::size_t index = 0; index < points.size(); ++index) {
        const QString text = drawnPointText(points[index]);
        // Point mode empties the set before each insert, so every insert succeeds and every pin is
        // built with its drop. In the other modes a text already in the set gives false: of two
        // equal points only the first drops.
        if (pointMode)
            alreadyAnimated().clear();
        const bool animate = alreadyAnimated().insert(text).second;
        MapMarker marker;
        marker.point = points[index];
        marker.size = QSizeF(36, 36);
        marker.alignment = MarkerAlignment::BottomCenter;
        // One key per point and its place in the drawing, so a pin keeps its drop while the
        // layer is rebuilt.
        marker.key = QStringLiteral("pin|%1|%2").arg(index).arg(text);
        marker.face = std::make_shared<DropPinMarker>(animate);
        layer.markers.push_back(std::move(marker));
    }
    return layer;
}

MarkerLayer buildSearchedLocationMarkerLayer(const LocationSearchResult &result)
{
    MarkerLayer layer;
    MapMarker marker;
    marker.point = result.location.value_or(meta::LatLng {});
    marker.size = QSizeF(37, 41);
    marker.alignment = MarkerAlignment::Center;
    marker.key = QStringLiteral("searched_location");
    marker.face = std::make_shared<SearchedLocationFace>(QString::fromStdString(result.text));
    layer.markers.push_back(std::move(marker));
    return layer;
}

} // namespace map
