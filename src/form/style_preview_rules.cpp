/*
 * Turns a style into a plain StylePreview value that the input can draw and compare, without
 * touching a widget. The style's type text picks one branch, and that branch fills only the fields
 * its kind needs. The rest keep their defaults, so two styles that look alike give equal previews.
 * A type that matches no branch, or no type at all, ends in a prompt to tap.
 */
#include "form/style_preview_rules.h"

#include "meta/metadata/field.h"
#include "meta/values/font_style_extensions.h"
#include "meta/values/line_style_extensions.h"
#include "meta/values/shape_style_extensions.h"
#include "meta/values/style_extensions.h"
#include "meta/values/style_type.h"

#include <charconv>
#include <string>

namespace form {

QString StylePreviewRules::pixelToPoint(double pixels)
{
    char buffer[64];
    // Given no precision, std::to_chars writes the shortest digits that read back as the same
    // double, and it ignores the locale, so the point is never a comma. A width of 2 gives 1.5 and
    // "1.5 pts".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, pixels * 0.75);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::to_string(pixels * 0.75);
    // Only a plain whole number gets ".0": a width of 4 gives "3", then "3.0 pts". Added to an
    // exponent form, or to "inf" or "nan", it would garble the text.
    if (text.find('.') == std::string::npos && text.find('e') == std::string::npos &&
        text.find("inf") == std::string::npos && text.find("nan") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text) + QStringLiteral(" pts");
}

miravolt_api::ObjectType StylePreviewRules::objectTypeOf(const meta::Field &field)
{
    const auto type = field.objectType().value_or(miravolt_api::ObjectType_None);
    return type == miravolt_api::ObjectType_AssetType ? miravolt_api::ObjectType_Asset : type;
}

StylePreview StylePreviewRules::preview(const miravolt_api::Style &style, const std::optional<std::string> &inputType,
                                        const std::string &path, miravolt_api::ObjectType objectType)
{
    StylePreview preview;
    const std::string &type = style.styletype();
    if (style.has_styletype() && type == meta::StyleType::lineStyle) {
        preview.kind = StylePreview::Kind::Line;
        preview.lineWidth = style.linestyle().strokewidth();
        preview.lineColour = meta::LineStyleExtensions::validStrokeColor(style.linestyle()).argb();
        // The text and the bar both take the stroke width as stored, so they agree with each
        // other; the shape branch asks validStrokeWidth() instead.
        preview.pointsText = pixelToPoint(style.linestyle().strokewidth());
    } else if (style.has_styletype() && type == meta::StyleType::iconStyle) {
        if (meta::FontStyleExtensions::isValid(style.fontstyle())) {
            preview.kind = StylePreview::Kind::Icon;
            preview.icon = meta::StyleExtensions::font(style);
        } else {
            preview.kind = StylePreview::Kind::ObjectTypeIcon;
            preview.objectType = objectType;
            // Only this exact path gives the completed variant, and only when the font style is
            // not valid, since a valid one shows its own icon.
            preview.completed = path == "CompletedIconM4";
        }
    } else if (style.has_styletype() && type == meta::StyleType::shapeStyle) {
        if (meta::ShapeStyleExtensions::isValid(style.shapestyle())) {
            preview.kind = StylePreview::Kind::Shape;
            preview.fillColour = meta::ShapeStyleExtensions::validFillColor(style.shapestyle()).argb();
            preview.lineColour = meta::LineStyleExtensions::validStrokeColor(style.linestyle()).argb();
            preview.lineWidth = meta::LineStyleExtensions::validStrokeWidth(style.linestyle());
        } else {
            // The kind stays Text and `framed` stays true, so this message stands inside the
            // preview frame, unlike the prompts below.
            preview.text = QStringLiteral("Empty ShapeStyle input");
        }
    } else if (style.has_styletype() && type == meta::StyleType::style) {
        preview.kind = StylePreview::Kind::Composite;
        preview.lineColour = meta::LineStyleExtensions::validStrokeColor(style.linestyle()).argb();
        preview.fillColour = meta::ShapeStyleExtensions::validFillColor(style.shapestyle()).argb();
    } else {
        // An `inputType` without a value compares unequal to "icon_style", so it gets the general
        // prompt.
        preview.text = inputType == "icon_style" ? QStringLiteral("Tap to select an icon")
                                                 : QStringLiteral("Tap to select a style");
        preview.framed = false;
    }
    return preview;
}

} // namespace form
