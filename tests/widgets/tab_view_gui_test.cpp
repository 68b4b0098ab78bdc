/*
 * Tests the tab view together with a small owner that plays the navigation controller. The view
 * reports clicks, drags and closes through callbacks; TabOwner records them, updates its list and
 * current index, and hands both back with setTabs(), so a selection or a close makes a full round
 * trip before the test reads the result. Reorders are recorded but not applied to the owner's
 * list. Changing the owner's tabs or current has no effect on the view until push() is called.
 * Widths, scrolling and the hold after a close run on the fake clock, which tests advance by hand.
 */
#include "widgets_fixture.h"

#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/navigation/page_navigation.h"
#include "widgets/tabs/item_scroll_controller.h"
#include "widgets/tabs/tab_view.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_installer.h"

#include "meta/runtime/provider.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace std::chrono_literals;

namespace {

using namespace widgets;
using testing_support::processPendingEvents;

// Stands in for the page navigation controller: holds the tabs, applies selections and closes
// at once, and records what the view asked. The pages end up in the view's body, which
// deletes them.
class TabOwner final : public PageNavigation {
public:
    // The callbacks keep this pointer, so the owner has to stay at one address and outlive the
    // view's use of them.
    explicit TabOwner(TabView *view) : m_view(view)
    {
        view->setOnChanged([this](int index) {
            changes.push_back(index);
            // The view does not get its new selection until the push below hands it back.
            current = index;
            push();
        });
        view->setOnReorder([this](int from, int to) { reorders.emplace_back(from, to); });
    }

    // Starts a new list but leaves current as it was, so a test that wants another tab sets
    // current afterwards and pushes again. Keys go on counting, so the new tabs are not mistaken
    // for the old ones.
    void open(int count)
    {
        tabs.clear();
        for (int i = 0; i < count; ++i)
            add(i == 0 ? QStringLiteral("Home") : QStringLiteral("Asset %1").arg(i));
        push();
    }

    // Appends without telling the view; the caller pushes when its changes are complete.
    void add(const QString &title)
    {
        Tab tab;
        tab.key = ++m_nextKey;
        tab.text = title;
        tab.icon = IconSpec{IconSpec::Kind::Glyph, {}, materialIcon(tab.key == 1 ? "home" : "view_list"), 16, {}};
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *input = new QLineEdit(title, page);
        // Lets the shortcut tests find the field in a tab's page by name.
        input->setObjectName(QStringLiteral("pageInput"));
        column->addWidget(input);
        column->addStretch();
        tab.body = page;
        // The callback finds its tab by key, because the index it has now shifts when an earlier
        // tab is closed.
        const quint64 key = tab.key;
        tab.onClosed = [this, key] {
            closed.push_back(key);
            for (std::size_t i = 0; i < tabs.size(); ++i)
                if (tabs[i].key == key) {
                    tabs.erase(tabs.begin() + std::ptrdiff_t(i));
                    // Closing a tab at or before the current one moves current back by one, but
                    // not below 0. With current 2, closing tab 2 or tab 0 gives 1, and closing tab
                    // 3 leaves 2.
                    if (current >= int(i) && current > 0)
                        --current;
                    // Keys are unique and the erase has shifted the list, so the search ends here.
                    break;
                }
            push();
        };
        tabs.push_back(tab);
    }

    void push() { m_view->setTabs(tabs, current); }

    // Does nothing, because the closes in these tests arrive through a tab's onClosed.
    void closeCurrentTab() override {}
    // Counted apart from closed, which shows whether the menu asks once for the whole list or
    // closes tab by tab.
    void clearAllTabs() override { ++clearAll; }

    std::vector<Tab> tabs;
    int current = 0;
    std::vector<int> changes;
    std::vector<std::pair<int, int>> reorders;
    std::vector<quint64> closed;
    int clearAll = 0;

private:
    TabView *m_view;
    quint64 m_nextKey = 0;
};

class TabViewGuiTest : public widgets_testing::WidgetsTest {
protected:
    TabViewGuiTest()
    {
        installTheme(getMiravoltThemData());
        // Makes the owner the PageNavigation for the window, which is how the view's close-all
        // menu item reaches clearAllTabs().
        meta::provide<PageNavigation>(&window, &owner);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        window.resize(1200, 300);
        window.show();
        processPendingEvents();
    }

    // The view goes first, while the owner its callbacks point to, the window and the clock are
    // all still there. Deleting it also takes it off the window's children, so it is not deleted
    // twice.
    ~TabViewGuiTest() override { delete view; }

    // Measures the tab's whole box in the strip, not just the header inside it.
    int width(int index) { return view->item(index)->width(); }

    QPoint centreOf(int index)
    {
        QWidget *header = view->header(index);
        return header->rect().center();
    }

    testing_support::FakeClock clock;
    QWidget window;
    TabView *view = new TabView(&window);
    // Must come after view: members are built in the order they are declared, and the owner's
    // constructor registers its callbacks on the view.
    TabOwner owner{view};
};

TEST_F(TabViewGuiTest, WidthsButtonsAndTheCloseAllMenu)
{
    owner.open(1);
    EXPECT_FALSE(view->closeAllButton()->isVisible());

    owner.open(4);
    // 1200 / 4 = 300, cut to the upper limit of 240; the home tab gets two thirds of that, 160.
    EXPECT_EQ(view->preferredTabWidth(), 240);
    EXPECT_EQ(width(0), 160);
    EXPECT_EQ(width(1), 240);
    EXPECT_EQ(width(3), 240);
    EXPECT_FALSE(view->forwardButton()->isVisible());
    EXPECT_TRUE(view->closeAllButton()->isVisible());
    EXPECT_EQ(view->closeAllButton()->toolTip(), "Close All Tabs");
    testing_support::saveScreenshot(&window, "tab_view_4_tabs");

    owner.open(20);
    // 1200 / 20 = 60, raised to the lower limit of 120, with 80 for the home tab. The tabs then
    // need 80 + 19 × 120 = 2360, far more than the window, so the scroll buttons appear.
    EXPECT_EQ(view->preferredTabWidth(), 120);
    EXPECT_EQ(width(0), 80);
    EXPECT_EQ(width(19), 120);
    EXPECT_TRUE(view->backwardButton()->isVisible());
    EXPECT_TRUE(view->forwardButton()->isVisible());
    testing_support::saveScreenshot(&window, "tab_view_20_tabs");

    const QList<QAction *> items = view->closeAllButton()->menu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "Close All Tabs");
    items[0]->trigger();
    EXPECT_EQ(owner.clearAll, 1);
    EXPECT_TRUE(owner.closed.empty());
}

TEST_F(TabViewGuiTest, DividersLeaveOutTheCurrentTabAndTheLast)
{
    owner.open(5);
    owner.current = 2;
    owner.push();
    std::vector<bool> dividers;
    for (int i = 0; i < 5; ++i)
        dividers.push_back(view->hasDivider(i));
    // Tab 1 has none either, because its divider would touch the current tab 2.
    EXPECT_EQ(dividers, (std::vector<bool>{true, false, false, true, false}));
    const QImage strip = view->strip()->grab().toImage();
    // Tab 0's divider: the last pixel column of its box, below the top margin.
    const QColor divider = strip.pixelColor(width(0) - 1, 20);
    // Five tabs in 1200 are 240 wide and the home tab 160, so the column read is 159.
    EXPECT_NE(divider, view->header(0)->fillColor());
}

TEST_F(TabViewGuiTest, ClosingHoldsEveryWidthFor400Milliseconds)
{
    window.resize(600, 300);
    processPendingEvents();
    owner.open(4); // 150 each, home 100
    ASSERT_EQ(width(2), 150);
    QTest::mouseClick(view->header(2)->closeButton(), Qt::LeftButton);
    ASSERT_EQ(owner.closed.size(), 1u);
    ASSERT_EQ(owner.tabs.size(), 3u);
    // Three tabs would now get 200 each, but the width from before the close is held, so the next
    // close button does not slide away from the pointer.
    EXPECT_EQ(view->closingWidth(), 150);
    clock.advance(200ms);
    // During the hold the home tab takes the full held width too, up from 100.
    EXPECT_EQ(width(0), 150);
    EXPECT_EQ(width(1), 150);

    // A second close restarts the hold.
    QTest::mouseClick(view->header(2), Qt::MiddleButton);
    ASSERT_EQ(owner.closed.size(), 2u);
    // This is 599 ms after the first close, so the hold would be over if the second close had not
    // restarted it.
    clock.advance(399ms);
    EXPECT_EQ(view->closingWidth(), 150);
    EXPECT_EQ(width(1), 150);
    clock.advance(1ms);
    EXPECT_EQ(view->closingWidth(), std::nullopt);
    // Gives the widths time to settle at their new size once the hold is over.
    clock.advance(150ms);
    EXPECT_EQ(width(0), 160); // two tabs: 300 clamped to 240
    EXPECT_EQ(width(1), 240);
}

TEST_F(TabViewGuiTest, ShortcutsWithTheFocusInside)
{
    owner.open(2);
    owner.current = 1;
    owner.push();
    // A widget gets the keyboard focus only in an active window, and the shortcuts need the focus
    // inside the view.
    QApplication::setActiveWindow(&window);
    auto *input = owner.tabs[1].body->findChild<QLineEdit *>("pageInput");
    input->setFocus();
    processPendingEvents();
    ASSERT_TRUE(input->hasFocus());

    // There is no third tab, so Ctrl+3 must change nothing, and neither must Ctrl+T.
    QTest::keyClick(input, Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(owner.changes.empty());
    QTest::keyClick(input, Qt::Key_1, Qt::ControlModifier);
    // Ctrl+9 goes to the last tab, here index 1, not to a ninth one.
    QTest::keyClick(input, Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(owner.changes, (std::vector<int>{0, 1}));

    QTest::keyClick(input, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(owner.closed.size(), 1u);
    EXPECT_EQ(owner.tabs.size(), 1u);
    // The close left Home alone and current at 0, so a second tab is added and made current for
    // the other closing shortcut.
    owner.add("Asset 2");
    owner.current = 1;
    owner.push();
    auto *second = owner.tabs[1].body->findChild<QLineEdit *>("pageInput");
    second->setFocus();
    processPendingEvents();
    QTest::keyClick(second, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(owner.closed.size(), 2u);
}

TEST_F(TabViewGuiTest, ScrollButtonsStepHoldAndStopAtTheEnd)
{
    owner.open(20);
    ItemScrollController *scroll = view->scrollController();
    QWidget *backward = view->backwardButton();
    QWidget *forward = view->forwardButton();
    ASSERT_TRUE(scroll->laidOut());
    // The whole length of the list is what shows plus what can be scrolled, so a step is the
    // average length of a tab.
    const qreal step = (scroll->visibleExtent() + scroll->maxExtent()) / 20;
    EXPECT_EQ(scroll->step(), step);
    EXPECT_EQ(backward->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(backward->property("iconColor").value<QColor>().rgba(), 0x80FFFFFFu);
    EXPECT_EQ(forward->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(forward, Qt::LeftButton);
    // One step takes 100 ms, after which the offset is exact.
    clock.advance(100ms);
    EXPECT_EQ(scroll->offset(), step);
    EXPECT_EQ(backward->cursor().shape(), Qt::PointingHandCursor);

    // Held: one step every 100 ms after the long press, until the end.
    QTest::mousePress(forward, Qt::LeftButton);
    clock.advance(500ms);
    EXPECT_TRUE(view->scrolling());
    clock.advance(100ms);
    EXPECT_GT(scroll->targetOffset(), step);
    // Far longer than the remaining steps need. The scrolling has to stop by itself at the end,
    // since the button is still held down.
    clock.advance(3s);
    EXPECT_TRUE(scroll->atEnd());
    EXPECT_FALSE(view->scrolling());
    EXPECT_EQ(forward->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(forward->property("iconColor").value<QColor>().rgba(), 0x80FFFFFFu);
    QTest::mouseRelease(forward, Qt::LeftButton);

    // A wheel turn jumps one step; a turn towards the user goes forward.
    QWidget *viewport = view->findChild<QScrollArea *>("tabList")->viewport();
    const qreal end = scroll->offset();
    // 120 is one notch of a standard wheel, and positive means away from the user.
    QWheelEvent up(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &up);
    // The clock has not moved since the event, so the offset jumps without an animation.
    EXPECT_EQ(scroll->offset(), std::max<qreal>(0, end - step));
    QWheelEvent down(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &down);
    EXPECT_EQ(scroll->offset(), end);
}

TEST_F(TabViewGuiTest, MakingAHiddenTabCurrentScrollsItIntoView)
{
    owner.open(20);
    ItemScrollController *scroll = view->scrollController();
    owner.current = 19;
    owner.push();
    processPendingEvents();
    clock.advance(100ms);
    // end = 20 steps − the visible extent: the whole length less what shows.
    EXPECT_EQ(scroll->offset(), scroll->maxExtent());
    owner.current = 2;
    owner.push();
    processPendingEvents();
    clock.advance(100ms);
    // Steps are counted by index, so tab 2 is reached at two average lengths, whatever the
    // narrower home tab measures.
    EXPECT_EQ(scroll->offset(), 2 * scroll->step());
}

TEST_F(TabViewGuiTest, DraggingReordersTabsButNeverTheHomeTab)
{
    owner.open(5); // 240 wide, home 160
    auto drag = [&](int index, int dx) {
        TabHeader *header = view->header(index);
        const QPoint start = header->rect().center();
        QTest::mousePress(header, Qt::LeftButton, {}, start);
        QTest::mouseMove(header, start + QPoint(dx / 2, 0));
        // Read between press and release, because both the flag and the cursor are back to normal
        // once the button is up.
        const bool dragging = view->dragging();
        // Taken from tab 1 whichever tab is dragged, so the first drag shows the open hand on a
        // header other than its own.
        const Qt::CursorShape cursor = view->header(1)->cursor().shape();
        QTest::mouseMove(header, start + QPoint(dx, 0));
        QTest::mouseRelease(header, Qt::LeftButton, {}, start + QPoint(dx, 0));
        return std::make_pair(dragging, cursor);
    };

    // Tab 3 onto tab 1: two tabs to the left.
    const auto [dragging, cursor] = drag(3, -480);
    EXPECT_TRUE(dragging);
    EXPECT_EQ(cursor, Qt::OpenHandCursor);
    EXPECT_FALSE(view->dragging());
    EXPECT_EQ(view->header(1)->cursor().shape(), Qt::PointingHandCursor);
    // Tab 1 past tab 2.
    drag(1, 260);
    // The pairs hold the old and the new index. 480 is two widths of 240, so 3 goes to 1; 260 is
    // just over one width, so 1 goes to 2.
    EXPECT_EQ(owner.reorders, (std::vector<std::pair<int, int>>{{3, 1}, {1, 2}}));
    EXPECT_TRUE(view->tabsChanged());
    EXPECT_TRUE(view->body()->tabsChanged());

    // The home tab does not move.
    drag(0, 300);
    EXPECT_EQ(owner.reorders.size(), 2u);

    // More tabs clear the flag, fewer set it.
    owner.add("Asset 5");
    owner.push();
    EXPECT_FALSE(view->tabsChanged());
    // The close runs the tab's onClosed, and the owner then pushes a list that is one shorter.
    view->close(5);
    EXPECT_TRUE(view->tabsChanged());
}

TEST_F(TabViewGuiTest, HeadersAndBodyFollowTheCurrentTab)
{
    owner.open(3);
    owner.current = 1;
    owner.push();
    TabHeader *selected = view->header(1);
    TabHeader *other = view->header(2);
    EXPECT_EQ(selected->fillColor().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(other->fillColor().rgba(), 0xFFF2F2F2u);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(other, &enter);
    EXPECT_EQ(other->fillColor().rgba(), 0xFFE5F3FFu);
    EXPECT_EQ(other->closeButton()->size(), QSize(32, 24));
    EXPECT_EQ(other->closeButton()->toolTip(), "Asset 2");
    EXPECT_EQ(other->text(), "Asset 2");

    // Colours as drawn: the current tab white under the 10 % grey, the others with the line.
    const QImage image = view->strip()->grab().toImage();
    // Four pixels from the top, clear of the header's text and icon.
    const QPoint selectedAt = selected->mapTo(view->strip(), QPoint(selected->width() / 2, 4));
    // White under 0x1A9E9E9E: 255 − 97 × 26 / 255.
    EXPECT_NEAR(image.pixelColor(selectedAt).red(), 245, 1);
    const QColor primary = MiravoltTheme::of(view).theme().colorScheme.primary;
    const QPoint lineAt = other->mapTo(view->strip(), QPoint(other->width() / 2, other->height() - 1));
    EXPECT_EQ(image.pixelColor(lineAt).rgb(), primary.rgb());
    // Three tabs take 160 + 2 × 240 = 640 of the 1200, so this point lies beyond the last tab.
    EXPECT_EQ(image.pixelColor(view->strip()->width() - 50, 39).rgb(), QColor(Qt::white).rgb());

    TabBody *body = view->body();
    EXPECT_EQ(body->currentWidget(), owner.tabs[1].body.data());
    EXPECT_FALSE(owner.tabs[0].body->isVisible());
    EXPECT_FALSE(owner.tabs[2].body->isVisible());
    // Near the left edge, so the press selects the tab and does not land on its close button.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(owner.changes, (std::vector<int>{2}));
    EXPECT_EQ(body->currentWidget(), owner.tabs[2].body.data());
    EXPECT_FALSE(owner.tabs[1].body->isVisible());
    testing_support::saveScreenshot(&window, "tab_view_body");
}

TEST_F(TabViewGuiTest, UnchangedTabsKeepTheirHeaders)
{
    owner.open(6);
    std::vector<TabHeader *> headers;
    // An icon's cache key changes when the icon is replaced or altered, so an equal key later
    // means that it was not made again.
    std::vector<qint64> closeIcons;
    for (int i = 0; i < 6; ++i) {
        headers.push_back(view->header(i));
        closeIcons.push_back(view->header(i)->closeButton()->icon().cacheKey());
    }
    auto selection = [&] {
        std::vector<bool> selected;
        for (int i = 0; i < 6; ++i)
            selected.push_back(view->header(i)->selected());
        return selected;
    };
    auto dividers = [&] {
        std::vector<bool> shown;
        for (int i = 0; i < 6; ++i)
            shown.push_back(view->hasDivider(i));
        return shown;
    };

    // Only the current tab moves: same header widgets, nothing drawn again, the new page shown.
    owner.current = 4;
    owner.push();
    owner.current = 1;
    owner.push();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(view->header(i), headers[std::size_t(i)]) << i;
        EXPECT_EQ(view->header(i)->closeButton()->icon().cacheKey(), closeIcons[std::size_t(i)]) << i;
    }
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false, false, false, false}));
    // With tab 1 current, tabs 0 and 1 have no divider, nor does the last, 5.
    EXPECT_EQ(dividers(), (std::vector<bool>{false, false, true, true, true, false}));
    EXPECT_EQ(view->body()->currentWidget(), owner.tabs[1].body.data());
    EXPECT_TRUE(owner.tabs[1].body->isVisible());
    EXPECT_FALSE(owner.tabs[4].body->isVisible());

    // The list changes: a tab retitled, one with another close glyph, one added. The others
    // keep their headers as they were drawn.
    owner.tabs[2].text = QStringLiteral("Renamed");
    owner.tabs[3].closeIcon = materialIcon(QStringLiteral("lock"));
    owner.add(QStringLiteral("Asset 6"));
    owner.current = 6;
    owner.push();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(view->header(i), headers[std::size_t(i)]) << i;
    // Tabs 2 and 3 are left out because they were changed: 2 has a new title and 3 a new close
    // glyph.
    for (int i : {0, 1, 4, 5})
        EXPECT_EQ(view->header(i)->closeButton()->icon().cacheKey(), closeIcons[std::size_t(i)]) << i;
    EXPECT_NE(view->header(3)->closeButton()->icon().cacheKey(), closeIcons[3]);
    EXPECT_EQ(view->header(2)->text(), "Renamed");
    EXPECT_EQ(view->header(2)->closeButton()->toolTip(), "Renamed");
    // The calls below go through this pointer, so a missing header has to end the test here.
    ASSERT_NE(view->header(6), nullptr);
    EXPECT_TRUE(view->header(6)->selected());
    EXPECT_FALSE(view->header(1)->selected());
    EXPECT_EQ(view->body()->currentWidget(), owner.tabs[6].body.data());
}

// Closing the current tab shows the tab its owner makes current and no other page on the way
// (the body took the closed page out first, which showed its neighbour for nothing).
TEST_F(TabViewGuiTest, ClosingTheCurrentTabShowsOnlyTheNextCurrentPage)
{
    owner.open(4);
    owner.current = 2;
    owner.push();
    // Counts how often a page is shown. It returns false, so the event still reaches the page.
    struct ShowCounter final : QObject {
        int shows = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            shows += event->type() == QEvent::Show;
            return false;
        }
    } neighbour, next;
    // Turns null if the page is deleted, so the checks at the end can tell a hidden page from one
    // that is gone.
    QPointer<QWidget> closing = owner.tabs[2].body;
    owner.tabs[3].body->installEventFilter(&neighbour);
    owner.tabs[1].body->installEventFilter(&next);
    // The owner moves current from 2 to 1 in onClosed, so tab 1 is the next page and tab 3 the
    // neighbour that must stay hidden.
    view->close(2);
    processPendingEvents();
    ASSERT_EQ(owner.tabs.size(), 3u);
    EXPECT_EQ(view->body()->currentWidget(), owner.tabs[1].body.data());
    EXPECT_TRUE(owner.tabs[1].body->isVisible());
    EXPECT_EQ(next.shows, 1);
    EXPECT_EQ(neighbour.shows, 0) << "the closed tab's neighbour was shown";
    ASSERT_TRUE(closing);
    EXPECT_FALSE(closing->isVisible());
    // The closed page still exists here, but the body no longer holds it.
    EXPECT_EQ(view->body()->indexOf(closing), -1);
}

} // namespace
