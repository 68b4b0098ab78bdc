/*
 * Drives real tab bars with mouse and hover events and checks the controller's index, the tab
 * fills and the geometry. The fixture owns a fake clock, a window and the current controller;
 * show() builds a bar from makePages() and puts it in the window. The setting changeSubTabWithText
 * picks the look, so tests set it before they build a bar, and one switches it with the bar
 * showing. A click may start a change check that finishes later, so tests run the pending events
 * before they read the index. The hovered index and row height of title tabs are shared between
 * bars, and the fixture's constructor resets them.
 */
#include "widgets_fixture.h"

#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/tabs/indicator_icon.h"
#include "widgets/tabs/tab_bar.h"
#include "widgets/tabs/tab_controller.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_installer.h"

#include "meta/runtime/async.h"
#include "meta/settings/settings_catalogue.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

using namespace widgets;
using testing_support::processPendingEvents;
using widgets_testing::setSetting;

// What the change check was asked, answered when the test says so.
struct Gate {
    // An id is recorded before the wait starts, so a test can see that the check was asked while
    // its answer is still open.
    std::vector<QString> asked;
    // Holds one answer; a test that needs another round assigns a fresh Completion before it
    // clicks again.
    meta::Completion<bool> answer;
};

// Both parameters are taken by value so the coroutine frame owns them: the gate and the id must
// outlive the caller's arguments while the task is suspended.
QCoro::Task<bool> askGate(std::shared_ptr<Gate> gate, QString id)
{
    gate->asked.push_back(id);
    // Waits here until the test calls complete(); the value given there becomes the check's
    // verdict.
    const bool answer = co_await gate->answer;
    co_return answer;
}

// The lambda is not a coroutine itself: it passes its captures on as arguments, so a suspended
// check does not depend on the lambda staying alive.
BeforeTabChange gated(const std::shared_ptr<Gate> &holder)
{
    return [holder](QString id) { return askGate(holder, std::move(id)); };
}

// Builds pages from the first count names, so count may be at most 10, the length of both lists.
// The entries of disabled are zero-based: makePages(3, {2}) gives Details, Inspections and a
// disabled Documents.
std::vector<TabPage> makePages(int count, std::vector<int> disabled = {})
{
    const QStringList names = {"Details", "Inspections", "Documents", "Readings", "Defects", "Actions",
                               "History", "Attributes", "Locations", "Contractors"};
    const QStringList glyphs = {"info", "checklist", "content_copy", "line_weight", "warning", "group",
                                "sort", "code", "location_pin", "business"};
    std::vector<TabPage> pages;
    for (int i = 0; i < count; ++i) {
        TabPage page;
        page.id = names[i].toLower();
        page.title = names[i];
        // The builders run after this function has returned, so they capture copies of the strings
        // and not the local lists or the loop index.
        page.icon = [glyph = glyphs[i], name = names[i]](QWidget *parent) {
            auto *icon = new GlyphIcon(materialIcon(glyph), 20, QColor::fromRgba(0xFF455A64), parent);
            icon->setToolTip(name);
            return icon;
        };
        page.titleWidget = [name = names[i]](QWidget *parent) {
            auto *label = new QLabel(name, parent);
            label->setObjectName(QStringLiteral("pageTitle"));
            return label;
        };
        page.contentBuilder = [name = names[i]](QWidget *parent) { return new QLabel(name + " content", parent); };
        page.disabled = std::find(disabled.begin(), disabled.end(), i) != disabled.end();
        pages.push_back(page);
    }
    return pages;
}

class TabBarGuiTest : public widgets_testing::WidgetsTest {
protected:
    TabBarGuiTest()
    {
        installTheme(getMiravoltThemData());
        // Both values outlive a single bar, so a hover or a wrapped row height left by an earlier
        // test would change the fills and line positions measured here.
        tab_bar::titleTabState().setHoveredIndex(-1);
        tab_bar::titleTabState().setRowHeight(tab_bar::titleTabHeight);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // The stretch keeps the bar at its own height at the top of the window; show() relies on
        // it being the last item.
        column->addStretch();
        window.resize(600, 200);
    }

    // Replaces the controller member, so a test that needs a second bar beside the first builds
    // that one directly.
    TabBar2 *show(std::vector<TabPage> pages, BeforeTabChange check = {}, bool vertical = false)
    {
        // The size has to be read here, because the next statement moves pages away.
        controller = new TabController(int(pages.size()), 0, &window);
        auto *bar = new TabBar2(std::move(pages), controller, std::move(check), vertical, &window);
        auto *column = static_cast<QVBoxLayout *>(window.layout());
        // The index count - 1 is the stretch's place: with the stretch alone in the column, the
        // bar goes in at 0 and pushes it down.
        column->insertWidget(column->count() - 1, bar);
        window.show();
        processPendingEvents();
        return bar;
    }

    // The fill beside the content, inside the border.
    QColor fillOf(QWidget *tab) { return tab->grab().toImage().pixelColor(4, tab->height() / 2); }

    // Declared before the window, so it is destroyed after the window and the widgets in it.
    testing_support::FakeClock clock;
    QWidget window;
    TabController *controller = nullptr;
};

TEST_F(TabBarGuiTest, IconLookNamesTheCurrentPageAndFollowsTaps)
{
    setSetting(&meta::changeSubTabWithText, false);
    TabBar2 *bar = show(makePages(4));
    auto *icons = qobject_cast<TabBarWithIcon *>(bar->bar());
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(bar->sizeHint().height(), 79);
    EXPECT_EQ(qobject_cast<QLabel *>(icons->titleWidget())->text(), "Details");
    EXPECT_EQ(fillOf(icons->tab(0)).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(fillOf(icons->tab(1)).rgba(), MiravoltTheme::of(bar).secondaryTabFillColor().rgba());
    // The event is sent straight to the tab, so the hover does not depend on where the real
    // pointer is, and the fill can be read at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(icons->tab(2), &enter);
    EXPECT_EQ(fillOf(icons->tab(2)).rgba(), 0xFFE5F3FFu);
    testing_support::saveScreenshot(&window, "tab_bar_icon_horizontal");

    QTest::mouseClick(icons->tab(1), Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(controller->index(), 1);
    EXPECT_EQ(qobject_cast<QLabel *>(icons->titleWidget())->text(), "Inspections");
    EXPECT_EQ(fillOf(icons->tab(1)).rgba(), 0xFFFFFFFFu);

    // The setting switched on: the icon-and-title look.
    setSetting(&meta::changeSubTabWithText, true);
    // The bar is asked for again because the setting puts a widget of another class in place;
    // icons must not be used from here on.
    EXPECT_NE(qobject_cast<TabBarWithIconAndText *>(bar->bar()), nullptr);
}

// Three rounds: a refused change leaves index 0, an accepted one moves to 1, and an accepted
// change to a disabled page stays at 1.
TEST_F(TabBarGuiTest, TheChangeCheckIsAwaitedAndDisabledPagesStay)
{
    setSetting(&meta::changeSubTabWithText, true);
    auto gate = std::make_shared<Gate>();
    TabBar2 *bar = show(makePages(3, {2}), gated(gate));
    auto *titles = qobject_cast<TabBarWithIconAndText *>(bar->bar());
    ASSERT_NE(titles, nullptr);

    QTest::mouseClick(titles->tab(1), Qt::LeftButton);
    EXPECT_EQ(gate->asked, (std::vector<QString>{"inspections"}));
    EXPECT_EQ(controller->index(), 0); // still waiting
    gate->answer.complete(false);
    processPendingEvents();
    EXPECT_EQ(controller->index(), 0);

    // The first Completion already carries false; without a new one the second click would get
    // that answer again.
    gate->answer = meta::Completion<bool>();
    QTest::mouseClick(titles->tab(1), Qt::LeftButton);
    gate->answer.complete(true);
    processPendingEvents();
    EXPECT_EQ(controller->index(), 1);

    gate->answer = meta::Completion<bool>();
    // Answered before the click, so the check has nothing to wait for. It is still asked about the
    // disabled page, and its yes does not move the index.
    gate->answer.complete(true);
    QTest::mouseClick(titles->tab(2), Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(gate->asked.back(), "documents");
    EXPECT_EQ(controller->index(), 1);
}

TEST_F(TabBarGuiTest, TitleTabsWrapAndTheLineFollowsOneRebuildLater)
{
    setSetting(&meta::changeSubTabWithText, true);
    // Eight titles do not fit in 420 pixels, so the last tab lands on a lower row, at y 35 or
    // more.
    window.resize(420, 200);
    TabBar2 *bar = show(makePages(8));
    auto *titles = qobject_cast<TabBarWithIconAndText *>(bar->bar());
    ASSERT_NE(titles, nullptr);
    EXPECT_EQ(titles->tab(0)->height(), 35);
    EXPECT_EQ(titles->tab(0)->y(), 0);
    const int lastRow = titles->tab(7)->y();
    EXPECT_GE(lastRow, 35);
    // The tabs have wrapped, but the line still uses the reset row height: 35 - 1 = 34, the end of
    // the first row.
    EXPECT_EQ(titles->bottomLineY(), 34);

    // The selected tab is white; the hovered index is shared by every title bar.
    EXPECT_EQ(fillOf(titles->tab(0)).rgba(), 0xFFFFFFFFu);
    // It has a controller of its own, so the two bars share the hover but not the selection.
    auto *other = new TabBar2(makePages(3), new TabController(3, 0, &window), {}, false, &window);
    static_cast<QVBoxLayout *>(window.layout())->insertWidget(1, other);
    processPendingEvents();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(titles->tab(2), &enter);
    auto *otherTitles = qobject_cast<TabBarWithIconAndText *>(other->bar());
    EXPECT_EQ(tab_bar::titleTabState().hoveredIndex(), 2);
    EXPECT_EQ(fillOf(otherTitles->tab(2)).rgba(), 0xFFE5F3FFu);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(titles->tab(2), &leave);
    EXPECT_EQ(tab_bar::titleTabState().hoveredIndex(), -1);

    // The measured height arrives one rebuild after the wrap.
    QTest::mouseClick(titles->tab(1), Qt::LeftButton);
    processPendingEvents();
    // The height reaches the bottom of the last row. With that row at y 35 it is 70, and the line
    // sits on its last pixel, 69.
    EXPECT_EQ(tab_bar::titleTabState().rowHeight(), lastRow + 35);
    EXPECT_EQ(titles->bottomLineY(), lastRow + 34);
    testing_support::saveScreenshot(&window, "tab_bar_text_horizontal");
}

TEST_F(TabBarGuiTest, VerticalLayoutsTurnTheBarAndMapTheMouse)
{
    setSetting(&meta::changeSubTabWithText, false);
    window.resize(200, 500);
    TabBar2 *bar = show(makePages(4), {}, true);
    auto *turn = bar->findChild<QuarterTurn *>();
    ASSERT_NE(turn, nullptr);
    // A quarter turn swaps the sides: an inner bar of 400 by 79 takes up 79 by 400.
    EXPECT_EQ(turn->size(), turn->inner()->size().transposed());
    auto *icons = qobject_cast<TabBarWithIcon *>(bar->bar());
    // Tab 2's centre as the turned bar shows it.
    QWidget *tab = icons->tab(2);
    const QPoint inner = tab->mapTo(turn->inner(), tab->rect().center());
    const QPoint shown = turn->fromInner(inner);
    EXPECT_EQ(turn->toInner(shown), inner);
    EXPECT_GT(shown.y(), turn->fromInner(icons->tab(1)->mapTo(turn->inner(), QPoint(0, 0))).y());
    // The click goes to the turning widget, not to the tab, so the index reaches 2 only if the
    // position is mapped back to the inner bar.
    QTest::mouseClick(turn, Qt::LeftButton, {}, shown);
    processPendingEvents();
    EXPECT_EQ(controller->index(), 2);
    testing_support::saveScreenshot(&window, "tab_bar_icon_vertical");

    setSetting(&meta::changeSubTabWithText, true);
    processPendingEvents();
    testing_support::saveScreenshot(&window, "tab_bar_text_vertical");
}

TEST_F(TabBarGuiTest, FramesStartAtTheFirstPage)
{
    setSetting(&meta::changeSubTabWithText, true);
    WithTabController frame(3, -2, [](QWidget *parent, TabController *) { return new QWidget(parent); });
    EXPECT_EQ(frame.controller()->index(), 0);
    WithTabController second(3, 2, [](QWidget *parent, TabController *) { return new QWidget(parent); });
    EXPECT_EQ(second.controller()->index(), 2);

    TabViewBasedOnTabPage view(makePages(3));
    view.resize(400, 300);
    view.show();
    processPendingEvents();
    EXPECT_EQ(view.controller()->index(), 0);
    // 300 less the 48 that the bar takes.
    EXPECT_EQ(view.pageView()->height(), 252);
    EXPECT_EQ(qobject_cast<QLabel *>(view.pageView()->currentWidget())->text(), "Details content");
    auto *titles = qobject_cast<TabBarWithIconAndText *>(view.bar()->bar());
    QTest::mouseClick(titles->tab(2), Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(qobject_cast<QLabel *>(view.pageView()->currentWidget())->text(), "Documents content");

    // Swipes: more than half the width to the right goes back a page; less does nothing.
    QWidget *page = view.pageView()->currentWidget();
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_EQ(view.controller()->index(), 2);
    // The view is 400 wide, so half is 200: this swipe covers 380 to the right and goes from page
    // 2 to 1, while the one before went 150 to the left.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(390, 20));
    EXPECT_EQ(view.controller()->index(), 1);
    EXPECT_EQ(qobject_cast<QLabel *>(view.pageView()->currentWidget())->text(), "Inspections content");
}

TEST(IndicatorIcon, BlinksOnTheClockUntilDestroyed)
{
    testing_support::FakeClock clock;
    // On the heap, so the icon can be deleted while the clock still runs.
    auto *icon = new IndicatorIcon(materialIcon("error"), QColor::fromRgba(0xFFF44336));
    EXPECT_EQ(icon->iconSize(), smallHeadlineSize);
    clock.advance(499ms);
    EXPECT_EQ(icon->opacity(), 0.4);
    clock.advance(1001ms); // 1.5 s: risen over one second
    EXPECT_EQ(icon->opacity(), 1.0);
    clock.advance(5000ms); // 6.5 s: starts to dim
    EXPECT_EQ(icon->opacity(), 1.0);
    clock.advance(500ms); // 7 s: half-way down, then back up
    EXPECT_LT(icon->opacity(), 1.0);
    EXPECT_GT(icon->opacity(), 0.4);
    clock.advance(1000ms);
    EXPECT_EQ(icon->opacity(), 1.0);
    delete icon;
    clock.advance(20s);
    // A blink timer that outlived its icon would still be counted here, after 20 more seconds.
    EXPECT_EQ(clock.pendingTimers(), 0u);

    IndicatorIcon sized(materialIcon("error"), QColor::fromRgba(0xFFF44336), 22);
    EXPECT_EQ(sized.iconSize(), 22);
}

} // namespace
