/*
 * Converts between coordinates and the text of the editing model. Numbers are written by taking
 * the shortest round-trip digits and a decimal exponent from the standard library, then placing
 * the decimal point by hand. Reading runs the shared patterns over the text and swaps each pair,
 * since text has the longitude first and LatLng the latitude.
 */
#include "map/editing/wkt_geometry.h"

#include "map/editing/wkt_patterns.h"

#include <QRegularExpression>
#include <QString>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace map {

namespace {

// The shortest digits of `magnitude` (positive, finite) with the exponent of the first digit:
// 1234.5 gives "12345" and 3.
std::pair<std::string, int> shortestDigits(double magnitude)
{
    std::array<char, 64> buffer{};
    // Without a precision, to_chars gives the fewest digits that read back as the same double, at
    // most 24 characters here, so the buffer has room to spare.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                       std::chars_format::scientific);
    const std::string_view text(buffer.data(), std::size_t(written.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e)) {
        if (c != '.')
            digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // atoi accepts the sign and leading zero of the exponent: 1234.5 is written "1.2345e+03" and
    // yields 3.
    return {digits, std::atoi(std::string(text.substr(e + 1)).c_str())};
}

} // namespace

std::string wktKind(std::string_view text)
{
    // Without a "(" find returns npos, and the minimum then takes the whole text.
    return patterns::upperCased(patterns::trimmed(text.substr(0, std::min(text.find('('), text.size()))));
}

std::string formatEditingNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // signbit also sees the sign of a negative zero, which a comparison with 0 would miss, so that
    // value is written "-0.0".
    const std::string sign = std::signbit(value) ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude == 0)
        return sign + "0.0";
    const auto [digits, exponent] = shortestDigits(magnitude);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        std::string text = sign + digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        return text + "e" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
    }
    std::string text;
    if (exponent < 0) {
        // 0.00123 has the digits "123" and exponent -3: two zeros follow the point, giving
        // "0.00123".
        text = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else if (std::size_t(exponent) + 1 >= digits.size()) {
        // 1200 has the digits "12" and exponent 3: two zeros fill the places up to the point,
        // giving "1200.0".
        text = digits + std::string(std::size_t(exponent) + 1 - digits.size(), '0') + ".0";
    } else {
        // 1234.5 has the digits "12345" and exponent 3: the first four stand before the point.
        text = digits.substr(0, std::size_t(exponent) + 1) + "." + digits.substr(std::size_t(exponent) + 1);
    }
    return sign + text;
}

std::string editingPointText(const meta::LatLng &point)
{
    return formatEditingNumber(point.longitude) + " " + formatEditingNumber(point.latitude);
}

LatLngList coordinatePairs(std::string_view text)
{
    static const QRegularExpression pair(QString::fromLatin1(patterns::coordinatePair));
    LatLngList points;
    const QString subject = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (QRegularExpressionMatchIterator it = pair.globalMatch(subject); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        points.push_back(meta::LatLng{patterns::number(match.capturedView(2)), patterns::number(match.capturedView(1))});
    }
    return points;
}

} // namespace map
