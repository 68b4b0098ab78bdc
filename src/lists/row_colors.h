#pragma once

// The row colours of the record tables: rows tinted by the object type they list, plain and
// tinted rows alternating, and the colours of selected and hovered rows. Free of widgets.

#include "miravolt_software/api_v4/enums.pb.h"

#include <QColor>

namespace lists {

// The theme colours the rows use, for a light or a dark brightness.
struct RowColorTheme {
    bool darkMode = false;
    bool newBrandTheme = false;
    QColor tableRowColor;
    QColor mutedTableRowColor;
    QColor hoveredItemColor;

    static RowColorTheme of(bool darkMode, bool newBrandTheme);
    // From the dark-mode setting ("turn_on_dark_mode") and the brand flag the application root keeps.
    static RowColorTheme current();
};

// Odd rows the plain table row colour; even rows the tint of the type (or the muted row colour).
QColor makeRowColor(const RowColorTheme &theme, miravolt_api::ObjectType type, int row);
QColor makeRowColor(miravolt_api::ObjectType type, int row);

// A row colour that depends on whether the row is selected or hovered. Dark mode is read when
// the property is made, the brand theme when it resolves.
class RowColorStateProperty {
public:
    RowColorStateProperty(miravolt_api::ObjectType type, int row, bool darkMode) : m_type(type), m_row(row), m_dark(darkMode) {}

    QColor resolve(bool selected, bool hovered) const;
    // With the brand flag given instead of read.
    QColor resolve(bool selected, bool hovered, bool newBrandTheme) const;

private:
    miravolt_api::ObjectType m_type;
    int m_row;
    bool m_dark;
};

RowColorStateProperty makeRowColorStateProperty(miravolt_api::ObjectType type, int row);

} // namespace lists
