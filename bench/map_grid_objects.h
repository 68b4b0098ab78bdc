/*
 * Builds, on first use, one list of protobuf map objects and hands later callers the same constant
 * reference, so benchmarks in one process work on equal data. Each object gets a key, a name, a
 * group and a well-known text, whose shape follows from the last digit of its index. No step is
 * random, so runs repeat exactly.
 */
#pragma once

// The objects the map benchmarks share: 10,000 assets on a grid of 100 × 100 places 0.001°
// apart, 60 % points, 30 % polygons of 50 vertices and 10 % lines of 20 vertices.

#include "miravolt_software/api_v4/view.pb.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace map_bench {

inline constexpr int objectCount = 10000;

inline std::string coordinate(double x, double y)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f %.6f", x, y);
    return text;
}

inline std::string polygonText(double x, double y)
{
    std::string wkt = "POLYGON ((";
    // Angle 0 gives cosine 1 and sine 0, so the closing corner written after the loop repeats the
    // first.
    for (int i = 0; i < 49; ++i) {
        const double angle = 2 * M_PI * i / 49;
        wkt += coordinate(x + 0.0003 * std::cos(angle), y + 0.0003 * std::sin(angle)) + ", ";
    }
    return wkt + coordinate(x + 0.0003, y) + "))";
}

inline std::string lineText(double x, double y)
{
    std::string wkt = "LINESTRING (";
    for (int i = 0; i < 20; ++i)
        wkt += (i > 0 ? ", " : "") + coordinate(x + 0.00004 * i, y + 0.00003 * (i % 2));
    return wkt + ")";
}

// A grid of 100 × 100 places 0.001° apart.
inline const std::vector<miravolt_api::MapObject> &objects()
{
    static const std::vector<miravolt_api::MapObject> all = [] {
        std::vector<miravolt_api::MapObject> made;
        made.reserve(objectCount);
        for (int i = 0; i < objectCount; ++i) {
            const double x = 174.7 + (i % 100) * 0.001;
            // Object 205 lands in column 5, row 2, at (174.705, -36.802); a column holds one kind
            // of shape, since 100 is a multiple of 10.
            const double y = -36.8 - (i / 100) * 0.001;
            const int kind = i % 10;
            miravolt_api::MapObject object;
            object.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Asset);
            object.mutable_objectkey()->set_int32value(1000 + i);
            object.set_objectname("Generated asset " + std::to_string(1000 + i));
            object.set_group(12);
            object.set_wkt(kind < 6 ? "POINT (" + coordinate(x, y) + ")"
                    : kind < 9      ? polygonText(x, y)
                                    : lineText(x, y));
            made.push_back(std::move(object));
        }
        return made;
    }();
    return all;
}

} // namespace map_bench
