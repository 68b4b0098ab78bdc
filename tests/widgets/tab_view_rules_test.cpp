/*
 * Checks the tab strip's layout and index rules with fixed numbers, then drives an
 * ItemScrollController through steps, clamping and jumps to an item. The rule functions get all
 * they need as arguments, so their tests use no fixture. The scroll tests share a fixture with a
 * fake clock: an animated move reaches its target only once the clock has been advanced by the
 * full 100 ms, so each advance has to come before the offset is read.
 */
#include "support/fake_clock.h"
#include "widgets/tabs/item_scroll_controller.h"
#include "widgets/tabs/tab_view_rules.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace widgets;
using namespace widgets::tab_strip;

TEST(TabStripRules, WidthsOverflowAndMenu)
{
    struct Case {
        qreal strip;
        int tabs;
        qreal preferred;
        qreal home;
        bool overflow;
        bool menu;
    };
    // The preferred width is strip / tabs held between 120 and 240, and the home tab gets two
    // thirds of it: 1200 / 7 = 171.429 gives 114.286. An unclamped share fills the whole strip,
    // more than the tabs have room for, so 7, 8 and 9 tabs overflow alike.
    const std::vector<Case> cases = {
        {1200, 1, 240, 160, false, false}, // 1200 clamped
        {1200, 2, 240, 160, false, true},
        {1200, 4, 240, 160, false, true},  // 300 clamped
        {1200, 20, 120, 80, true, true},   // 60 clamped; 2400 > 1086
        {1200, 9, 133.333, 88.889, true, true}, // 1200 > 1086
        {1200, 8, 150, 100, true, true},   // exactly 1200 > 1086
        {1200, 7, 171.429, 114.286, true, true},
        {900, 5, 180, 120, true, true},
        {2000, 5, 240, 160, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.strip << " wide, " << c.tabs << " tabs");
        const StripLayout layout = stripLayout(c.strip, c.tabs);
        // The table rounds thirds to three decimals (1200 / 9 = 133.333), hence the tolerance.
        EXPECT_NEAR(layout.preferredWidth, c.preferred, 0.001);
        EXPECT_NEAR(layout.homeWidth, c.home, 0.001);
        EXPECT_EQ(layout.overflow, c.overflow);
        EXPECT_EQ(layout.closeAllMenu, c.menu);
    }
}

TEST(TabStripRules, NoDividerBesideTheCurrentTabNorAfterTheLast)
{
    // Five tabs, tab 2 current: dividers after 0 and 3 only.
    std::vector<bool> shown;
    for (int i = 0; i < 5; ++i)
        shown.push_back(dividerShown(i, 2, 5));
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, true, false}));
    // The home tab current: none after it, none after the last.
    EXPECT_FALSE(dividerShown(0, 0, 3));
    EXPECT_TRUE(dividerShown(1, 0, 3));
    EXPECT_FALSE(dividerShown(2, 0, 3));
}

TEST(TabStripRules, ClosingWidth)
{
    EXPECT_EQ(closingWidth(200.0, 5, 0, 240), 200);
    // 200 + 4 × 1 − 2 × 1.
    EXPECT_EQ(closingWidth(200.0, 5, 1, 240), 202);
    // Without a width the fourth argument comes back as it is, with no adjustment added to it.
    EXPECT_EQ(closingWidth(std::nullopt, 5, 1, 240), 240);
}

TEST(TabStripRules, ReorderIndexesFollowTheListConvention)
{
    // Tab 3 dropped onto tab 1: list positions 2 to 0.
    EXPECT_EQ(reorderIndexes(2, 0), std::make_pair(3, 1));
    // Tab 1 dragged past tab 2: positions 0 to 2 (the slot after the target).
    EXPECT_EQ(reorderIndexes(0, 2), std::make_pair(1, 2));
    // List positions leave out the home tab, so both indexes gain one. On a forward move the
    // target then loses one, because taking the tab out shifts the later ones: 4 + 1 − 1 = 4.
    EXPECT_EQ(reorderIndexes(0, 4), std::make_pair(1, 4));

    // Items 100 wide at centres 50, 150, 250, 350.
    const std::vector<qreal> centres = {50, 150, 250, 350};
    EXPECT_EQ(dropSlot(2, centres, 40), 0);   // before the first
    EXPECT_EQ(dropSlot(0, centres, 160), 2);  // past the second
    EXPECT_EQ(dropSlot(0, centres, 400), 4);  // past the last
    EXPECT_EQ(dropSlot(1, centres, 150), 2);  // in place: the slot after itself
    // Position 120 has passed one centre, which would be slot 1. That is the dragged item's own
    // place, so slot 2 is returned; both mean no move.
    EXPECT_EQ(dropSlot(1, centres, 120), 2);  // not yet past the first centre
    EXPECT_EQ(dropSlot(1, centres, 45), 0);
}

TEST(TabStripRules, DigitShortcutsAndTabsChanged)
{
    EXPECT_EQ(digitShortcutTarget(1, 2), 0);
    EXPECT_EQ(digitShortcutTarget(2, 2), 1);
    EXPECT_EQ(digitShortcutTarget(3, 2), std::nullopt);
    EXPECT_EQ(digitShortcutTarget(8, 20), 7);
    // Digit 9 picks the last tab whatever the count, while 1 to 8 pick by position and give
    // nothing when that tab does not exist.
    EXPECT_EQ(digitShortcutTarget(9, 20), 19);
    EXPECT_EQ(digitShortcutTarget(9, 1), 0);
    EXPECT_EQ(digitShortcutTarget(9, 0), std::nullopt);

    EXPECT_TRUE(tabsChangedAfterCount(false, 3, 2));
    EXPECT_FALSE(tabsChangedAfterCount(true, 2, 3));
    // With equal counts the flag passed in is kept; a larger second argument sets it and a larger
    // third one clears it.
    EXPECT_TRUE(tabsChangedAfterCount(true, 3, 3));
    EXPECT_FALSE(tabsChangedAfterCount(false, 3, 3));
}

class ItemScrollTest : public ::testing::Test {
protected:
    testing_support::FakeClock clock;
    // The linear curve makes half the duration equal half the distance, which the mid-animation
    // check relies on.
    ItemScrollController scroll{20, 100ms, QEasingCurve(QEasingCurve::Linear)};
};

TEST_F(ItemScrollTest, StepIsTheWholeLengthByTheItemCount)
{
    EXPECT_FALSE(scroll.laidOut());
    EXPECT_EQ(scroll.step(), 0);
    // Viewport plus scroll range is the whole length: (1000 + 1400) / 20 = 120.
    scroll.setExtents(1000, 1400);
    EXPECT_EQ(scroll.step(), 120);
    // No items gives a step of 0 instead of a division by zero.
    scroll.setItemCount(0);
    EXPECT_EQ(scroll.step(), 0);
}

TEST_F(ItemScrollTest, StepsAnimateAndClampAtTheEnds)
{
    scroll.setExtents(1000, 200);
    EXPECT_TRUE(scroll.atStart());
    EXPECT_FALSE(scroll.atEnd());
    scroll.forward(true); // step 60
    EXPECT_EQ(scroll.offset(), 0);
    clock.advance(50ms);
    EXPECT_NEAR(scroll.offset(), 30, 2); // stepped in frames
    clock.advance(50ms);
    EXPECT_EQ(scroll.offset(), 60);
    EXPECT_FALSE(scroll.atStart());
    // Three steps of 60 from 60 would reach 240; the range ends at 200.
    scroll.forward(false);
    scroll.forward(false);
    scroll.forward(false);
    EXPECT_EQ(scroll.offset(), 200);
    EXPECT_TRUE(scroll.atEnd());
    scroll.backward(false);
    EXPECT_EQ(scroll.offset(), 140);
    // A shorter list brings the offset back within it.
    scroll.setExtents(1100, 100);
    EXPECT_EQ(scroll.offset(), 100);
}

TEST_F(ItemScrollTest, MakingAnItemVisibleScrollsJustEnough)
{
    scroll.setItemCount(10);
    scroll.setExtents(500, 500); // step 100
    scroll.makeItemVisible(7);   // end = 800 − 500
    clock.advance(100ms);
    EXPECT_EQ(scroll.offset(), 300);
    // At offset 300 the view covers 300 to 800, and item 5 lies at 500 to 600.
    scroll.makeItemVisible(5);   // fully visible already
    clock.advance(100ms);
    EXPECT_EQ(scroll.offset(), 300);
    scroll.makeItemVisible(1);   // start = 100
    clock.advance(100ms);
    EXPECT_EQ(scroll.offset(), 100);
    scroll.makeItemVisible(9);   // end = 500
    clock.advance(100ms);
    EXPECT_EQ(scroll.offset(), 500);
}

} // namespace
