/*
 * Hashes a camera position by adding up the hashes of its parts.
 */
#include "map/geometry/map_position.h"

namespace {

std::size_t hashOf(const meta::LatLng &point)
{
    // A sum ignores order, so latitude 10, longitude 20 hashes like latitude 20, longitude 10;
    // equality still tells them apart.
    return std::hash<double>()(point.latitude) + std::hash<double>()(point.longitude);
}

std::size_t hashOf(const std::optional<meta::LatLngBounds> &bounds)
{
    if (!bounds)
        return 0;
    const std::hash<double> h;
    return h(bounds->north()) + h(bounds->south()) + h(bounds->east()) + h(bounds->west());
}

} // namespace

std::size_t std::hash<::map::MapPosition>::operator()(const ::map::MapPosition &position) const noexcept
{
    return hashOf(position.center) + hashOf(position.bounds) + std::hash<std::optional<double>>()(position.zoom);
}
