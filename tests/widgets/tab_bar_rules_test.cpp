/*
 * Checks the pure rules behind the tab bars, without a window: border widths, fill colours, the
 * start index and the height left for a page.
 */
#include "widgets/tabs/tab_bar_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace widgets::tab_bar;

// The first argument turns the open side round: with false the selected tab has no bottom border,
// with true no top border.
TEST(TabBarRules, BordersOpenTowardsTheContentOnTheSelectedTab)
{
    // left, top, right, bottom
    EXPECT_EQ(iconTabBorders(false, true), (Borders{1, 2, 1, 0}));
    EXPECT_EQ(iconTabBorders(false, false), (Borders{1, 2, 1, 1}));
    EXPECT_EQ(iconTabBorders(true, true), (Borders{1, 0, 1, 1}));
    EXPECT_EQ(iconTabBorders(true, false), (Borders{1, 1, 1, 1}));
    EXPECT_EQ(titleTabBorders(false, true), (Borders{1, 2, 1, 0}));
    EXPECT_EQ(titleTabBorders(false, false), (Borders{1, 2, 1, 1}));
    EXPECT_EQ(titleTabBorders(true, true), (Borders{1, 0, 1, 2}));
    EXPECT_EQ(titleTabBorders(true, false), (Borders{1, 1, 1, 2}));
    EXPECT_EQ(borderColor.rgba(), 0x46607D8Bu);
}

// Selected wins over hovered, and hovered over the secondary colour. Title tabs count as hovered
// when the two indexes match: 2 and 2 do, 1 and 2 do not. A negative start index becomes 0.
TEST(TabBarRules, FillsAndFrames)
{
    const QColor secondary = QColor::fromRgba(0xFFF5F5F5);
    EXPECT_EQ(iconTabFill(true, true, secondary).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(iconTabFill(false, true, secondary).rgba(), 0xFFE5F3FFu);
    EXPECT_EQ(iconTabFill(false, false, secondary), secondary);
    EXPECT_EQ(titleTabFill(true, 2, 2, secondary).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(titleTabFill(false, 2, 2, secondary).rgba(), 0xFFE5F3FFu);
    EXPECT_EQ(titleTabFill(false, 1, 2, secondary), secondary);
    EXPECT_EQ(initialTabIndex(-3), 0);
    EXPECT_EQ(initialTabIndex(2), 2);
    EXPECT_EQ(tabPageContentHeight(300), 252);
}

} // namespace
