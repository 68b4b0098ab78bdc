#pragma once

#include "meta/values/icon.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QRgb>
#include <QString>

#include <optional>
#include <string>

namespace meta {
class Field;
}

namespace form {

// What the style input previews for a style.
struct StylePreview {
    enum class Kind { Line, Icon, ObjectTypeIcon, Shape, Composite, Text };
    Kind kind = Kind::Text;
    // Line: the bar's height and colour, and the width in points ("1.5 pts").
    double lineWidth = 0;
    QRgb lineColour = 0;
    QString pointsText;
    // Icon: the icon the font style describes.
    std::optional<meta::Icon> icon;
    // ObjectTypeIcon: the type, in its completed variant or not.
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    bool completed = false;
    // Shape: the fill.
    QRgb fillColour = 0;
    // Text: the button text; it stands without the preview frame when `framed` is false.
    QString text;
    bool framed = true;

    friend bool operator==(const StylePreview &, const StylePreview &) = default;
};

struct StylePreviewRules {
    // The line width in points: the width times 0.75, the shortest text that reads back as
    // the same number, with at least one digit after the point, then " pts".
    static QString pixelToPoint(double pixels);
    // The field's object type, an asset type read as an asset; none without one.
    static miravolt_api::ObjectType objectTypeOf(const meta::Field &field);
    static StylePreview preview(const miravolt_api::Style &style, const std::optional<std::string> &inputType,
                                const std::string &path, miravolt_api::ObjectType objectType);
    // The picker opens as a selector dialog in the workstation layout outside the app drawer.
    static bool isSelectorDialog(bool workstationLayout, bool insideAppDrawer)
    {
        return workstationLayout && !insideAppDrawer;
    }
};

} // namespace form
