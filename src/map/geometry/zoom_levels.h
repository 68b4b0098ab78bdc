#pragma once

// The fixed table of zoom levels with the width of one map tile in degrees of longitude at
// each level, and the converter that snaps map bounds outward to a coarse grid, so that small
// camera moves ask the cache and the server for the same area.

#include "meta/values/lat_lng.h"
#include "meta/values/lat_lng_bounds.h"

#include <array>

namespace map {

struct ZoomLevel {
    // Pixels; 256 in every row and used by no computation.
    int tileSize = 256;
    int level = 0;
    // From level 7 on the widths are rounded, and used as they are.
    double degrees = 0;
};

inline constexpr std::array<ZoomLevel, 22> zoomLevels{{
    {256, 0, 360},      {256, 1, 180},     {256, 2, 90},      {256, 3, 45},       {256, 4, 22.5},
    {256, 5, 11.25},    {256, 6, 5.625},   {256, 7, 2.813},   {256, 8, 1.406},    {256, 9, 0.703},
    {256, 10, 0.352},   {256, 11, 0.176},  {256, 12, 0.088},  {256, 13, 0.044},   {256, 14, 0.022},
    {256, 15, 0.011},   {256, 16, 0.005},  {256, 17, 0.003},  {256, 18, 0.001},   {256, 19, 0.0005},
    {256, 20, 0.00025}, {256, 21, 0.00013},
}};

// The row of level 21, the last of the table.
inline constexpr const ZoomLevel &maxZoomLevel = zoomLevels.back();

class LatLngIntervalConverter {
public:
    LatLngIntervalConverter();

    // The degrees of the row of level 16: 0.005.
    double tileWidthDegrees() const { return m_tileWidthDegrees; }
    // How many times 1 / tileWidthDegrees (as an integer) divides by 10 before it is 10 or
    // less: 2.
    int _decimalPlaces() const { return m_decimalPlaces; }

    // The south-west corner snapped n steps down, the north-east corner n steps up.
    meta::LatLngBounds snapToInterval(const meta::LatLngBounds &bounds, int n) const;
    meta::LatLng snapToUpperInterval(meta::LatLng point, int n) const;
    meta::LatLng snapToLowerInterval(meta::LatLng point, int n) const;
    // Each coordinate moved by k tile widths, rounded to the interval and kept on the globe.
    meta::LatLng _snapToInterval(meta::LatLng point, int k) const;
    // x rounded down to a multiple of 1/2000 degree, then to _decimalPlaces() decimals, an
    // exact half of the binary value going away from zero.
    double _roundToInterval(double x) const;

private:
    double m_tileWidthDegrees;
    int m_decimalPlaces;
};

// The one converter every caller uses.
const LatLngIntervalConverter &defaultLatLngIntervalConverter();

} // namespace map
