#include "map/geometry/zoom_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace map {

namespace {

double tileWidthAtLevel16()
{
    for (const ZoomLevel &row : zoomLevels) {
        if (row.level == 16)
            return row.degrees;
    }
    return maxZoomLevel.degrees;
}

// 1 / width as an integer (the quotient truncated).
long long tilesPerDegree(double tileWidthDegrees)
{
    return static_cast<long long>(1 / tileWidthDegrees);
}

// The exact value of a non-negative x, scaled by `scale`, rounded to an integer with an exact
// half going up. x * scale is computed with its rounding error (fma), so the decision rests on
// the binary value of x itself and never on a rounded product or on printf's ties to even.
double roundScaledHalfUp(double x, double scale)
{
    const double product = x * scale;
    const double error = std::fma(x, scale, -product);
    const double whole = std::floor(product);
    const double fraction = product - whole;
    // Below 2^52 the fraction and 0.5 are multiples of the product's unit in the last place,
    // and the error is at most half of it: only an exact 0.5 needs the error to decide.
    if (fraction > 0.5 || (fraction == 0.5 && error >= 0))
        return whole + 1;
    return whole;
}

} // namespace

LatLngIntervalConverter::LatLngIntervalConverter() : m_tileWidthDegrees(tileWidthAtLevel16()), m_decimalPlaces(0)
{
    long long tiles = tilesPerDegree(m_tileWidthDegrees);
    while (tiles > 10) {
        tiles /= 10;
        ++m_decimalPlaces;
    }
}

meta::LatLngBounds LatLngIntervalConverter::snapToInterval(const meta::LatLngBounds &bounds, int n) const
{
    const meta::LatLng southWest = snapToLowerInterval(meta::LatLng{bounds.south(), bounds.west()}, n);
    const meta::LatLng northEast = snapToUpperInterval(meta::LatLng{bounds.north(), bounds.east()}, n);
    return meta::LatLngBounds(southWest, northEast);
}

meta::LatLng LatLngIntervalConverter::snapToUpperInterval(meta::LatLng point, int n) const
{
    return _snapToInterval(point, std::abs(n));
}

meta::LatLng LatLngIntervalConverter::snapToLowerInterval(meta::LatLng point, int n) const
{
    return _snapToInterval(point, -std::abs(n));
}

meta::LatLng LatLngIntervalConverter::_snapToInterval(meta::LatLng point, int k) const
{
    const double latitude = std::clamp(_roundToInterval(point.latitude + m_tileWidthDegrees * k), -90.0, 90.0);
    const double longitude = std::clamp(_roundToInterval(point.longitude + k * m_tileWidthDegrees), -180.0, 180.0);
    return meta::LatLng{latitude, longitude};
}

double LatLngIntervalConverter::_roundToInterval(double x) const
{
    const double steps = static_cast<double>(tilesPerDegree(m_tileWidthDegrees) * 10);
    const double v = std::floor(x * steps) / steps;
    const double scale = std::pow(10.0, m_decimalPlaces);
    const double rounded = roundScaledHalfUp(std::abs(v), scale);
    // The text of `rounded` with the decimals put back reads as the double nearest to the
    // quotient, which a correctly rounded division gives as well.
    const double result = rounded / scale;
    return v < 0 ? -result : result;
}

const LatLngIntervalConverter &defaultLatLngIntervalConverter()
{
    static const LatLngIntervalConverter converter;
    return converter;
}

} // namespace map
