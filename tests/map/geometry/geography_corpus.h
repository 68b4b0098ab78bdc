/*
 * Lets a test run one shared set of texts through the decoder and compare the results as plain
 * strings. The set includes texts on which decoding raises, so a loop over it has to catch the
 * error and move on. The string holds coordinates and separators but not the kind of a value, so
 * callers compare the type as well. A collection shows only its number of members, which leaves
 * their coordinates to a comparison of the written text or the geometry.
 */
#pragma once

// Texts of every kind the decoder meets, good and bad, and a flat view of a geography's
// vertices to compare two decodes by.

#include "map/geometry/geography.h"

#include <sstream>
#include <string>
#include <vector>

namespace map_testing {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays good for every caller.
inline const std::vector<std::string> &geographyCorpus()
{
    static const std::vector<std::string> texts{
        "",
        "POINT (151.2 -33.8)",
        "POINT Z (151.2 -33.8 5)",
        "POINT (0 -33.8)",
        "POINT (151.2 0)",
        "POINT EMPTY",
        "POINT (151 -33",
        "POLYGON ((150 -33, 151 -34, 151 -33, 150 -34, 150 -33))",
        "POLYGON ((150 -34, 152 -34, 152 -32, 150 -32, 150 -34), (150.5 -33.5, 151 -33.5, 151 -33, 150.5 -33.5))",
        "LINEARRING (150 -33, 151 -33, 151 -34, 150 -33)",
        "LINESTRING (150.123456789012 -33.987654321098, 151.5 -34.25)",
        "LINESTRING EMPTY",
        "POLYGON EMPTY",
        "MULTIPOINT EMPTY",
        "MULTILINESTRING EMPTY",
        "MULTIPOLYGON EMPTY",
        "GEOMETRYCOLLECTION EMPTY",
        "MULTIPOINT ((151 -33), (152 -34))",
        "MULTIPOINT ((151 -33), EMPTY)",
        "MULTILINESTRING ((150 -33, 151 -34), (152 -33, 153 -34, 154 -35))",
        "MULTIPOLYGON (((150 -34, 151 -34, 151 -33, 150 -34)), ((152 -34, 153 -34, 153 -33, 152 -34)))",
        "MULTIPOLYGON (((150 -34, 151 -34, 151 -33, 150 -34)), ((152 0, 153 -34, 153 -33, 152 0)))",
        "MULTIPOLYGON (((150 -34, 151 -34, 151 -33, 150 -34)), EMPTY)",
        "GEOMETRYCOLLECTION (POINT (151 -33), LINESTRING (150 -33, 151 -34))",
        "point (-0.1276 51.5072)",
        "POINT (-77.0365 38.8977)",
        "POINT (139.6917 35.6895)",
    };
    return texts;
}

// Every vertex of the value, member after member, as "lat lng;" text.
inline std::string verticesOf(const map::Geography &geography)
{
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart. The stream's default of
    // six would print 150.123456789012 as 150.123 and hide a lost digit.
    out.precision(17);
    const auto list = [&](const map::LatLngList &points) {
        for (const meta::LatLng &point : points)
            out << point.latitude << ' ' << point.longitude << ';';
        // The bar closes each list, so a vertex that slips from one list to the next changes the
        // text even when the order of all vertices stays the same.
        out << '|';
    };
    // A single point is written as a list of one: POINT (151 -33) gives "-33 151;|", latitude
    // first.
    if (const auto *point = dynamic_cast<const map::GeographyPoint *>(&geography))
        list({point->point()});
    else if (const auto *line = dynamic_cast<const map::GeographyLineString *>(&geography))
        list(line->points());
    else if (const auto *polygon = dynamic_cast<const map::GeographyPolygon *>(&geography)) {
        // The shell comes first and the holes follow in their stored order.
        list(polygon->points());
        for (const auto &hole : polygon->holes())
            list(hole);
    } else if (const auto *points = dynamic_cast<const map::GeographyMultiPoint *>(&geography))
        list(points->points());
    else if (const auto *lines = dynamic_cast<const map::GeographyMultiLineString *>(&geography)) {
        for (const auto &member : lines->lines())
            list(member);
    } else if (const auto *polygons = dynamic_cast<const map::GeographyMultiPolygon *>(&geography)) {
        // Each member is written by a recursive call and ends in a slash, which keeps the holes of
        // one polygon apart from the shell of the next.
        for (const auto &member : polygons->polygons())
            out << verticesOf(*member) << '/';
    } else if (const auto *collection = dynamic_cast<const map::GeographyGeometryCollection *>(&geography))
        out << collection->geometries().size() << " members";
    else if (dynamic_cast<const map::BadGeography *>(&geography))
        out << "bad";
    return out.str();
}

} // namespace map_testing
