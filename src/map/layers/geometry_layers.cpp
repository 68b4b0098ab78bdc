/*
 * Sorts mapped items into cluster members, single markers, lines and polygons and packs them into
 * the layers of a map. A Builder visits the items one by one and fills its Collected lists under
 * an order number; one of two finish functions then moves those lists into a GeometryLayers value,
 * which ends the Builder's use. buildAll does this in one call, while GeometryLayersBuild keeps
 * the Builder between steps so that the same work can be spread out. The style helpers decide how
 * lines and areas look and also serve the geo-fencing layers; hit testing and selection by object
 * key sit beside them.
 */
#include "map/layers/geometry_layers.h"

#include "map/geometry/geos_context.h"
#include "map/geometry/hit_tests.h"
#include "map/geometry/wkt_writer.h"
#include "map/layers/marker_faces.h"
#include "meta/keys/object_key.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/font_style_extensions.h"
#include "meta/values/line_style_extensions.h"
#include "meta/values/shape_style_extensions.h"
#include "meta/values/style_extensions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace map {

namespace {

using miravolt_api::ObjectType_Asset;

// What one build collects: the cluster members of every order number, and per order number
// (0 for the flat variant) its markers, lines and polygons.
struct Collected {
    std::vector<MapMarker> clusterMarkers;
    // The item behind each cluster marker, by marker key, for the cluster's face and long press.
    std::shared_ptr<std::unordered_map<QString, MappedItemPtr>> clusterItems
        = std::make_shared<std::unordered_map<QString, MappedItemPtr>>();
    std::map<int, std::vector<MapMarker>> markers;
    std::map<int, std::vector<MapPolyline>> lines;
    std::map<int, std::vector<MapPolygon>> polygons;
    // Each order number once, as the items first brought it. finishBasedOnOrderNumber walks this
    // list, so an order missing here would not reach the result.
    std::vector<int> orderSeen;

    // The three maps get their empty lists together, so testing one of them is enough. visit calls
    // this before it adds anything, so an order whose items all went into the cluster still gets
    // its entry in the result.
    void ensureLayer(int order)
    {
        if (markers.count(order))
            return;
        markers[order];
        lines[order];
        polygons[order];
        orderSeen.push_back(order);
    }
};

// Holds a reference to the input, so the input must stay in place until the build has finished.
// The variant and the icon switch are fixed when the Builder is made and hold for every item of
// the build.
struct Builder {
    const GeometryLayersInput &input;
    bool orderVariant;
    bool miravoltImageIcons = meta::apiVersionAtLeast("4.3.7");
    Collected out;

    // Dereferences the centroid without a test, because addMarker has checked it. The callbacks
    // are copied into the closures, so the marker can outlive the builder and its input, and an
    // empty callback makes the tap or press do nothing.
    MapMarker buildMapMarker(bool clusterMarker, const MappedItemPtr &item, std::optional<int> index) const
    {
        const bool selected = isSelectedItem(*item, input.selectedItems);
        const double size = markerSize(*item, selected);
        MapMarker marker;
        marker.point = *item->centroid();
        marker.size = QSizeF(size, size);
        marker.alignment = MarkerAlignment::Center;
        marker.key = mappedItemKey(*item, index);
        if (clusterMarker)
            marker.face = std::make_shared<ClusterWidget>(selected);
        else
            marker.face = std::make_shared<MappedItemWidget>(item, selected, miravoltImageIcons);
        const auto centroid = marker.point;
        marker.onTap = [tap = input.onPointTap, centroid] {
            if (tap)
                tap(centroid);
        };
        marker.onLongPress = [select = input.onSelect, item] {
            if (select)
                select({ item });
        };
        return marker;
    }

    // An item without a centroid gets no marker. For a cluster member the item is filed under the
    // marker key before the marker is moved away, because the closures of takeClusterOptions are
    // handed only markers and find the items through that key.
    void addMarker(bool clustered, int order, const MappedItemPtr &item, std::optional<int> index = std::nullopt)
    {
        if (!item->centroid())
            return;
        MapMarker marker = buildMapMarker(clustered, item, index);
        if (clustered) {
            (*out.clusterItems)[marker.key] = item;
            out.clusterMarkers.push_back(std::move(marker));
        } else {
            out.markers[order].push_back(std::move(marker));
        }
    }

    // Each point of a multipoint as its own pinned item; in normal mode only those that pass
    // the valid-centroid rule (not a root key, a centroid anywhere on the globe).
    void addMultiPoints(
        bool clustered, int order, const MappedItem &item, const GeographyMultiPoint &multi, bool filter)
    {
        const auto &points = multi.points();
        for (std::size_t index = 0; index < points.size(); ++index) {
            miravolt_api::GeographyData data;
            data.set_latitude(points[index].latitude);
            data.set_longitude(points[index].longitude);
            data.set_pin(true);
            std::optional<MappedItem> point;
            if (filter) {
                point = MappedItem::validCentroid(
                    data, item.group(), item.objectKey(), item.subtitles(), item.title(), item.style());
            } else {
                MappedItemOptions options;
                options.style = item.style();
                point.emplace(data, item.group(), item.objectKey(), item.subtitles(), item.title(), options);
            }
            // The index goes into the marker key: the points share their item's object key, so
            // without it they would overwrite each other in clusterItems.
            if (point)
                addMarker(clustered, order, std::make_shared<const MappedItem>(std::move(*point)), int(index));
        }
    }

    void addPolygon(int order, const GeographyPolygon &polygon, const miravolt_api::Style &style)
    {
        out.polygons[order].push_back(styledPolygon(polygon.points(), polygon.holes(), style));
    }

    void addPolyline(int order, const LatLngList &points, const miravolt_api::Style &style)
    {
        out.lines[order].push_back(styledPolyline(points, style));
    }

    // Picks the drawing by geography kind. A clustered line or area shrinks to one member at the
    // item's centroid, while a clustered multipoint gives one member per point. A collection calls
    // back into this method for its members, with the item and the style of the whole.
    void renderMapObjects(const Geography &geography, const MappedItemPtr &item, bool clustered, int order,
        const miravolt_api::Style &style)
    {
        switch (geography.kind()) {
        case GeographyKind::multiPolygon:
            if (clustered)
                return addMarker(true, order, item);
            for (const auto &polygon : static_cast<const GeographyMultiPolygon &>(geography).polygons())
                addPolygon(order, *polygon, style);
            return;
        case GeographyKind::multiLineString:
            if (clustered)
                return addMarker(true, order, item);
            for (const auto &line : static_cast<const GeographyMultiLineString &>(geography).lines())
                addPolyline(order, line, style);
            return;
        case GeographyKind::multiPoint:
            return addMultiPoints(clustered, order, *item, static_cast<const GeographyMultiPoint &>(geography), true);
        case GeographyKind::polygon:
            if (clustered)
                return addMarker(true, order, item);
            return addPolygon(order, static_cast<const GeographyPolygon &>(geography), style);
        case GeographyKind::lineString:
            if (clustered)
                return addMarker(true, order, item);
            return addPolyline(order, static_cast<const GeographyLineString &>(geography).points(), style);
        case GeographyKind::point:
            return addMarker(clustered, order, item);
        case GeographyKind::geometryCollection:
            if (!orderVariant)
                return;
            for (const auto &member : static_cast<const GeographyGeometryCollection &>(geography).geometries()) {
                // Each member is written as WKT and decoded again to get a Geography of its own
                // kind. One that raises a GeometryError, or comes out bad or invalid, is left out
                // and the rest are still drawn.
                GeographyPtr decoded;
                try {
                    decoded = Geography::decode(writeWkt(member.get()));
                } catch (const GeometryError &) {
                    continue;
                }
                if (decoded && decoded->kind() != GeographyKind::bad && decoded->_isValid())
                    renderMapObjects(*decoded, item, clustered, order, style);
            }
            return;
        case GeographyKind::bad:
            return;
        }
    }

    // Decides whether one item clusters and under which order number, then whether it becomes a
    // marker or its full geometry. Only the order-number variant reads the map view's layer
    // settings; an item without such settings keeps the general zoom rule and order 0.
    void visit(const MappedItemPtr &item)
    {
        const int z = int(std::floor(input.position.zoom.value_or(0)));
        const int threshold = input.clusteredMarkersZoomThreshold;
        // With the threshold 19, zoom 16.8 floors to 16 and 16 + 2 < 19 clusters; zoom 17 gives 19
        // < 19 and does not.
        bool clustered = z + 2 < threshold;
        int order = 0;
        if (orderVariant) {
            const auto settings = input.layerOf ? input.layerOf(item->group()) : std::nullopt;
            if (settings) {
                // A non-zero limit replaces the general rule in both directions and includes its
                // own zoom: a limit of 12 clusters at 12 and stops at 13. Zero leaves the general
                // rule standing.
                if (settings->clusteruntil() != 0)
                    clustered = z <= settings->clusteruntil();
                order = settings->order();
            }
            out.ensureLayer(order);
        }
        // No outline is drawn in this mode, whatever the geography. An unclustered multipoint
        // still shows its separate points, provided the item has a centroid; clustered, it is a
        // single member, unlike in the full drawing further down.
        if (input.markersOnly) {
            if (!item->centroid())
                return;
            const auto geography = item->geography();
            if (!clustered && geography && geography->kind() == GeographyKind::multiPoint)
                return addMultiPoints(false, order, *item, static_cast<const GeographyMultiPoint &>(*geography), false);
            return addMarker(clustered, order, item);
        }
        const auto geography = item->geography();
        if (!geography)
            return;
        const bool selected = isSelectedItem(*item, input.selectedItems);
        renderMapObjects(*geography, item, clustered, order, resolvedStyle(*item, selected));
    }

    // Takes the cluster members over: the build ends with it.
    SharedClusterOptions takeClusterOptions()
    {
        if (out.clusterMarkers.empty())
            return nullptr;
        MarkerClusterLayerOptions options;
        options.markers = std::move(out.clusterMarkers);
        options.size = QSizeF(48, 48);
        options.maxClusterRadius = 150;
        options.maxClusteringZoom = input.clusteredMarkersZoomThreshold + 1;
        options.fitPadding = 50;
        options.fitMaxZoom = 17;
        options.animationDuration = meta::Duration(500);
        options.spiderfyCircleRadius = 40;
        options.spiralDistanceMultiplier = 1;
        options.spiralFrom = 9;
        // The closures own what they need, the shared item table and a copy of the selection. They
        // can be called after the Builder is gone, so capturing it or its input by reference would
        // leave them dangling.
        auto items = out.clusterItems;
        auto selectedItems = input.selectedItems;
        // Turns members back into items through their marker keys and keeps the assets alone.
        // Other members count towards the size of a group, but not towards its selected look or
        // its long press.
        auto assetItems = [items](const std::vector<const MapMarker *> &members) {
            std::vector<MappedItemPtr> assets;
            for (const MapMarker *member : members) {
                const auto found = items->find(member->key);
                if (found != items->end() && found->second->objectKey().objecttype() == ObjectType_Asset)
                    assets.push_back(found->second);
            }
            return assets;
        };
        options.clusterFace = [assetItems, selectedItems](const std::vector<const MapMarker *> &members) {
            // With nothing selected no group is: its members need not be looked up.
            if (selectedItems.empty())
                return std::make_shared<ClusterGroupFace>(members.size(), false);
            const auto assets = assetItems(members);
            // A group looks selected when it has at least one asset and all of its assets are
            // among the selected items. Without the first test a group with no asset would pass,
            // since all_of is true for an empty list.
            const bool selected
                = !assets.empty() && std::all_of(assets.begin(), assets.end(), [&](const MappedItemPtr &asset) {
                      return std::any_of(selectedItems.begin(), selectedItems.end(),
                          [&](const MappedItemPtr &chosen) { return *chosen == *asset; });
                  });
            return std::make_shared<ClusterGroupFace>(members.size(), selected);
        };
        options.onLongPress = [assetItems, select = input.onSelect](const std::vector<const MapMarker *> &members) {
            if (select)
                select(assetItems(members));
        };
        return std::make_shared<const MarkerClusterLayerOptions>(std::move(options));
    }

    static PolylineLayer polylineLayer(std::vector<MapPolyline> lines)
    {
        PolylineLayer layer;
        layer.lines = std::move(lines);
        layer.culling = false;
        layer.cullingMargin = 0;
        layer.minimumHitbox = 10;
        layer.simplificationTolerance = 0.3;
        return layer;
    }

    static PolygonLayer polygonLayer(std::vector<MapPolygon> polygons)
    {
        PolygonLayer layer;
        layer.polygons = std::move(polygons);
        layer.culling = false;
        layer.simplificationTolerance = 0.3;
        return layer;
    }
};

} // namespace

// Two is the floor: a valid width of 1.5 is drawn as 2, while one of 5 stays 5.
double drawnStrokeWidth(const miravolt_api::Style &style)
{
    return std::max(meta::LineStyleExtensions::validStrokeWidth(style.linestyle()), 2.0);
}

std::uint32_t drawnStrokeColor(const miravolt_api::Style &style)
{
    return meta::LineStyleExtensions::validStrokeColor(style.linestyle()).argb();
}

StrokePattern drawnStrokePattern(const miravolt_api::Style &style)
{
    return style.linestyle().isdotted() ? StrokePattern::dotted(1.5) : StrokePattern::solid();
}

std::uint32_t drawnFillColor(const miravolt_api::Style &style)
{
    // The opacity replaces whatever alpha the colour brought. For 0xFFF44336 at 0.15 the product
    // 38.25 rounds to 38 (0x26), which gives 0x26F44336.
    const auto fill = meta::ShapeStyleExtensions::validFillColor(style.shapestyle()).argb();
    const auto alpha
        = std::uint32_t(std::lround(meta::ShapeStyleExtensions::validFillOpacity(style.shapestyle()) * 255));
    return (fill & 0x00FFFFFFu) | (alpha << 24);
}

// Takes the points by value and moves them on, so a caller that is done with its list can hand it
// over without a copy.
MapPolyline styledPolyline(LatLngList points, const miravolt_api::Style &style)
{
    MapPolyline line;
    line.points = std::move(points);
    line.width = drawnStrokeWidth(style);
    line.color = drawnStrokeColor(style);
    line.pattern = drawnStrokePattern(style);
    return line;
}

MapPolygon styledPolygon(LatLngList points, std::vector<LatLngList> holes, const miravolt_api::Style &style)
{
    MapPolygon polygon;
    polygon.points = std::move(points);
    polygon.holes = std::move(holes);
    polygon.borderWidth = drawnStrokeWidth(style);
    polygon.borderColor = drawnStrokeColor(style);
    polygon.pattern = drawnStrokePattern(style);
    polygon.fillColor = drawnFillColor(style);
    return polygon;
}

std::vector<MappedItemPtr> itemsNearPoint(const std::vector<MappedItemPtr> &items, int zoom, const meta::LatLng &point)
{
    std::vector<MappedItemPtr> found;
    const double tolerance = _maxDistanceInDegreesPerPixelAtZoomLevel(zoom);
    const double x = point.longitude;
    const double y = point.latitude;
    for (const auto &item : items) {
        if (!item || isBadGeography(item->geography()))
            continue;
        // Every hit lies within the tolerance of the item's vertices, so within its envelope
        // grown by the tolerance.
        if (const auto box = item->envelope(); box
            && (x < box->minX - tolerance || x > box->maxX + tolerance || y < box->minY - tolerance
                || y > box->maxY + tolerance))
            continue;
        // An item without an envelope cannot be ruled out early, so it comes to this exact test as
        // well.
        if (item->nearPoint(zoom, x, y))
            found.push_back(item);
    }
    return found;
}

// Compares object keys rather than the items themselves, so the points of a multipoint, each an
// item of its own here, count as selected together with their asset. Null entries in the selection
// are skipped.
bool isSelectedItem(const MappedItem &item, const std::vector<MappedItemPtr> &selected)
{
    const auto &key = item.objectKey();
    return std::any_of(selected.begin(), selected.end(), [&](const MappedItemPtr &other) {
        return other && meta::objectKeyString(other->objectKey()) == meta::objectKeyString(key);
    });
}

// The third point of a multipoint in group 7 gets "[7,2]" and the object key, a marker for a whole
// item "[7,null]" and the key, so markers of the same object stay apart.
QString mappedItemKey(const MappedItem &item, std::optional<int> index)
{
    return QStringLiteral("[%1,%2]%3")
        .arg(item.group())
        .arg(index ? QString::number(*index) : QStringLiteral("null"))
        .arg(QString::fromStdString(meta::objectKeyString(item.objectKey())));
}

// Selection is tested first, so a selected marker is 50 whatever its style says. A described icon
// of size 24 gives 34.
double markerSize(const MappedItem &item, bool selected)
{
    if (selected)
        return 50;
    if (!item.style())
        return item.group() == 0 || item.isParentAssetData() ? 33 : 25;
    if (meta::StyleExtensions::font(*item.style()))
        return meta::FontStyleExtensions::validFontSize(item.style()->fontstyle()) + 10;
    return 30;
}

// Works in stages: the valid copy, then for group 0 a fresh style that drops everything the item
// had stored, then the highlight. The highlight is a new style too and takes nothing but the
// stroke width from the stage before.
miravolt_api::Style resolvedStyle(const MappedItem &item, bool selected)
{
    miravolt_api::Style base = meta::StyleExtensions::validCopy(item.style().value_or(miravolt_api::Style()));
    if (item.group() == 0) {
        base = miravolt_api::Style();
        meta::StyleExtensions::strokeColor(base, meta::Color::fromArgb(kGroupZeroGrey));
    }
    if (!selected)
        return base;
    const double storedWidth
        = base.has_linestyle() && base.linestyle().has_strokewidth() ? base.linestyle().strokewidth() : 0;
    const auto geography = item.geography();
    const bool singleLine = geography && geography->kind() == GeographyKind::lineString;
    miravolt_api::Style highlight;
    meta::StyleExtensions::isDotted(highlight, true);
    meta::StyleExtensions::strokeColor(highlight, meta::Color::fromArgb(kSelectionBlue));
    // A stored width of 3 becomes 7 for a single line and stays 3 for anything else, a multi-line
    // included. A missing width counts as 0.
    meta::StyleExtensions::strokeWidth(highlight, storedWidth + (singleLine ? 4 : 0));
    meta::StyleExtensions::shapeFillColor(highlight, meta::Color::fromArgb(kSelectionBlue));
    meta::StyleExtensions::shapeFillOpacity(highlight, 0.15);
    return highlight;
}

namespace {

// Everything sits under order 0 here, and operator[] supplies an empty list where nothing was
// added. The marker layer is there even when empty, whereas lines and polygons then leave their
// optional unset. The lists are moved out, so a builder is finished once.
GeometryLayers finishFlat(Builder &builder)
{
    GeometryLayers layers;
    layers.markerLayer.markers = std::move(builder.out.markers[0]);
    layers.markerLayer.counterRotate = false;
    layers.clusterOptions = builder.takeClusterOptions();
    if (!builder.out.lines[0].empty())
        layers.polylineLayer = Builder::polylineLayer(std::move(builder.out.lines[0]));
    if (!builder.out.polygons[0].empty())
        layers.polygonLayer = Builder::polygonLayer(std::move(builder.out.polygons[0]));
    return layers;
}

GeometryLayers finishBasedOnOrderNumber(Builder &builder)
{
    GeometryLayers layers;
    layers.clusterOptions = builder.takeClusterOptions();
    std::vector<int> orders = builder.out.orderSeen;
    // The sort decides orderNumbersEntered alone: orders met as 2, 7, 5 are entered as 7, 5, 2,
    // while the byOrder map holds them as 2, 5, 7.
    std::sort(orders.begin(), orders.end(), std::greater<>());
    std::map<int, std::vector<OrderLayer>> byOrder;
    for (const int order : orders) {
        auto &entry = byOrder[order];
        // Polygons, lines, markers: stackedLayers adds and numbers the layers of one order in just
        // this sequence, so a change here changes the stack.
        if (!builder.out.polygons[order].empty())
            entry.emplace_back(Builder::polygonLayer(std::move(builder.out.polygons[order])));
        if (!builder.out.lines[order].empty())
            entry.emplace_back(Builder::polylineLayer(std::move(builder.out.lines[order])));
        if (!builder.out.markers[order].empty()) {
            MarkerLayer markers;
            markers.markers = std::move(builder.out.markers[order]);
            entry.emplace_back(std::move(markers));
        }
        layers.orderNumbersEntered.push_back(order);
    }
    layers.mapObjectBasedOnOrderNumber = std::move(byOrder);
    return layers;
}

// The Builder refers to the caller's input, which outlives it within this call. Null items are
// skipped here because visit dereferences its argument without a test.
GeometryLayers buildAll(const GeometryLayersInput &input, bool orderVariant)
{
    Builder builder { input, orderVariant };
    for (const auto &item : input.items)
        if (item)
            builder.visit(item);
    return orderVariant ? finishBasedOnOrderNumber(builder) : finishFlat(builder);
}

} // namespace

GeometryLayers buildGeometryLayersFlat(const GeometryLayersInput &input)
{
    return buildAll(input, false);
}

GeometryLayers buildGeometryLayersBasedOnOrderNumber(const GeometryLayersInput &input)
{
    return buildAll(input, true);
}

GeometryLayers buildGeometryLayers(const GeometryLayersInput &input)
{
    return buildAll(input, meta::apiVersionAtLeast("4.3.5"));
}

// The builder refers to the input stored beside it. The input is declared first so that it exists
// when the builder is made, and the struct stays in one place behind the owner's pointer, which
// keeps the reference valid between steps.
struct GeometryLayersBuild::Private {
    GeometryLayersInput input;
    Builder builder;
    std::size_t next = 0;
    bool finishing = false;

    explicit Private(GeometryLayersInput given)
        : input(std::move(given))
        , builder { input, meta::apiVersionAtLeast("4.3.5") }
    {
    }
};

GeometryLayersBuild::GeometryLayersBuild(GeometryLayersInput input) : d(std::make_unique<Private>(std::move(input))) {}

GeometryLayersBuild::~GeometryLayersBuild() = default;

// Null items count towards the number but add nothing. With 5 items and a count of 3, successive
// calls take 3, 2 and 0 items and return true, false and false.
bool GeometryLayersBuild::advance(std::size_t count)
{
    const auto &items = d->input.items;
    const std::size_t end = std::min(items.size(), d->next + count);
    // Read before the loop, so finishing turns true only on a call that started with nothing left.
    // With those 5 items that is the third call, not the second.
    const bool wasDone = d->next >= items.size();
    for (; d->next < end; ++d->next)
        if (items[d->next])
            d->builder.visit(items[d->next]);
    d->finishing = wasDone;
    return d->next < items.size();
}

bool GeometryLayersBuild::finishing() const
{
    return d->finishing;
}

// Visits whatever is left first, so it may follow any number of steps, or none. Call it once, as
// the collected lists are moved into the result.
GeometryLayers GeometryLayersBuild::finish()
{
    advance(d->input.items.size());
    return d->builder.orderVariant ? finishBasedOnOrderNumber(d->builder) : finishFlat(d->builder);
}

} // namespace map
