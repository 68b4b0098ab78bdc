#pragma once

#include "meta/values/color.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

// Validity and repair of a ShapeStyle. Defaults: lime 0xFFCDDC39, opacity 0.
struct ShapeStyleExtensions {
    // FillColor when set and readable, else lime.
    static Color validFillColor(const miravolt_api::ShapeStyle &shape);
    // FillOpacity when set and in (0, 1], else 0.
    static double validFillOpacity(const miravolt_api::ShapeStyle &shape);

    static miravolt_api::ShapeStyle validCopy(const miravolt_api::ShapeStyle &shape);
    // FillColor and FillOpacity are set.
    static bool isComplete(const miravolt_api::ShapeStyle &shape);
    static bool isValid(const miravolt_api::ShapeStyle &shape);
};

} // namespace meta
