/*
 * Picks the camera position a map starts from when it has none, choosing the centre afresh from
 * the settings on each call.
 */
#include "map/geometry/map_geometry_data_source.h"

#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"

namespace map {

namespace {

constexpr meta::LatLng fallbackCentre{-34.92309197731903, 138.60646979485657};
constexpr double defaultZoom = 16.0;

} // namespace

MapGeometryDataSource::MapGeometryDataSource(QObject *parent) : QObject(parent) {}

MapGeometryDataSource::~MapGeometryDataSource() = default;

MapPosition defaultLocation(std::optional<meta::LatLng> location)
{
    meta::LatLng centre = fallbackCentre;
    if (const std::optional<miravolt_api::LatLngBounds> extent =
            meta::getSetting(&meta::SystemPreference::mapDefaultLatLngExtent))
        centre = meta::geoType(*extent).center();
    else if (location)
        centre = *location;
    // With no bounds set, this position never equals one that carries them, even at the same
    // centre and zoom.
    return MapPosition{centre, std::nullopt, defaultZoom};
}

} // namespace map

#include "moc_map_geometry_data_source.cpp"
