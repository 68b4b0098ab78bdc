/*
 * Answers colour requests by name from three sources: fixed values, the theme copy held by the
 * object, and the workstation and brand flags. The flags are read at each call while the theme
 * copy stays as it was at construction, so an object kept for long could mix old theme colours
 * with new flag values. headerTheme goes through the same lookup to derive a text style.
 */
#include "widgets/theme/miravolt_theme.h"

#include "widgets/observable_values.h"
#include "widgets/theme/theme_scope.h"

namespace widgets {

namespace {

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores. Thus
// 0x0A000000 is black at alpha 10 of 255, about 4 %, and not solid black.
QColor fromArgb(QRgb value)
{
    return QColor::fromRgba(value);
}

bool inWorkstation()
{
    return workstationMode().value();
}

} // namespace

MiravoltTheme MiravoltTheme::of(const QWidget *widget)
{
    return MiravoltTheme(widget ? themeAt(widget) : installedTheme());
}

QColor MiravoltTheme::focusedTextColor() const { return fromArgb(0xFF000000); }
QColor MiravoltTheme::fillBackgroundColor() const { return fromArgb(0x0A000000); }
QColor MiravoltTheme::disabledColor() const { return fromArgb(0x42000000); }
QColor MiravoltTheme::hoveredItemColor() const { return fromArgb(0xFFE5F3FF); }
QColor MiravoltTheme::selectedBackgroundColor() const { return fromArgb(0xFFCDE8FF); }
QColor MiravoltTheme::hoveredBackgroundColor() const { return fromArgb(0x99FFFFFF); }
QColor MiravoltTheme::highlightedListItemColor() const { return fromArgb(0xFFE3F2FD); }
QColor MiravoltTheme::mutedListItemColor() const { return fromArgb(0xFFEEEEEE); }
QColor MiravoltTheme::listItemColor() const { return fromArgb(0xFFFFFFFF); }
QColor MiravoltTheme::tableRowColor() const { return fromArgb(0xFFFFFFFF); }
QColor MiravoltTheme::mutedTableRowColor() const { return fromArgb(0xFFEEEEEE); }
QColor MiravoltTheme::actionTaskRowColor() const { return fromArgb(0xFFE0E0E0); }
QColor MiravoltTheme::readOnlyFormFieldTextColor() const { return fromArgb(0xDD000000); }
QColor MiravoltTheme::readOnlyBackgroundColor() const { return fromArgb(0xD2FFFFFF); }
QColor MiravoltTheme::blurredTextColor() const { return fromArgb(0x73000000); }
QColor MiravoltTheme::newStyledGridHeaderBackgroundColor() const { return fromArgb(0xFFF2F2F2); }
QColor MiravoltTheme::newStyledGridHeaderTextColor() const { return fromArgb(0xFF4D4D4D); }
QColor MiravoltTheme::borderColor() const { return fromArgb(0xFFDDDDDD); }
QColor MiravoltTheme::modalColor() const { return fromArgb(0xFFFFFFFF); }
QColor MiravoltTheme::secondaryTabFillColor() const { return fromArgb(0xFFF5F5F5); }
QColor MiravoltTheme::secondaryTabBorderColor() const { return fromArgb(0x46607D8B); }
// Taken from the theme, so it changes with the theme the object was made with, unlike the fixed
// colours above.
QColor MiravoltTheme::miravoltBlueColor() const { return m_theme.primaryColor; }

QColor MiravoltTheme::tertiaryCommonButtonHoverColor() const
{
    // In the old Material Design 2 theme the tertiary colour is unset, so this gives the secondary
    // one, 0xFF03DAC6.
    return m_theme.colorScheme.tertiaryOrSecondary();
}

QColor MiravoltTheme::iconTertiaryColor() const
{
    return newBrandThemeActive().value() ? tertiaryCommonButtonHoverColor() : fromArgb(0xFF21416A);
}

QColor MiravoltTheme::greyBackgroundForFavouriteAndRecent() const
{
    return inWorkstation() ? fromArgb(0xFFF5F5F5) : m_theme.primaryColor;
}

// The icon, text and background getters of the app bar switch on the same flag and must change
// together: black on white in workstation mode, white on the primary colour otherwise. A mix would
// put white on white.
QColor MiravoltTheme::newAppbarIconColor() const
{
    return inWorkstation() ? fromArgb(0xFF000000) : fromArgb(0xFFFFFFFF);
}

QColor MiravoltTheme::newAppbarTextColor() const
{
    return inWorkstation() ? focusedTextColor() : fromArgb(0xFFFFFFFF);
}

QColor MiravoltTheme::newAppbarBackgroundColor() const
{
    return inWorkstation() ? fromArgb(0xFFFFFFFF) : m_theme.primaryColor;
}

TextStyle headerTheme(const QWidget *widget)
{
    const TextStyle body = MiravoltTheme::of(widget).theme().bodyMedium;
    QColor c = body.color;
    // Multiplies the existing alpha instead of replacing it: an opaque text colour ends at 0.6,
    // one at 0.5 ends at 0.3.
    c.setAlphaF(c.alphaF() * 0.6f);
    return body.withColor(c).withWeight(400);
}

} // namespace widgets
