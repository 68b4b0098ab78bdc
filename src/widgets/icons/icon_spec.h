#pragma once

// What an icon shows, decided without a display: an image asset, a font glyph, or nothing
// (the caller's default).

#include "widgets/icons/icon_glyphs.h"

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace widgets {

struct IconSpec {
    enum class Kind { None, Image, PlainImage, Glyph, Default };
    Kind kind = Kind::None;
    // For Image and PlainImage: the asset path ("images/icons/asset.png").
    QString asset;
    Glyph glyph;
    // Pixels; none for the default size (the theme's icon size; the own size of a plain image).
    std::optional<int> size;
    // Invalid: no colour of its own.
    QColor color;

    bool operator==(const IconSpec &) const = default;
};

// The widget that shows `spec`; null for None and Default.
QWidget *iconWidget(const IconSpec &spec, QWidget *parent = nullptr);

} // namespace widgets
