/*
 * Builds two small widgets for the inputs, a field's label row and a coloured icon, with the
 * parent passed in.
 */
#include "form/theme_stand_in.h"

#include "widgets/display/form_field_label.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"

#include <QLabel>

namespace form::theme {

QWidget *formFieldItemLabel(const QString &text, bool required, QWidget *parent)
{
    return new widgets::FormFieldItemLabel(text, widgets::FormFieldItemLabel::Options{.required = required}, parent);
}

} // namespace form::theme

namespace form::theme {

QWidget *iconLabel(const QString &name, const QColor &colour, QWidget *parent)
{
    QString plain = name;
    plain.remove(QStringLiteral("_sharp"));
    // The full name wins, then the name without "_sharp", then materialIcon(). All three lookups
    // run each time, as value_or() evaluates its argument first.
    const widgets::Glyph glyph =
        widgets::materialGlyph(name).value_or(widgets::materialGlyph(plain).value_or(widgets::materialIcon(name)));
    auto *icon = new widgets::GlyphIcon(glyph, 18, colour, parent);
    icon->setObjectName(QStringLiteral("icon_") + name);
    return icon;
}

} // namespace form::theme

