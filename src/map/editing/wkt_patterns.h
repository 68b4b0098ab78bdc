#pragma once

// The patterns the editing model reads well-known text with (case-sensitive), for the sources
// of this folder only.

#include <QString>
#include <QStringView>

#include <charconv>
#include <string>
#include <string_view>

namespace map::patterns {

// A coordinate pair: the longitude, white space, the latitude.
inline constexpr const char *coordinatePair = R"((-?\d+\.?\d*)\s+(-?\d+\.?\d*))";
// Every innermost parenthesised group: a line of a multi line string.
inline constexpr const char *innermostGroup = R"(\(\s*([^\(\)]*?)\s*\))";
// Every ring written directly between double parentheses: a polygon of a multi polygon
// without holes.
inline constexpr const char *doubleParenthesisedRing = R"(\(\(\s*([^\(\)]*?)\s*\)\))";
// A point.
inline constexpr const char *point = R"(POINT\s*\(\s*(-?\d+\.?\d*)\s+(-?\d+\.?\d*)\s*\))";

// A number the patterns matched ("-12", "145.", "0.5").
inline double number(QStringView text)
{
    const std::string ascii = text.toString().toStdString();
    double value = 0;
    std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return value;
}

// The text without white space at either end.
inline std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text with its ASCII letters in capitals.
inline std::string upperCased(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

} // namespace map::patterns
