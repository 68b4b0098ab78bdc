#pragma once

// Where the icon picker's palette puts its cells, without a display: square cells in columns
// of at most 70 (the largest cell, 50, and the 20 between columns), rows 10 apart, and the
// fades over the top and bottom edges.

#include <QRectF>

namespace icons {

struct PaletteLayout {
    static constexpr double columnExtent = 70;
    static constexpr double columnGap = 20;
    static constexpr double rowGap = 10;

    int columns = 1;
    // The side of a cell.
    double cell = 0;
    int count = 0;

    // For a palette `width` wide holding `count` cells: the width divided by 70, raised, at
    // least 1 column; the columns share the width less 20 between neighbours.
    static PaletteLayout of(double width, int count);

    int rows() const { return (count + columns - 1) / columns; }
    double rowPitch() const { return cell + rowGap; }
    double contentHeight() const { return rows() == 0 ? 0 : rows() * cell + (rows() - 1) * rowGap; }
    // Cell `index` with the content's top at 0.
    QRectF cellRect(int index) const;
    // The cell at `point` (content coordinates), -1 for a gap or past the last cell.
    int cellAt(QPointF point) const;
    // The rows that a window from `top` to `top + height` (content coordinates) touches.
    int firstRowIn(double top) const;
    int lastRowIn(double top, double height) const;
};

// How far from its edge each fade reaches: 2.5 % of the palette's height.
constexpr double paletteFadeExtent(double height)
{
    return height * 0.025;
}

// The opacity the fades keep past their reach: the dialog background at 0.1.
inline constexpr double paletteFadeRestOpacity = 0.1;

} // namespace icons
