/*
 * Converts between coordinates, world pixels and tiles, and holds the arithmetic and hash of
 * TileIndex. Both directions of the projection scale by worldSize, so a pixel must be unprojected
 * at the zoom it was projected at. tileAt projects and then clamps to the edge of the world, while
 * wrapped carries columns round it and leaves rows alone.
 */
#include "map/canvas/core/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace map {

namespace {

// The nearest a projected latitude comes to a pole, where the projection is infinite.
constexpr double kPoleLatitude = 89.9999999;

} // namespace

TileIndex TileIndex::wrapped() const
{
    const std::int64_t side = tilesPerSide(z);
    // The remainder of a negative column is negative, hence the second step: at zoom 2, -1 % 4 =
    // -1, then (-1 + 4) % 4 = 3.
    const std::int64_t column = ((std::int64_t(x) % side) + side) % side;
    return TileIndex{z, int(column), y};
}

std::optional<TileIndex> TileIndex::ancestor(int levels) const
{
    if (levels < 0 || levels > z)
        return std::nullopt;
    // Arithmetic shifts round towards minus infinity, so copies of the world west of the
    // first keep their parents.
    return TileIndex{z - levels, x >> levels, y >> levels};
}

double worldSize(double zoom)
{
    return kTileSize * std::exp2(zoom);
}

QPointF project(const meta::LatLng &point, double zoom)
{
    const double size = worldSize(zoom);
    // At exactly 90° the sine is 1 and the division below would be by zero.
    const double latitude = std::clamp(point.latitude, -kPoleLatitude, kPoleLatitude);
    const double sine = std::sin(latitude * std::numbers::pi / 180);
    const double x = (point.longitude + 180) / 360 * size;
    const double y = (0.5 - std::log((1 + sine) / (1 - sine)) / (4 * std::numbers::pi)) * size;
    return QPointF(x, y);
}

meta::LatLng unproject(const QPointF &pixel, double zoom)
{
    const double size = worldSize(zoom);
    const double longitude = pixel.x() / size * 360 - 180;
    const double latitude = std::atan(std::sinh(std::numbers::pi * (1 - 2 * pixel.y() / size))) * 180 / std::numbers::pi;
    return meta::LatLng{latitude, longitude};
}

TileIndex tileAt(const meta::LatLng &point, int z)
{
    const QPointF pixel = project(point, z);
    const std::int64_t last = TileIndex::tilesPerSide(z) - 1;
    // Longitude 180 projects to the world's right edge, column 2^z, one past the last, and is
    // clamped back.
    const auto column = std::clamp<std::int64_t>(std::int64_t(std::floor(pixel.x() / kTileSize)), 0, last);
    const auto row = std::clamp<std::int64_t>(std::int64_t(std::floor(pixel.y() / kTileSize)), 0, last);
    return TileIndex{z, int(column), int(row)};
}

} // namespace map

std::size_t std::hash<::map::TileIndex>::operator()(const ::map::TileIndex &tile) const noexcept
{
    std::size_t seed = std::hash<int>()(tile.z);
    // Mixing in the shifted seed makes the order count, so swapped columns and rows generally hash
    // apart.
    seed ^= std::hash<int>()(tile.x) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= std::hash<int>()(tile.y) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
