/*
 * Builds the two inputs the style tests share: a form field of the style value type and a complete
 * line style. lineStyle() returns a new message by value, so a test may change its copy and
 * compare it with another call.
 */
#pragma once

#include "meta/metadata/form_attribute.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <memory>
#include <optional>
#include <string>

namespace style_testing {

// A style field of that path, with the input type given.
inline std::shared_ptr<const meta::FormAttribute> attribute(const std::string &path,
                                                            std::optional<std::string> inputType = {})
{
    meta::FormAttributeInlineOptions options;
    options.inputType = std::move(inputType);
    // The path is passed twice, as first and third argument.
    return meta::FormAttribute::makeInline(path, miravolt_api::ValueType_Style, path, std::move(options));
}

// A complete line style.
inline miravolt_api::Style lineStyle(const char *colour = "4292030255", double width = 3, bool dotted = false)
{
    miravolt_api::Style style;
    style.set_styletype("line_style");
    auto *line = style.mutable_linestyle();
    line->set_strokecolor(colour);
    line->set_strokewidth(width);
    line->set_strokeopacity(1);
    line->set_isdotted(dotted);
    return style;
}

} // namespace style_testing
