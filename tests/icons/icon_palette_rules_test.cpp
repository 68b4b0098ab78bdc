/*
 * Checks the arithmetic of the palette's grid without a widget: columns and cell size from a
 * width, then the way from an index to a rectangle and from a point back to an index.
 */
#include "icons/icon_palette_rules.h"

#include <gtest/gtest.h>

namespace icon_palette_rules_test {

using icons::PaletteLayout;

TEST(PaletteLayoutTest, ColumnsAreTheWidthOver70RaisedAndAtLeastOne)
{
    struct Row {
        double width;
        int columns;
        double cell;
    };
    // Columns stand 20 apart. A width of 701 needs 11 columns, whose 10 gaps take 200, leaving 501
    // / 11 for a cell.
    for (const Row &row : {Row{700, 10, 52}, Row{701, 11, 501.0 / 11}, Row{30, 1, 30}, Row{0, 1, 0}, Row{70, 1, 70},
                           Row{71, 2, 25.5}}) {
        const PaletteLayout layout = PaletteLayout::of(row.width, 100);
        EXPECT_EQ(layout.columns, row.columns) << row.width;
        EXPECT_DOUBLE_EQ(layout.cell, row.cell) << row.width;
    }
}

TEST(PaletteLayoutTest, PlacesSquareCellsWithTheirGapsAndFindsThemBack)
{
    const PaletteLayout layout = PaletteLayout::of(700, 25); // 10 columns of 52
    EXPECT_EQ(layout.rows(), 3);
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 3 * 52 + 2 * 10);
    // Index 11 is column 1 of row 1: x = 52 + 20 and y = 52 + 10.
    EXPECT_EQ(layout.cellRect(11), QRectF(72, 62, 52, 52));
    EXPECT_EQ(layout.cellAt({72 + 51, 62 + 51}), 11);
    EXPECT_EQ(layout.cellAt({52 + 5, 10}), -1) << "the gap between columns";
    EXPECT_EQ(layout.cellAt({10, 52 + 5}), -1) << "the gap between rows";
    // This point would be index 29, but there are only 25 cells.
    EXPECT_EQ(layout.cellAt({700 - 10, 2 * 62 + 10}), -1) << "past the last cell";
    // Only the rows in a window are drawn.
    EXPECT_EQ(layout.firstRowIn(70), 1);
    // Row 1 spans 62 to 114, which covers the window from 70 to 110.
    EXPECT_EQ(layout.lastRowIn(70, 40), 1);
    EXPECT_EQ(layout.lastRowIn(0, 1000), 2);
    EXPECT_DOUBLE_EQ(icons::paletteFadeExtent(400), 10);
}

} // namespace icon_palette_rules_test
