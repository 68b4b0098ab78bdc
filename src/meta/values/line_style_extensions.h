#pragma once

#include "meta/values/color.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

// Validity and repair of a LineStyle. Defaults: width 3, light green 0xFF8BC34A, opacity 1.
struct LineStyleExtensions {
    // StrokeWidth when set and at least 1, else 3.
    static double validStrokeWidth(const miravolt_api::LineStyle &line);
    // StrokeColor when set and readable, else light green.
    static Color validStrokeColor(const miravolt_api::LineStyle &line);
    // StrokeOpacity when set and in (0, 1], else 1.
    static double validStrokeOpacity(const miravolt_api::LineStyle &line);

    // A copy with colour, opacity and width replaced by their valid values; IsDotted kept.
    static miravolt_api::LineStyle validCopy(const miravolt_api::LineStyle &line);
    // StrokeColor, StrokeWidth and StrokeOpacity are set.
    static bool isComplete(const miravolt_api::LineStyle &line);
    // Complete and equal, field by field, to its valid copy.
    static bool isValid(const miravolt_api::LineStyle &line);
};

} // namespace meta
