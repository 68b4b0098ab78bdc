// The hierarchy browser's widget and the picker dialog in a test window, over trees the store
// already holds, on the fake clock: the wide tree (a click opens after 200 ms, a double click
// toggles, the arrow turns, hover marks one row, a tooltip above the row), the narrow branch
// view with its "Go Back" row, the grey text of an empty tree, and the picker over the object
// selector (title, search box or none, Select and Clear, the view action). Screenshots of each.
#include "explorers/hierarchy_browser.h"
#include "explorers/hierarchy_store.h"
#include "explorers/show_hierarchy_browser.h"

#include "lists/filtered_search_text_input_view.h"
#include "lists/object_selector.h"
#include "meta/keys/object_key.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/text_button.h"

#include "hierarchy_browser_test_support.h"
#include "hierarchy_builders.h"

#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>

namespace hierarchy_browser_gui_tests {

using namespace std::chrono_literals;
using explorers::HierarchyBrowser;
using explorers::HierarchyBrowserOptions;
using hierarchy_browser_testing::BrowserRecorder;
using hierarchy_browser_testing::namedTree;
using hierarchy_browser_testing::places;
using hierarchy_browser_testing::plant;
using hierarchy_browser_testing::rowsText;
using hierarchy_testing::asset;
using hierarchy_testing::idKey;
using hierarchy_testing::node;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using namespace miravolt_api;

// Handling one batch of events can post more, such as layout and repaint requests, so four passes
// are made before a test looks at the widget. The fake clock is not moved here: a delay that runs
// on it stays pending until the test calls clock.advance, and the usual order is therefore advance
// first, settle after.
void settle()
{
    for (int i = 0; i < 4; ++i)
        testing_support::processPendingEvents();
}

// Each test files a tree in the store with cache, builds the browser over it, acts through real
// mouse events on the view and then reads the outcome from the browser's state and from the
// recorder, which lists what was opened as a page. The tree must be cached before the browser is
// shown.
class HierarchyBrowserGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The size is fixed so that row positions and screenshots do not depend on a platform
        // default. The layout is created with the window as parent, which installs it and hands
        // over ownership; show relies on it being there.
        window.resize(420, 520);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    // The tree is filed under the key of its own root, so a test has to pass that same root key as
    // hierarchyKey for the browser to find it.
    void cache(const record::Hierarchy &tree)
    {
        store().updateHierarchyByKey(record::HierarchyStoreKey::fromObjectKey(tree.root().objectkey()), tree);
    }
    HierarchyBrowser *show(HierarchyBrowserOptions options)
    {
        // The window is the parent and deletes the browser, so tests keep the returned pointer
        // without freeing it.
        auto *browser = new HierarchyBrowser(std::move(options), &window);
        window.layout()->addWidget(browser);
        window.show();
        // Row rectangles mean something only once the window is exposed and laid out, which is why
        // the wait comes before the pointer is returned. EXPECT is used because ASSERT cannot
        // appear in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
        return browser;
    }
    // Finds a row by its name among the rows now listed, so a node inside a closed branch counts
    // as missing. The first match wins when names repeat. The index holds only until the tree
    // opens, closes or moves, after which it must be looked up again.
    static int rowOf(HierarchyBrowser &browser, const std::string &name)
    {
        const auto &rows = browser.state()->rows();
        // A row's item may carry no header, so the header is tested before its name is read.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].item.header && rows[i].item.header->objectname() == name)
                return int(i);
        ADD_FAILURE() << "no row " << name << " in " << rowsText(*browser.state());
        return -1;
    }
    static void click(HierarchyBrowser &browser, const QPoint &at)
    {
        // Qt delivers an item view's mouse input to its viewport, and the row rectangles are used
        // in the viewport's coordinates, so the event goes there and not to the view itself.
        QTest::mouseClick(browser.view()->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    static void clickRow(HierarchyBrowser &browser, const std::string &name)
    {
        // The point lies 30 pixels in from the right edge at mid height, clear of the expand
        // arrow, which in the wide tree sits at the row's indent. A click on the arrow would turn
        // the branch instead of focusing the row.
        const QRect rect = browser.rowRect(rowOf(browser, name));
        click(browser, QPoint(rect.right() - 30, rect.center().y()));
    }
    explorers::HierarchyStore &store() { return hierarchies.store(); }

    // Members are destroyed in reverse order: the window goes first and takes its browser along
    // while the dependencies, the recorder, the store and the clock still exist. The dependencies
    // are made from the recorder, so they have to stay below it.
    testing_support::FakeClock clock;
    explorers::ScopedHierarchyStore hierarchies;
    BrowserRecorder recorder;
    explorers::ScopedHierarchyBrowserDependencies dependencies{recorder.dependencies()};
    QWidget window;
};

TEST_F(HierarchyBrowserGuiTest, TheWideTreeOpensOnAClickTogglesOnADoubleClickAndTurnsItsArrow)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    // Asset 3 is Inlet Pump 1. Selecting it opens each node on the way down from the root and
    // leaves Depot, which lies off that path, closed.
    HierarchyBrowser *browser = show({.selectedItem = idKey(ObjectType_Asset, 3),
                                      .hierarchyKey = idKey(ObjectType_Asset, 0),
                                      .isWide = true});
    // In this text a plus follows an open node and a star the focused one, so the single line
    // checks order, open branches and focus together.
    EXPECT_EQ(rowsText(*browser->state()),
              "<Register+,<Depot,<Harbourside Water Treatment Plant+,<Pump Station North+,Inlet Pump 1*,Inlet Pump 2,"
              "Outlet Valve A,Trunk Main 300mm");
    EXPECT_FALSE(browser->emptyTreeLabel()->isVisible());
    // Rows indent by depth.
    EXPECT_LT(browser->expanderRect(rowOf(*browser, "Depot")).left(),
              browser->expanderRect(rowOf(*browser, "Inlet Pump 1")).left());
    testing_support::saveScreenshot(&window, "hierarchy_browser_wide");

    // One click: focused now, opened once its 200 ms have passed.
    clickRow(*browser, "Inlet Pump 2");
    EXPECT_NE(rowsText(*browser->state()).find("Inlet Pump 2*"), std::string::npos);
    // The focus has already moved while the recorder is still empty: the page waits for the delay,
    // because a second click could yet turn this into a double click.
    EXPECT_TRUE(recorder.take().empty());
    clock.advance(200ms);
    settle();
    // An entry holds the kind of opening, the node's name and the storage key of its record.
    // Taking the entries also empties the recorder, so the later empty checks cover only what
    // happened since.
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"object Inlet Pump 2 " +
                                                         meta::RecordKey(meta::RecordType::Object,
                                                                         idKey(ObjectType_Asset, 4), std::nullopt,
                                                                         std::nullopt, "")
                                                             .storageKey()});

    // Two clicks within 200 ms: the node opens (as a tree node) and nothing opens as a page.
    clickRow(*browser, "Depot");
    // With the first click at 0 ms and the second at 100 ms, the next advance ends at 400 ms. That
    // is past 200 ms and 300 ms, when either click would have opened a page on its own, so an
    // empty recorder shows that both were dropped.
    clock.advance(100ms);
    clickRow(*browser, "Depot");
    clock.advance(300ms);
    settle();
    EXPECT_NE(rowsText(*browser->state()).find("Depot+*,Workshop"), std::string::npos) << rowsText(*browser->state());
    EXPECT_TRUE(recorder.take().empty());

    // A click on the arrow closes the branch at once and the arrow turns over 300 ms.
    const int station = rowOf(*browser, "Pump Station North");
    click(*browser, browser->expanderRect(station).center());
    EXPECT_EQ(rowsText(*browser->state()).find("Inlet Pump 1"), std::string::npos) << "the branch closed";
    // The row is copied after the click, so it already describes the closed branch, and it stays
    // valid while the view settles. The index is looked up afresh because the rows have changed
    // since the first lookup.
    const explorers::HierarchyBrowserRow stationRow = browser->state()->rows()[std::size_t(rowOf(*browser, "Pump Station North"))];
    EXPECT_TRUE(browser->state()->expanderTurning(stationRow.item.key()));
    // At the start of the turn the arrow still points down although the branch is closed already;
    // the angle then runs to 0.
    EXPECT_NEAR(browser->state()->expanderAngle(stationRow), explorers::arrowDown, 0.01);
    clock.advance(150ms);
    settle();
    // Half of the 300 ms gives half of the angle. The tolerance is wider than at the start because
    // this value is computed in mid-turn.
    EXPECT_NEAR(browser->state()->expanderAngle(stationRow), explorers::arrowDown / 2, 0.05);
    clock.advance(150ms);
    settle();
    EXPECT_FALSE(browser->state()->expanderTurning(stationRow.item.key()));
    // Once the turn has ended the angle is exactly 0, not merely near it, so no tolerance is
    // needed.
    EXPECT_EQ(browser->state()->expanderAngle(stationRow), 0.0);
    EXPECT_TRUE(recorder.take().empty()) << "the arrow opens no page";
    testing_support::saveScreenshot(&window, "hierarchy_browser_wide_after_clicks");
}

TEST_F(HierarchyBrowserGuiTest, HoverMarksOneRowAndATooltipShowsAboveIt)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    HierarchyBrowser *browser = show({.selectedItem = idKey(ObjectType_Asset, 3),
                                      .hierarchyKey = idKey(ObjectType_Asset, 0),
                                      .isWide = true});
    const QRect pump = browser->rowRect(rowOf(*browser, "Inlet Pump 1"));
    QTest::mouseMove(browser->view()->viewport(), QPoint(pump.right() - 40, pump.center().y()));
    settle();
    // Counting over all rows proves that no second row is marked, which a look at the pump's row
    // alone would not show.
    int hovered = 0;
    for (const explorers::HierarchyBrowserRow &row : browser->state()->rows())
        hovered += row.hovered ? 1 : 0;
    EXPECT_EQ(hovered, 1);
    EXPECT_TRUE(browser->state()->rows()[std::size_t(rowOf(*browser, "Inlet Pump 1"))].hovered);

    const QPoint at(pump.right() - 40, pump.center().y());
    // The help event is sent by hand, so the test does not wait for Qt's own tooltip delay. It
    // carries the local point, which decides the row, and the global point, which Qt uses for
    // screen placement.
    QHelpEvent help(QEvent::ToolTip, at, browser->view()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(browser->view()->viewport(), &help);
    settle();
    EXPECT_TRUE(QToolTip::isVisible());
    // The id line keeps a space before the line break, and the asset's code follows on the second
    // line.
    EXPECT_EQ(QToolTip::text(), "Asset ID : 3 \nWTP-01-PS-N-P1");
    // Qt has one tooltip for the whole application, so it is dismissed before the mouse moves on
    // and the next screenshot is taken.
    QToolTip::hideText();
    const QRect depot = browser->rowRect(rowOf(*browser, "Depot"));
    QTest::mouseMove(browser->view()->viewport(), QPoint(depot.right() - 40, depot.center().y()));
    settle();
    EXPECT_TRUE(browser->state()->rows()[std::size_t(rowOf(*browser, "Depot"))].hovered);
    EXPECT_FALSE(browser->state()->rows()[std::size_t(rowOf(*browser, "Inlet Pump 1"))].hovered);
    testing_support::saveScreenshot(&window, "hierarchy_browser_hover");

    // Moving onto the arrow marks the arrow too; leaving clears both.
    const QRect arrow = browser->expanderRect(rowOf(*browser, "Pump Station North"));
    QTest::mouseMove(browser->view()->viewport(), arrow.center());
    settle();
    EXPECT_TRUE(browser->state()->arrowHovered(browser->state()->rows()[std::size_t(rowOf(*browser, "Pump Station North"))]));
    QEvent leave(QEvent::Leave);
    // The leave event is delivered directly and handled before sendEvent returns, so the check
    // below needs no settling.
    QCoreApplication::sendEvent(browser->view()->viewport(), &leave);
    EXPECT_FALSE(browser->state()->hoveredItemKey());
}

TEST_F(HierarchyBrowserGuiTest, TheNarrowBranchViewGoesDownOnATapAndBackOnGoBack)
{
    // The recorder supplies the browser's dependencies, so workstation mode is turned off before
    // the browser is built.
    recorder.workstation = false;
    cache(namedTree(places(), ObjectType_Location, true, "Harbourside Council"));
    HierarchyBrowser *browser =
        show({.selectedItem = idKey(ObjectType_Location, 1), .hierarchyKey = idKey(ObjectType_Location, 0)});
    // Below Go Back come the focused place and its direct children only, not the whole tree.
    EXPECT_EQ(rowsText(*browser->state()), "<Go Back+,Harbourside*,Foundry Lane,Quay Road");
    EXPECT_EQ(browser->view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    testing_support::saveScreenshot(&window, "hierarchy_browser_narrow");

    clickRow(*browser, "Quay Road");
    // The tapped place takes the focus and shows its own child, its parent stays above it, and its
    // sibling Foundry Lane is gone.
    EXPECT_EQ(rowsText(*browser->state()), "<Go Back+,<Harbourside,Quay Road*,12 Quay Road");
    EXPECT_TRUE(recorder.take().empty()) << "a narrow tap only moves through the tree";
    testing_support::saveScreenshot(&window, "hierarchy_browser_narrow_branch");

    // Go Back is the first row of the text checked above, so it is reached by index.
    const QRect back = browser->rowRect(0);
    click(*browser, back.center());
    // One tap leads from Quay Road past Harbourside to the root, not one level up. With the root
    // focused neither the root nor a Go Back row is listed.
    EXPECT_EQ(rowsText(*browser->state()), "Harbourside") << "the root has the focus: its children";
}

TEST_F(HierarchyBrowserGuiTest, AnEmptyTreeShowsTheGreyText)
{
    // The tree has a named root but no nodes; the root alone does not count as something to show.
    cache(namedTree({}, ObjectType_Location, true, "Places"));
    HierarchyBrowser *browser = show({.hierarchyKey = idKey(ObjectType_Location, 0), .isWide = true});
    EXPECT_TRUE(browser->emptyTreeLabel()->isVisible());
    EXPECT_EQ(browser->emptyTreeLabel()->text(), explorers::noFacilitiesText());
    testing_support::saveScreenshot(&window, "hierarchy_browser_empty");
}

// The same store, clock and recorder serve the picker, but the browser is created inside the
// dialog by showHierarchyBrowser. The base SetUp is not called, so the window has no layout and
// show, which needs one, cannot be used in these tests.
class HierarchyPickerGuiTest : public HierarchyBrowserGuiTest {
protected:
    void SetUp() override
    {
        window.resize(1000, 800);
        window.show();
        // A fatal failure in SetUp keeps the test body from running against a window that never
        // appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The dialog is looked up on each call, so the result follows whichever picker is open now and
    // is null when there is none. The cast is needed because the window is const inside a const
    // method.
    lists::ObjectSelectorContent *content() const
    {
        lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(const_cast<QWidget *>(&window));
        return dialog ? dialog->content() : nullptr;
    }
    // The search goes through all descendants of the dialog's content, and null means no dialog or
    // no browser in it. Tests assert on it before the first use.
    HierarchyBrowser *pickerBrowser() const { return content() ? content()->findChild<HierarchyBrowser *>() : nullptr; }
};

TEST_F(HierarchyPickerGuiTest, AnAssetPickerHasNoSearchBoxSelectsATappedNodeAndOffersTheViewAction)
{
    cache(namedTree(plant(), ObjectType_Asset, true, "Register"));
    // The picker is a task that stays unfinished while the dialog is open; its result may be read
    // only after a button has ended it. No title is passed here.
    auto result = testing_support::startTask(explorers::showHierarchyBrowser(
        &window, idKey(ObjectType_Asset, 0), idKey(ObjectType_Asset, 3), std::nullopt, {.showViewAction = true}));
    settle();
    ASSERT_TRUE(content());
    ASSERT_TRUE(pickerBrowser());
    EXPECT_FALSE(content()->findChild<lists::FilteredSearchTextInputView *>()) << "assets have no search box";
    EXPECT_TRUE(pickerBrowser()->state()->inDialog());
    EXPECT_EQ(rowsText(*pickerBrowser()->state()),
              "<Register+,<Depot,<Harbourside Water Treatment Plant+,<Pump Station North+,Inlet Pump 1*,Inlet Pump 2,"
              "Outlet Valve A,Trunk Main 300mm")
        << "only the path to the selected node is open";
    std::vector<QString> captions;
    for (widgets::TextButton *button : content()->buttons())
        captions.push_back(button->text());
    // The view action sits between Cancel and Select. The whole list is compared, so an extra
    // button or another order fails as well.
    EXPECT_EQ(captions, (std::vector<QString>{"Cancel", "View Asset", "Select"}));
    testing_support::saveScreenshot(&window, "hierarchy_picker_assets");

    clickRow(*pickerBrowser(), "Outlet Valve A");
    // 300 ms is longer than the 200 ms after which the browser outside a picker would open a page,
    // so the empty recorder is not just a matter of timing.
    clock.advance(300ms);
    settle();
    EXPECT_TRUE(recorder.take().empty()) << "a picker's tap opens nothing";
    ASSERT_TRUE(content()->button("Select"));
    EXPECT_FALSE(content()->button("Select")->isDisabled());
    QTest::mouseClick(content()->button("Select"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(result.isDone());
    // The pointer is null when the result holds no selection, hence the assertion before its
    // fields are read.
    const auto *made = lists::selectionMade(result.value());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->action, "Select");
    EXPECT_EQ(made->value.objectname(), "Outlet Valve A");
    EXPECT_EQ(made->value.objectkey().int32value(), 5);
}

TEST_F(HierarchyPickerGuiTest, ALocationPickerSearchesAndTheRootReadsClear)
{
    cache(namedTree(places(), ObjectType_Location, true, "Places"));
    {
        // The inner block ends the first task's lifetime before a second picker is started over
        // the same window.
        auto result = testing_support::startTask(explorers::showHierarchyBrowser(
            &window, idKey(ObjectType_Location, 0), idKey(ObjectType_Location, 2), QStringLiteral("Location")));
        settle();
        ASSERT_TRUE(content());
        EXPECT_TRUE(content()->findChild<lists::FilteredSearchTextInputView *>()) << "locations have a search box";
        testing_support::saveScreenshot(&window, "hierarchy_picker_locations");

        // The root reads Clear, disabled by the default select test; a node selects.
        clickRow(*pickerBrowser(), "Places");
        ASSERT_TRUE(content()->button("Clear"));
        EXPECT_TRUE(content()->button("Clear")->isDisabled());
        // Moving from the root to a node swaps the button's caption from Clear to Select, so the
        // button has to be fetched again under its new name.
        clickRow(*pickerBrowser(), "Foundry Lane");
        ASSERT_TRUE(content()->button("Select"));
        QTest::mouseClick(content()->button("Select"), Qt::LeftButton);
        settle();
        ASSERT_TRUE(result.isDone());
        const auto *made = lists::selectionMade(result.value());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->value.objectname(), "Foundry Lane");
    }
    // A caller's test that allows Clear: the root answers Clear.
    explorers::ShowHierarchyBrowserOptions options;
    // For the root, Clear passes at the first operand whatever the header is. Any other action
    // still goes through the default test, so Select keeps its usual rule.
    options.actionIsEnabled = [](const ObjectHeader &header, const QString &action) {
        return action == "Clear" || explorers::defaultSelectEnabled(header);
    };
    auto result = testing_support::startTask(explorers::showHierarchyBrowser(
        &window, idKey(ObjectType_Location, 0), idKey(ObjectType_Location, 2), QStringLiteral("Location"), options));
    settle();
    clickRow(*pickerBrowser(), "Places");
    ASSERT_TRUE(content()->button("Clear"));
    QTest::mouseClick(content()->button("Clear"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(result.isDone());
    const auto *made = lists::selectionMade(result.value());
    ASSERT_TRUE(made);
    // Clear ends the picker as a made selection too. A caller tells it from Select by the action,
    // while the value still carries a header of the tree's type.
    EXPECT_EQ(made->action, "Clear");
    EXPECT_EQ(made->value.objectkey().objecttype(), ObjectType_Location);
}

} // namespace hierarchy_browser_gui_tests
