/*
 * Picks the background of a table row from its object type, row number, state and theme. A table
 * of tints holds the colours of the types that have them, and neutral colours serve the other
 * rows. State is decided first: selection wins over hover, and hover over the striped colour of
 * makeRowColor. The dark mode and brand flags are read from the application's state unless the
 * caller passes them in.
 */
#include "lists/row_colors.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "widgets/observable_values.h"

namespace lists {

namespace {

using miravolt_api::ObjectType;

// Values are 0xAARRGGBB. Two of the dark tints have alpha 0x99 and let what lies beneath show
// through, so the values must go through QColor::fromRgba; the plain QRgb constructor of QColor
// drops the alpha.
struct Tint {
    QRgb lightOld;
    QRgb lightNewBrand;
    QRgb dark;
    QRgb selectedLight;
    QRgb selectedDark;
};

// Null means the type has no tint and the caller must choose a neutral colour. The result points
// to static data and stays valid.
const Tint *tintOf(ObjectType type)
{
    static constexpr Tint action{0xFFFCEADA, 0xFFFEECCF, 0x99905126, 0xFFF99F4F, 0xFF754F10};
    static constexpr Tint asset{0xFFE6DFF2, 0xFFF0EDF7, 0xFF42384F, 0xFFD9CFEB, 0xFF5D4C9F};
    static constexpr Tint defect{0xFFF2DFDF, 0xFFFAEBEB, 0xFF57332F, 0xFFF07575, 0xFF8C3333};
    static constexpr Tint request{0xFFE3F1E3, 0xFFE6F0E6, 0xFF3A4F39, 0xFF92CB92, 0xFF40613F};
    static constexpr Tint assetType{0xFFDFF4FF, 0xFFE5EFF4, 0x993C6D86, 0xFF70B6DB, 0xFF2B5E7D};
    switch (type) {
    case miravolt_api::ObjectType_Action:
    case miravolt_api::ObjectType_CyclicAction:
        return &action;
    case miravolt_api::ObjectType_Asset:
        return &asset;
    case miravolt_api::ObjectType_Defect:
        return &defect;
    case miravolt_api::ObjectType_Request:
        return &request;
    case miravolt_api::ObjectType_AssetType:
        return &assetType;
    default:
        return nullptr;
    }
}

// The brand flag as the application root keeps it.
bool newBrandSetting()
{
    return widgets::newBrandThemeActive().value();
}

bool darkModeSetting()
{
    return meta::getSetting(&meta::turnOnDarkMode).value_or(false);
}

} // namespace

RowColorTheme RowColorTheme::of(bool darkMode, bool newBrandTheme)
{
    if (darkMode)
        return {true, newBrandTheme, QColor::fromRgba(0xFF212121), QColor::fromRgba(0xFF303030),
                QColor::fromRgba(0xFF424242)};
    return {false, newBrandTheme, QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFFEEEEEE),
            QColor::fromRgba(0xFFE5F3FF)};
}

RowColorTheme RowColorTheme::current()
{
    return of(darkModeSetting(), newBrandSetting());
}

QColor makeRowColor(const RowColorTheme &theme, ObjectType type, int row)
{
    if (row % 2 != 0)
        return theme.tableRowColor;
    const Tint *tint = tintOf(type);
    if (!tint)
        return theme.mutedTableRowColor;
    // Dark mode wins over the brand theme.
    return QColor::fromRgba(theme.darkMode ? tint->dark : theme.newBrandTheme ? tint->lightNewBrand : tint->lightOld);
}

QColor makeRowColor(ObjectType type, int row)
{
    return makeRowColor(RowColorTheme::current(), type, row);
}

QColor RowColorStateProperty::resolve(bool selected, bool hovered) const
{
    return resolve(selected, hovered, newBrandSetting());
}

QColor RowColorStateProperty::resolve(bool selected, bool hovered, bool newBrandTheme) const
{
    const RowColorTheme theme = RowColorTheme::of(m_dark, newBrandTheme);
    const bool odd = m_row % 2 != 0;
    // Selected odd rows ignore the type's tint, except for assets in light mode: a selected defect
    // is 0xFFE6E6E6 in row 3 but 0xFFF07575 in row 2.
    if (selected && odd) {
        if (m_dark)
            return QColor::fromRgba(0xFF000000);
        return QColor::fromRgba(m_type == miravolt_api::ObjectType_Asset ? 0xFFD9CFEB : 0xFFE6E6E6);
    }
    if (selected) {
        if (const Tint *tint = tintOf(m_type))
            return QColor::fromRgba(m_dark ? tint->selectedDark : tint->selectedLight);
        // The dark value is white at alpha 0x1A, about 10 percent, so it lightens the background
        // beneath.
        return QColor::fromRgba(m_dark ? 0x1AFFFFFF : 0xFFCDE8FF);
    }
    if (hovered)
        return theme.hoveredItemColor;
    return makeRowColor(theme, m_type, m_row);
}

RowColorStateProperty makeRowColorStateProperty(ObjectType type, int row)
{
    return RowColorStateProperty(type, row, darkModeSetting());
}

} // namespace lists
