/*
 * Computes the palette's grid from its width and cell count alone, and maps between cells, points
 * and visible rows. of() fixes the columns and cell size that the other methods rely on. All
 * coordinates start at the top of the content, so callers add or subtract the scroll offset
 * themselves.
 */
#include "icons/icon_palette_rules.h"

#include <algorithm>
#include <cmath>

namespace icons {

PaletteLayout PaletteLayout::of(double width, int count)
{
    PaletteLayout layout;
    // A width of 300 gives 300 / 70 = 4.29, raised to 5 columns, and cells of (300 - 4 * 20) / 5 =
    // 44. At least one column keeps the later divisions valid at width 0.
    layout.columns = std::max(1, int(std::ceil(width / columnExtent)));
    layout.cell = std::max(0.0, (width - columnGap * (layout.columns - 1)) / layout.columns);
    layout.count = std::max(0, count);
    return layout;
}

QRectF PaletteLayout::cellRect(int index) const
{
    const int row = index / columns, column = index % columns;
    return {column * (cell + columnGap), row * rowPitch(), cell, cell};
}

int PaletteLayout::cellAt(QPointF point) const
{
    if (point.x() < 0 || point.y() < 0 || cell <= 0)
        return -1;
    const int column = int(point.x() / (cell + columnGap));
    const int row = int(point.y() / rowPitch());
    // With cells of 44 the columns start 64 apart, so x = 50 falls in column 0 but past its 44 and
    // counts as a gap.
    if (column >= columns || point.x() - column * (cell + columnGap) >= cell || point.y() - row * rowPitch() >= cell)
        return -1;
    const int index = row * columns + column;
    return index < count ? index : -1;
}

int PaletteLayout::firstRowIn(double top) const
{
    return rowPitch() <= 0 ? 0 : std::max(0, int(std::floor(top / rowPitch())));
}

int PaletteLayout::lastRowIn(double top, double height) const
{
    if (rowPitch() <= 0)
        return -1;
    // With no cells, rows() is 0 and the result is -1, so a loop from the first row to the last
    // does nothing.
    return std::min(rows() - 1, int(std::floor((top + height) / rowPitch())));
}

} // namespace icons
