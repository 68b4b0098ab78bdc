// The drop-down as the user meets it: an unavailable box, a box without a change handler, a
// read-only box, the hint, the filter box (empty at every opening, ignoring case, matching
// enumeration members without a caption by their tag) and the menu of an app bar.
#include "form/combo_box.h"

#include "input_window.h"
#include "support/screenshot.h"
#include "widgets/observable_values.h"

#include "miravolt_software/api_v4/enumeration.pb.h"

#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using form::ComboBox;
using Unit = miravolt_api::CalendarDurationUnit;

class ComboBoxTest : public testing::Test, public testing_support::InputWindow {
protected:
    using Units = ComboBox<Unit>;

    // Offers Day, Month and Year, whatever value is passed, so a test can hand in a value that is
    // not among the items. Without a handler the callback stays an empty function, which the box
    // treats differently from one that ignores its argument.
    Units *units(std::optional<Unit> value, bool withHandler = true, form::ComboBoxOptions options = {})
    {
        Units::OnChanged changed;
        if (withHandler)
            changed = [this](std::optional<Unit> unit) { chosen.push_back(unit); };
        auto *box = new Units({miravolt_api::CalendarDurationUnit_Day, miravolt_api::CalendarDurationUnit_Month,
                               miravolt_api::CalendarDurationUnit_Year},
                              std::move(changed), value, std::move(options));
        show(box);
        return box;
    }

    // Shared by all boxes of a test, so an empty list means that none of them reported a choice.
    std::vector<std::optional<Unit>> chosen;
};

TEST_F(ComboBoxTest, ChoosingAnEntryReportsItsItem)
{
    Units *box = units(miravolt_api::CalendarDurationUnit_Day);
    EXPECT_EQ(box->closedText(), "Days");
    EXPECT_EQ(box->height(), form::ComboBoxModel::boxHeight);
    box->openMenu();
    ASSERT_TRUE(box->menuOpen());
    EXPECT_EQ(box->shownTexts(), QStringList({"Days", "Months", "Years"}));
    // A lower bound: the filter box plus three rows, one for each item.
    EXPECT_GE(box->menu()->height(), form::ComboBoxModel::filterBoxHeight + 3 * box->menuView()->sizeHintForRow(0))
        << "the menu shows every entry it can";
    testing_support::saveScreenshot(box->menu(), QStringLiteral("combo_box_menu"));
    // The row counts within the entries shown at the moment, not within the items given to the
    // box.
    box->chooseShownRow(1);
    EXPECT_FALSE(box->menuOpen());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], miravolt_api::CalendarDurationUnit_Month);
    // The caller holds the value: the box shows what it is given back.
    EXPECT_EQ(box->closedText(), "Days");
    box->setValue(miravolt_api::CalendarDurationUnit_Month);
    EXPECT_EQ(box->closedText(), "Months");
}

TEST_F(ComboBoxTest, UnavailableReadOnlyAndHandlerlessBoxes)
{
    Units *hidden = units(miravolt_api::CalendarDurationUnit_Day, true, {.available = false});
    EXPECT_EQ(hidden->sizeHint(), QSize(0, 0));
    EXPECT_EQ(hidden->closedText(), "");
    hidden->openMenu();
    EXPECT_FALSE(hidden->menuOpen());

    Units *readOnly = units(miravolt_api::CalendarDurationUnit_Day, true, {.isReadOnly = true});
    EXPECT_FALSE(readOnly->isEnabled());
    readOnly->openMenu();
    EXPECT_FALSE(readOnly->menuOpen());

    // Without a handler the menu holds only the value, and choosing it changes nothing.
    Units *handlerless = units(miravolt_api::CalendarDurationUnit_Month, false);
    EXPECT_TRUE(handlerless->isEnabled());
    handlerless->openMenu();
    EXPECT_EQ(handlerless->shownTexts(), QStringList({"Months"}));
    handlerless->chooseShownRow(0);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(handlerless->closedText(), "Months");

    // With neither a handler nor a value there is nothing to list, so the menu opens empty.
    Units *empty = units(std::nullopt, false);
    empty->openMenu();
    EXPECT_TRUE(empty->shownTexts().isEmpty());
}

TEST_F(ComboBoxTest, HintForAValueAbsentOrNotAmongTheItems)
{
    const form::ComboBoxOptions hinted{.hint = QStringLiteral("Select a unit")};
    EXPECT_EQ(units(std::nullopt, true, hinted)->closedText(), "Select a unit");
    // Hour is a valid unit but not one of the three items, so the box falls back to the hint just
    // as it does without a value.
    EXPECT_EQ(units(miravolt_api::CalendarDurationUnit_Hour, true, hinted)->closedText(), "Select a unit");
    EXPECT_EQ(units(miravolt_api::CalendarDurationUnit_Year, true, hinted)->closedText(), "Years");
    testing_support::saveScreenshot(&window, QStringLiteral("combo_box_hints"));
}

TEST_F(ComboBoxTest, FilterBoxStartsEmptyAtEveryOpeningAndIgnoresCase)
{
    Units *box = units(std::nullopt);
    box->openMenu();
    QLineEdit *filter = box->filterBox();
    ASSERT_TRUE(filter->isVisible());
    EXPECT_EQ(filter->placeholderText(), "Filter items");
    EXPECT_EQ(filter->height(), form::ComboBoxModel::filterBoxHeight);
    QTest::keyClicks(filter, QStringLiteral("mON"));
    EXPECT_EQ(box->shownTexts(), QStringList({"Months"}));
    // With the filter applied, row 0 is Months; in the full list it would be Days. The reported
    // item must therefore come from the filtered entries.
    box->chooseShownRow(0);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], miravolt_api::CalendarDurationUnit_Month);

    box->openMenu();
    EXPECT_TRUE(box->filterBox()->text().isEmpty());
    EXPECT_EQ(box->shownTexts().size(), 3);

    auto *plain = new Units({miravolt_api::CalendarDurationUnit_Day}, {}, std::nullopt, {.allowFilter = false});
    show(plain);
    // This menu has not been opened, so isVisible would be false in any case. Asking relative to
    // the menu tells whether the filter box itself is hidden.
    EXPECT_FALSE(plain->filterBox()->isVisibleTo(plain->menu()));
}

TEST_F(ComboBoxTest, MembersWithoutACaptionAreFilteredByTheirTag)
{
    miravolt_api::EnumerationItem litigation;
    // No display value is set for this member, so its tag serves both as the text shown and as the
    // text searched.
    litigation.set_value(8);
    litigation.set_tag("ActionType_Litigation");
    miravolt_api::EnumerationItem logBook;
    logBook.set_value(4);
    logBook.set_tag("ActionType_LogBook");
    logBook.mutable_displayvalue()->set_value("Log book");
    // The handler does nothing but has to be there: without one the menu would hold just the
    // current value, and here there is none.
    auto *box = new ComboBox<miravolt_api::EnumerationItem>({litigation, logBook}, [](auto) {}, std::nullopt);
    show(box);
    box->openMenu();
    QTest::keyClicks(box->filterBox(), QStringLiteral("litig"));
    EXPECT_EQ(box->shownTexts(), QStringList({"ActionType_Litigation"}));
    // Typed keys are added to the text already in the box, so "litig" has to be cleared before
    // "book" is typed.
    box->filterBox()->clear();
    QTest::keyClicks(box->filterBox(), QStringLiteral("book"));
    EXPECT_EQ(box->shownTexts(), QStringList({"Log book"}));
}

TEST_F(ComboBoxTest, AppBarMenuOutsideTheWideLayoutSpansTheScreen)
{
    // Outside the wide layout the menu is sized from the available screen area: on one 1000 wide
    // and 800 high it would be 900 wide and at most 560 high.
    const widgets::ScopedLayoutState narrow(false, false);
    Units *box = units(miravolt_api::CalendarDurationUnit_Day, true, {.isFromAppBar = true, .maxHeight = 40});
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
    box->openMenu();
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_EQ(box->menu()->width(), qRound(screen.width() * 0.9));
    EXPECT_LE(box->menu()->height(), qRound(screen.height() * 0.7));
    EXPECT_GT(box->menu()->height(), 40) << "maxHeight is the wide layout's";
    box->closeMenu();

    // The narrow state is still in scope here; this later one takes effect over it and is
    // destroyed first. The same options now give a menu as wide as its box, with maxHeight as the
    // limit.
    const widgets::ScopedLayoutState wide(false, true);
    Units *desk = units(miravolt_api::CalendarDurationUnit_Day, true, {.isFromAppBar = true, .maxHeight = 90});
    EXPECT_EQ(desk->focusPolicy(), Qt::StrongFocus);
    desk->openMenu();
    EXPECT_EQ(desk->menu()->width(), desk->width());
    EXPECT_LE(desk->menu()->height(), 90);
}

} // namespace
