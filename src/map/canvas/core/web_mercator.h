#pragma once

// The spherical Mercator projection of the map (EPSG:3857) on 256-pixel tiles: a point's
// world pixel at any fractional zoom, the point of a world pixel, and the tile of a point.
// World pixels run from (0, 0) at the north-west corner of the world to 256 × 2^zoom at its
// south-east corner, x east and y south.

#include "map/canvas/core/tile_index.h"

#include "meta/values/lat_lng.h"

#include <QPointF>

namespace map {

inline constexpr double kTileSize = 256;
// The latitude at which the projected world is square.
inline constexpr double kMaxMercatorLatitude = 85.0511287798066;

// The width (and height) of the world in pixels at `zoom`.
double worldSize(double zoom);
// The world pixel of a point. A latitude beyond ±85.0511° lies north or south of the world
// (the camera may go there); the poles themselves are kept just short of infinity.
QPointF project(const meta::LatLng &point, double zoom);
// The point of a world pixel; pixels east or west of the world give longitudes beyond ±180°.
meta::LatLng unproject(const QPointF &pixel, double zoom);
// The tile of level z holding a point, its column and row clamped to the world.
TileIndex tileAt(const meta::LatLng &point, int z);

} // namespace map
