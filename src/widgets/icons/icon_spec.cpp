/*
 * Builds the widget for an icon spec, choosing its class by kind and filling in a missing size.
 */
#include "widgets/icons/icon_spec.h"

#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/image_icon.h"

namespace widgets {

QWidget *iconWidget(const IconSpec &spec, QWidget *parent)
{
    switch (spec.kind) {
    case IconSpec::Kind::Image:
        return new ImageIcon(spec.asset, spec.size.value_or(defaultImageIconSize), parent);
    case IconSpec::Kind::PlainImage:
        // Size 0 makes ImageIcon take the pixmap's own size, where the other kinds fall back to 20
        // pixels.
        return new ImageIcon(spec.asset, spec.size.value_or(0), parent);
    case IconSpec::Kind::Glyph:
        return new GlyphIcon(spec.glyph, spec.size.value_or(defaultImageIconSize), spec.color, parent);
    case IconSpec::Kind::None:
    case IconSpec::Kind::Default:
        return nullptr;
    }
    return nullptr;
}

} // namespace widgets
