// The desktop tabs and the routes: adding, focusing, retitling and closing tabs, the full
// strip, the tab guard, the presentation modes, and the requests of the object, map view,
// filter builder, text and command routes.
#include "shell/models/routes.h"
#include "form/record_will_pop.h"
#include "meta/keys/record_key.h"
#include "meta/records/change.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"
#include "record/current_object.h"
#include "record/object_state.h"
#include "support/fake_record_controller.h"
#include "wire/json_text.h"

#include "guarded_record_page.h"
#include "recording_presenter.h"

#include "meta/keys/object_key.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "shell/models/notification_store.h"
#include "shell/views/device_scaffold.h"
#include "shell/views/display_text.h"
#include "shell/views/select_environment_page.h"
#include "shell/views/workstation_tabs.h"
#include "widgets/tabs/tab_view.h"
#include "shell/start_up.h"
#include "api/signin/session_store.h"
#include "support/fake_preference_store.h"
#include "support/fake_clock.h"
#include "widgets/observable_values.h"
#include "widgets/widget_hooks.h"
#include "wire/forms/text_form.h"
#include "run_task.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;

namespace {

// The `homePage` property is all that sets this widget apart from a plain QWidget. The controller
// goes by the page and not by the title it is given: added as "/" the page opens a tab titled
// "Home", and added as "Search" it focuses that first tab again.
QWidget *homePage()
{
    auto *page = new QWidget;
    page->setProperty("homePage", true);
    return page;
}

// A page that handles its own close and may hold edits.
class EditingPage final : public QWidget, public TabClosedPage {
public:
    // `unsaved` fixes both answers for the page's whole life: true makes hasUnsavedChanges() true
    // and leaveByOwnRules() false, so asking again gets the same refusal.
    explicit EditingPage(bool unsaved) : m_unsaved(unsaved) {}
    // Counts the request and does nothing else, so a tab whose close ends up here stays open.
    // Tests read the count to tell this path from leaveByOwnRules().
    void invertTabClosed() override { ++closeRequests; }
    bool hasUnsavedChanges() const override { return m_unsaved; }
    // Its rules let it go when it holds no edits.
    QCoro::Task<bool> leaveByOwnRules() override
    {
        // Counted before the answer, so a refusal counts as well as a consent.
        ++leaveRequests;
        co_return !m_unsaved;
    }
    int closeRequests = 0;
    int leaveRequests = 0;

private:
    bool m_unsaved;
};

// A page whose closing takes it apart: it hands out its parts one at a time, and notes in
// `ends`, as each goes, how many it had handed out by then.
class PartedPage final : public QWidget, public TabClosedPage {
public:
    // `ends` belongs to the test and must outlive the parts, which write to it as they are
    // destroyed.
    explicit PartedPage(std::vector<int> *ends)
    {
        for (int i = 0; i < 3; ++i) {
            QWidget *part = parts.emplace_back(new QWidget(this));
            // Reads `handedOut` when the part dies, not when it is connected. A part destroyed
            // before the next one is asked for notes 1, then 2, then 3; had the three been taken
            // first and destroyed afterwards, the list would read 3, 3, 3.
            QObject::connect(part, &QObject::destroyed, [this, ends] { ends->push_back(handedOut); });
        }
    }
    void invertTabClosed() override {}
    bool hasUnsavedChanges() const override { return false; }
    QCoro::Task<bool> leaveByOwnRules() override { co_return true; }
    QWidget *nextPartToTakeApart() override
    {
        // The index is used before it is raised: the first call returns parts[0] and leaves
        // `handedOut` at 1. After the third call it stays at 3, and the null returned from then on
        // says that nothing is left to take apart.
        return handedOut < int(parts.size()) ? parts[std::size_t(handedOut++)].data() : nullptr;
    }
    // QPointers, as the parts are destroyed by the caller while this list still names them; an
    // entry turns null instead of dangling.
    std::vector<QPointer<QWidget>> parts;
    int handedOut = 0;
};

miravolt_api::ObjectKey asset(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
}

// In strip order, so one comparison checks which tabs are open, how many there are and where each
// stands.
QStringList titles(const PageNavigationController &tabs)
{
    QStringList result;
    for (const Tab &tab : tabs.openTabs())
        result << tab.title;
    return result;
}

// A controller whose header fetch answers "Header <id>" unless told to fail.
struct Tabs {
    // The home tab is opened here, so a test's own tabs start at index 1. It has no object key and
    // fetches nothing, which leaves `fetches` at 0 for the test to count from.
    Tabs()
        : controller(nullptr, [this](QString title, miravolt_api::ObjectKey key) -> QCoro::Task<TitleIconData> {
              // Counted before the wait at the gate, so a fetch still held there is already in the
              // count.
              ++fetches;
              if (gate)
                  co_await *gate;
              // Looked at after the gate, so what counts for a held fetch is the flag's value when
              // it is let go. A failed fetch hands back the caller's title rather than an error.
              if (failFetch)
                  co_return TitleIconData{title, std::nullopt};
              co_return TitleIconData{QStringLiteral("Header %1").arg(key.int32value()), std::nullopt};
          })
    {
        runTask(controller.addTab(homePage(), QStringLiteral("/")));
    }
    // Opens a tab without an object key, so no header is fetched and the call is over once
    // runTask() returns. An empty `label` leaves the title to stand for it, and without `page` a
    // plain widget is used, which has no say in its own closing.
    void add(const QString &title, const QString &label = {}, QWidget *page = nullptr)
    {
        TabOptions options;
        options.semanticLabel = label;
        runTask(controller.addTab(page ? page : new QWidget, title, options));
    }
    int fetches = 0;
    bool failFetch = false;
    // Empty means that fetches answer at once. A test that sets it must complete it for the held
    // tab to open.
    std::optional<meta::Completion<>> gate;
    // Last on purpose: its fetch callback reads the members above through `this`, so they are
    // built before the controller and destroyed after it.
    PageNavigationController controller;
};

} // namespace

TEST(PageNavigationControllerTest, AddingFocusesAMatchingTabOrAppendsOne)
{
    Tabs t;
    ASSERT_EQ(t.controller.openTabs().size(), 1u);
    const Tab &home = t.controller.openTabs()[0];
    // The constructor passed "/" as the title, so the name comes from the page being the home
    // page.
    EXPECT_EQ(home.title, QStringLiteral("Home"));
    EXPECT_EQ(home.semanticLabel, QStringLiteral("Home"));
    EXPECT_EQ(home.closeGlyph, homeTabCloseGlyph);

    t.add(QStringLiteral("List"));
    t.add(QStringLiteral("Other list"));
    EXPECT_EQ(t.controller.openTabs()[1].closeGlyph, tabCloseGlyph);
    EXPECT_EQ(titles(t.controller), (QStringList{"Home", "List", "Other list"})) << "empty labels: two tabs";
    // The strip is Home, List, Other list. A second "List" opens nothing and brings index 1 to the
    // front.
    t.add(QStringLiteral("List"));
    EXPECT_EQ(t.controller.openTabs().size(), 3u);
    EXPECT_EQ(t.controller.focusedIndex(), 1) << "the same title focuses the first";
    // The title matches no tab, but "Other list" was opened without a label and so carries its
    // title as one. The label alone finds it at index 2.
    t.add(QStringLiteral("Anything"), QStringLiteral("Other list"));
    EXPECT_EQ(t.controller.focusedIndex(), 2) << "a label equal to a tab's label";
    runTask(t.controller.addTab(homePage(), QStringLiteral("Search")));
    EXPECT_EQ(t.controller.focusedIndex(), 0) << "the home page always focuses the first tab";
    EXPECT_EQ(t.controller.openTabs().size(), 3u);
    // None of these tabs had an object key, the one thing that asks for a header.
    EXPECT_EQ(t.fetches, 0);
}

TEST(PageNavigationControllerTest, ObjectTabsTakeTheHeaderNameAndWaitWithoutBlockingOtherChanges)
{
    Tabs t;
    TabOptions object;
    object.objectKey = asset(7);
    object.semanticLabel = QStringLiteral("asset 7");
    runTask(t.controller.addTab(new QWidget, QStringLiteral("View"), object));
    EXPECT_EQ(t.controller.openTabs().back().title, QStringLiteral("Header 7"));
    // The fake fetch returns no icon, so the icon found here must come from the key's object type.
    EXPECT_TRUE(t.controller.openTabs().back().icon) << "the object type's icon";

    // No header: the caller's title. Id 0: nothing fetched.
    t.failFetch = true;
    object.objectKey = asset(8);
    object.semanticLabel = QStringLiteral("asset 8");
    runTask(t.controller.addTab(new QWidget, QStringLiteral("View"), object));
    EXPECT_EQ(t.controller.openTabs().back().title, QStringLiteral("View"));
    object.objectKey = asset(0);
    object.semanticLabel = QStringLiteral("asset 0");
    runTask(t.controller.addTab(new QWidget, QStringLiteral("Editor"), object));
    // Assets 7 and 8 make two fetches, the failed one included. Asset 0 adds none and keeps the
    // title "Editor".
    EXPECT_EQ(t.fetches, 2);

    // While the header is fetched another tab closes; the new tab comes after and is focused.
    t.failFetch = false;
    t.gate.emplace();
    object.objectKey = asset(9);
    object.semanticLabel = QStringLiteral("asset 9");
    bool done = false;
    // Kept in a named variable because the coroutine reaches its captures through the lambda
    // object. A lambda written straight into the runDetached() call would be gone by the time the
    // gate lets the coroutine go on.
    const auto pending = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> adding = t.controller.addTab(new QWidget, QStringLiteral("View"), object);
        co_await std::move(adding);
        done = true;
    };
    runDetached(pending());
    // The strip is Home, Header 7, View, Editor, so this closes Header 7 while asset 9 waits. Had
    // the new tab's place been fixed before the fetch, it would now be one too far.
    t.controller.handleCloseTab(t.controller.openTabs()[1].key);
    EXPECT_FALSE(done);
    t.gate->complete();
    // The waiting coroutine may go on through posted events, so they are run before `done` is
    // read.
    processPendingEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(titles(t.controller), (QStringList{"Home", "View", "Editor", "Header 9"}));
    EXPECT_EQ(t.controller.focusedIndex(), 3);
}

TEST(PageNavigationControllerTest, ClosingSwappingRetitlingAndRemoving)
{
    Tabs t;
    // Holds edits, so it refuses at both doors: its close request is merely counted, and its own
    // rules say no to "Close All Tabs" at the end.
    auto *editing = new EditingPage(true);
    t.add(QStringLiteral("A"));
    t.add(QStringLiteral("B"), {}, editing);
    t.add(QStringLiteral("C"));
    t.add(QStringLiteral("D"));
    PageNavigationController &c = t.controller;

    // The home tab's close changes nothing but notifies.
    int notified = 0;
    QObject::connect(&c, &PageNavigationController::changed, [&] { ++notified; });
    c.handleCloseTab(c.openTabs()[0].key);
    EXPECT_EQ(c.openTabs().size(), 5u);
    EXPECT_EQ(notified, 1);

    // A page that handles its close is focused and asked, not removed.
    c.changeFocusToIndex(4);
    c.handleCloseTab(c.openTabs()[2].key);
    EXPECT_EQ(editing->closeRequests, 1);
    EXPECT_EQ(c.focusedIndex(), 2);
    EXPECT_EQ(c.openTabs().size(), 5u);

    // Any other page goes; the focus moves back one wherever the tab stood.
    c.changeFocusToIndex(2);
    c.handleCloseTab(c.openTabs()[4].key);
    EXPECT_EQ(titles(c), (QStringList{"Home", "A", "B", "C"}));
    EXPECT_EQ(c.focusedIndex(), 1);

    struct Swap {
        int a, b;
        bool swaps;
    };
    // With Home, A, B, C the valid indexes are 0 to 3. The first two pairs touch the home tab, the
    // next two reach outside the strip at -1 and 4, and 1 with 3 exchanges A and C.
    for (const Swap &s : {Swap{0, 3, false}, Swap{2, 0, false}, Swap{-1, 2, false}, Swap{1, 4, false}, Swap{1, 3, true}}) {
        const QStringList before = titles(c);
        c.swapElements(s.a, s.b);
        EXPECT_EQ(titles(c) != before, s.swaps) << s.a << "," << s.b;
    }
    EXPECT_EQ(titles(c), (QStringList{"Home", "C", "B", "A"}));
    // The focus was on A at index 1 and goes with it to index 3: a swap moves the focused tab, not
    // the user.
    EXPECT_EQ(c.focusedIndex(), 3);

    const QPointer<QWidget> page = c.openTabs()[3].body;
    const quint64 oldKey = c.openTabs()[3].key;
    c.updateCurrentTabTitle(QStringLiteral("A2"), QStringLiteral("  "));
    EXPECT_EQ(c.openTabs()[3].title, QStringLiteral("A2"));
    EXPECT_EQ(c.openTabs()[3].semanticLabel, QStringLiteral("A")) << "a blank label keeps the old one";
    EXPECT_EQ(c.openTabs()[3].body, page);
    // A new title gives the tab a new key while its page stays the same widget. A key held from
    // before the change no longer names the tab and has to be read again.
    EXPECT_NE(c.openTabs()[3].key, oldKey);

    // A2 at index 3 is a plain page and closes, leaving Home, C, B with the focus one back, on B.
    c.closeCurrentTab();
    EXPECT_EQ(c.focusedIndex(), 2);
    c.changeFocusToIndex(0);
    c.closeCurrentTab();
    EXPECT_EQ(c.openTabs().size(), 3u) << "the home tab never closes";

    t.add(QStringLiteral("C"), QStringLiteral("dup"));
    t.add(QStringLiteral("E"));
    c.changeFocusToIndex(1);
    // The argument is a text and not an ObjectKey. No tab titled "C" is left afterwards, and the
    // focus goes from index 1 to the last of the three that remain.
    c.removeByObjectKey(QStringLiteral("C"));
    EXPECT_EQ(titles(c), (QStringList{"Home", "B", "E"}));
    EXPECT_EQ(c.focusedIndex(), 2) << "the last tab is focused";
    EXPECT_TRUE(c.isAvailableByObjectKey(QStringLiteral("E")));
    // "Close All Tabs" asks the page with rules of its own: with its edits it stays.
    c.clearAllTabs();
    processPendingEvents();
    // E is a plain page and closes. B is asked through leaveByOwnRules(), answers false and stays
    // beside Home.
    EXPECT_EQ(titles(c), (QStringList{"Home", "B"}));
    EXPECT_EQ(editing->leaveRequests, 1);
}

TEST(PageNavigationControllerTest, AClosedPageGoesAPartATurnAndThenItself)
{
    Tabs t;
    std::vector<int> ends;
    auto *page = new PartedPage(&ends);
    // The test deletes nothing itself; this pointer turning null is how it learns that the page
    // has gone.
    const QPointer<QWidget> closed(page);
    t.add(QStringLiteral("A"), {}, page);
    t.controller.removeByObjectKey(QStringLiteral("A"));
    EXPECT_EQ(titles(t.controller), (QStringList{"Home"}));
    // Reading through `page` is still allowed here: the tab has left the strip, but the page lives
    // on until later turns take it apart.
    EXPECT_EQ(page->handedOut, 0) << "nothing goes in the turn that closes the tab";
    std::vector<int> endsWhilePageLived;
    // Copies the list at the moment the page goes. A part that outlived this point would be
    // missing from the copy, so three entries prove that the parts went first.
    QObject::connect(page, &QObject::destroyed, [&] { endsWhilePageLived = ends; });
    testing_support::waitFor([&] { return !closed; });
    // Each part went before the next was handed out, and the page after the last.
    EXPECT_EQ(endsWhilePageLived, (std::vector<int>{1, 2, 3}));
}

TEST(PageNavigationControllerTest, EveryClosePathAsksTheLeaveGuardOfARecordPage)
{
    Tabs t;
    PageNavigationController &c = t.controller;
    shell_testing::GuardedPage edited(false);
    shell_testing::GuardedPage gone(true);
    t.add(QStringLiteral("A"));
    // Guarded pages stand between plain ones, so the strip shows which tabs a refusal holds back
    // and which it does not.
    t.add(QStringLiteral("Edited"), {}, edited.page);
    t.add(QStringLiteral("B"));
    t.add(QStringLiteral("Gone"), {}, gone.page);

    // The tab's close button: the tab comes to the front and its guard asks; dismissing the
    // question keeps the tab.
    c.changeFocusToIndex(1);
    c.handleCloseTab(c.openTabs()[2].key);
    // The guard's question and its answer take later turns, so events are run before the count and
    // the strip are read.
    processPendingEvents();
    EXPECT_EQ(edited.asked, 1);
    EXPECT_EQ(c.focusedIndex(), 2);
    EXPECT_EQ(titles(c), (QStringList{"Home", "A", "Edited", "B", "Gone"}));
    // The close navigation closes the current tab through the same guard.
    c.closeCurrentTab();
    processPendingEvents();
    EXPECT_EQ(edited.asked, 2);
    EXPECT_EQ(c.openTabs().size(), 5u);

    // A guard whose controller is gone lets its tab go.
    c.handleCloseTab(c.openTabs()[4].key);
    processPendingEvents();
    EXPECT_EQ(titles(c), (QStringList{"Home", "A", "Edited", "B"}));

    // "Close All Tabs" closes the unguarded tabs and stops at the question of the guarded one.
    c.clearAllTabs();
    processPendingEvents();
    EXPECT_EQ(edited.asked, 3);
    EXPECT_EQ(titles(c), (QStringList{"Home", "Edited"}));
    // With A and B gone, Edited has moved from index 2 to 1 and stands in front with its question.
    EXPECT_EQ(c.focusedIndex(), 1);
}

TEST(PageNavigationControllerTest, ThePagesWithRulesOfTheirOwnAreAskedWhenTheWindowCloses)
{
    Tabs t;
    auto *kept = new EditingPage(true);
    auto *clean = new EditingPage(false);
    t.add(QStringLiteral("Kept"), {}, kept);
    t.add(QStringLiteral("Free"), {}, clean);
    t.add(QStringLiteral("Plain"));

    // From the last tab: the page without edits goes, the kept one stops the window.
    EXPECT_FALSE(runTask(t.controller.letRecordViewsGo()));
    // One request for each of the two pages: the refusal of one does not keep the other from being
    // asked, nor is either asked twice.
    EXPECT_EQ(clean->leaveRequests + kept->leaveRequests, 2);
    // Plain stays although it would not object: letRecordViewsGo() closes the tabs of pages that
    // have something to say about leaving and passes over the rest.
    EXPECT_EQ(titles(t.controller), (QStringList{"Home", "Kept", "Plain"}));
    EXPECT_EQ(t.controller.focusedIndex(), 1) << "the page that keeps the window is in front";
    EXPECT_EQ(kept->closeRequests, 0) << "asked through its rules, not through its close button";
}

TEST(PageNavigationControllerTest, AFullStripDropsTheLastTabWithoutEditsOrRefuses)
{
    // Set up before the controllers so that what they tell the user is collected here, for both
    // strips of this test.
    ScopedNotificationStore notifications;
    Tabs t;
    // 98 plain tabs and Home make 99, and the editing tab at index 99 fills the strip to 100.
    for (int i = 1; i < 99; ++i)
        t.add(QStringLiteral("T%1").arg(i));
    t.add(QStringLiteral("Editing"), {}, new EditingPage(true));
    ASSERT_EQ(t.controller.openTabs().size(), 100u);
    // The search for a tab to drop runs from the end: index 99 holds edits and is passed over, T98
    // at index 98 goes. Editing moves down to 98 and New takes 99.
    t.add(QStringLiteral("New"));
    EXPECT_EQ(t.controller.openTabs().size(), 100u);
    EXPECT_EQ(t.controller.openTabs()[98].title, QStringLiteral("Editing")) << "the tab with edits stays";
    EXPECT_EQ(t.controller.openTabs()[99].title, QStringLiteral("New"));
    EXPECT_EQ(t.controller.focusedIndex(), 99);
    EXPECT_FALSE(t.controller.isAvailableByObjectKey(QStringLiteral("T98")));

    // Every tab but the home tab holds edits: nothing opens, the user is told.
    Tabs full;
    // E1 to E99 beside Home make 100 tabs, so the search for one without edits finds nothing to
    // drop.
    for (int i = 1; i < 100; ++i)
        full.add(QStringLiteral("E%1").arg(i), {}, new EditingPage(true));
    full.add(QStringLiteral("More"));
    processPendingEvents();
    EXPECT_EQ(full.controller.openTabs().size(), 100u);
    EXPECT_FALSE(full.controller.isAvailableByObjectKey(QStringLiteral("More")));
    // Exactly one message also shows that the first strip gave up T98 without telling the user.
    ASSERT_EQ(notifications.store().notifications().size(), 1u);
    const auto *info = std::get_if<meta::InfoNotification>(notifications.store().notifications()[0].get());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->message, fullTabStripMessage);
}

TEST(RoutesTest, TitlesFromRouteNames)
{
    EXPECT_EQ(Routes::titleFromRouteName(QStringLiteral("/imports")), QStringLiteral("Imports"));
    EXPECT_EQ(Routes::titleFromRouteName(QStringLiteral("/context_tool")), QStringLiteral("Context_tool"));
    // The first letter is raised and the rest lowered, so "Type" and "Explorer" lose their
    // capitals. A leading slash is dropped, underscores stay, and "/" alone leaves an empty title.
    EXPECT_EQ(Routes::titleFromRouteName(QStringLiteral("Asset Type Explorer")), QStringLiteral("Asset type explorer"));
    EXPECT_EQ(Routes::titleFromRouteName(QStringLiteral("/")), QString());
}

TEST(RoutesTest, TabModeOpensOneTabPerSecondAndNavigatorModePushesUntilClosed)
{
    testing_support::FakeClock clock;
    // The time of the last accepted request is kept by Routes itself and would reach over from an
    // earlier test, so it is cleared before the first request.
    Routes::clearTabGuard();
    QWidget root;
    PageNavigationController tabs(&root);
    meta::provide(&root, &tabs);
    runTask(tabs.addTab(homePage(), QStringLiteral("/")));
    auto *context = new QWidget(&root);
    const PageBuilder page = [](QWidget *) { return new QWidget; };
    {
        // Puts the code below it into the workstation layout. The block ends its life, and the
        // navigator part after the block depends on that.
        widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
        ASSERT_TRUE(Routes::tabMode(context));
        runTask(Routes::show(context, QStringLiteral("/imports"), page));
        processPendingEvents();
        EXPECT_EQ(titles(tabs), (QStringList{"Home", "Imports"}));
        clock.advance(std::chrono::milliseconds(500));
        runTask(Routes::show(context, QStringLiteral("/logfile"), page));
        processPendingEvents();
        EXPECT_EQ(tabs.openTabs().size(), 2u) << "within 1 s of an accepted request";
        clock.advance(std::chrono::milliseconds(500));
        // Now 1000 ms after the accepted "/imports", which is enough. The request dropped at 500
        // ms did not start the second anew; had it done so, this one would be dropped as well.
        runTask(Routes::show(context, QStringLiteral("/logfile"), page));
        processPendingEvents();
        EXPECT_EQ(titles(tabs), (QStringList{"Home", "Imports", "Logfile"}));
        clock.advance(std::chrono::seconds(1));

        // Inside the environment selection pages are pushed, also in the workstation layout.
        testing_support::FakePreferenceStore preferences;
        api::ScopedSessionStore session{preferences};
        SelectEnvironmentPage selection([](QWidget *, const api::SessionModel &) {});
        // The layout still says workstation here, so it is the place of the context inside the
        // selection page that turns tab mode off.
        EXPECT_FALSE(Routes::tabMode(selection.scaffold()));
    }
    // Navigator mode: pushed on the scaffold's nested navigator; done once it is closed.
    DeviceScaffold scaffold([](QWidget *parent) { return new QWidget(parent); }, {});
    ASSERT_TRUE(scaffold.nestedNavigator());
    QWidget *inside = scaffold.nestedNavigator()->top();
    ASSERT_FALSE(Routes::tabMode(inside));
    bool closed = false;
    const auto open = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> shown = Routes::show(inside, QStringLiteral("/logfile"), page);
        co_await std::move(shown);
        closed = true;
    };
    // Run detached because show() does not finish in navigator mode until the page is closed.
    // Waiting for it here would keep the test from ever reaching pop().
    runDetached(open());
    EXPECT_EQ(scaffold.nestedNavigator()->count(), 2);
    EXPECT_FALSE(closed);
    scaffold.nestedNavigator()->pop();
    processPendingEvents();
    EXPECT_TRUE(closed);
    // Home, Imports and Logfile from the block above: the pushed page opened no tab although its
    // route name matches one.
    EXPECT_EQ(tabs.openTabs().size(), 3u);
}

namespace {

using shell_testing::RecordingPresenter;

} // namespace

namespace {

// A window with the desktop tabs, whose header fetch waits for `gate` while it is set.
struct TabWindow {
    TabWindow()
        : tabs(&root, [this](QString title, miravolt_api::ObjectKey key) -> QCoro::Task<TitleIconData> {
              // The header is the caller's title with the id after it, such as "View1" for asset
              // 1, so a title shows whether it came through the fetch.
              if (gate)
                  co_await *gate;
              co_return TitleIconData{title + QString::number(key.int32value()), std::nullopt};
          })
    {
        meta::provide(&root, &tabs);
        auto *layout = new QVBoxLayout(&root);
        view = new WorkstationTabView(&tabs, &root);
        layout->addWidget(view);
        context = new QWidget(&root);
        runTask(tabs.addTab(homePage(), QStringLiteral("/")));
        root.resize(800, 600);
        // The window has to be shown, as a widget counts as visible only while its ancestors are,
        // and tests ask that of the pages.
        root.show();
        processPendingEvents();
    }
    widgets::TabBody *body() const { return view->tabView()->body(); }
    // Opens `page` for Asset(id) through the route, the header fetch held until `release`.
    void open(const PageBuilder &page, int id)
    {
        // Lets several pages be opened one after another without moving the clock on by a second
        // each time.
        Routes::clearTabGuard();
        gate.emplace();
        // The task ends with the header still held: in tab mode show() does not wait for the tab.
        // The page is made by then and its tab is still to come, the state tests look at before
        // release().
        runTask(Routes::show(context, QStringLiteral("/view"), page,
                             {.objectKey = asset(id), .semanticLabel = QStringLiteral("Asset(%1)").arg(id)}));
    }
    void release()
    {
        // Needs `gate` to be set. The copy keeps the completion past the reset, and the reset
        // comes first so that whatever complete() sets going finds no gate and is not held in
        // turn.
        meta::Completion<> open = *gate;
        gate.reset();
        open.complete();
        processPendingEvents();
    }
    // Two pages in tabs of their own: Asset(1)'s "pump" and Asset(2)'s "valve".
    void openTwo(bool pumpInPlace, bool valveInPlace);
    // The names of the widgets Tab goes through, from the window's start.
    QStringList tabChain() const
    {
        QStringList names;
        // The focus chain is a ring, so the walk ends on coming back to the window. Widgets
        // without a name or without Tab focus are left out, which keeps the window's own inner
        // widgets from the comparison.
        for (QWidget *w = root.nextInFocusChain(); w && w != &root; w = w->nextInFocusChain())
            if (!w->objectName().isEmpty() && (w->focusPolicy() & Qt::TabFocus))
                names << w->objectName();
        return names;
    }
    // Declared first, so it is built before the controller that takes its address and destroyed
    // after it.
    QWidget root;
    std::optional<meta::Completion<>> gate;
    PageNavigationController tabs;
    // A child of `root`, which deletes it unless a test does so earlier. After such a delete
    // body() must not be called, as it goes through this pointer.
    WorkstationTabView *view = nullptr;
    QWidget *context = nullptr;
};

// Counts the moves of one widget to another parent.
struct MoveCounter final : QObject {
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt sends ParentChange to the widget that has been given another parent, so the filter
        // goes on the page itself and not on its container. Returning false lets the event go on
        // as usual.
        moves += event->type() == QEvent::ParentChange;
        return false;
    }
    int moves = 0;
};

// A page of a few fields, one of them made out of the page and moved in, made in the new tab's
// place when `inPlace`; what it found above itself while it was made goes to `foundWhileMade`.
PageBuilder fieldsPage(bool inPlace, const QString &name, bool *foundWhileMade = nullptr)
{
    return [=](QWidget *) -> QWidget * {
        // Asked for before anything else is made, as the page needs its parent in its constructor.
        // Without a place the page starts with no parent and is moved into the tab body later.
        QWidget *place = inPlace ? takeNewTabPlace() : nullptr;
        if (inPlace && takeNewTabPlace() != nullptr)
            ADD_FAILURE() << "the place is taken once";
        auto *page = new QWidget(place);
        page->setObjectName(name);
        auto *layout = new QVBoxLayout(page);
        auto *first = new QLineEdit(page);
        first->setObjectName(name + QStringLiteral(".first"));
        layout->addWidget(first);
        // Made without a parent and given to the page by insertWidget() below, after `last`
        // exists, though the layout puts it in the middle. A page whose parts join in another
        // order than they are laid out is the harder case for the tab order.
        auto *moved = new QLineEdit;
        moved->setObjectName(name + QStringLiteral(".moved"));
        auto *last = new QLineEdit(page);
        last->setObjectName(name + QStringLiteral(".last"));
        layout->addWidget(last);
        layout->insertWidget(1, moved);
        // Searched from a child, as a real page's parts would do it, while the builder is still
        // running. The flag must outlive the builder, which keeps just its address.
        if (foundWhileMade)
            *foundWhileMade = meta::find<PageNavigationController>(first) != nullptr;
        return page;
    };
}

// Each header is released before the next page opens, so the order is fixed: Home at 0, pump at 1,
// valve at 2 and in front.
void TabWindow::openTwo(bool pumpInPlace, bool valveInPlace)
{
    open(fieldsPage(pumpInPlace, QStringLiteral("pump")), 1);
    release();
    open(fieldsPage(valveInPlace, QStringLiteral("valve")), 2);
    release();
}

} // namespace

TEST(RoutesTest, ANewTabsPageIsMadeHiddenInTheTabBodyAndFindsNothingAboveItUntilItsTabIsAdded)
{
    testing_support::FakeClock clock;
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    TabWindow w;
    ASSERT_EQ(w.tabs.pagePlace(), w.body());
    EXPECT_EQ(takeNewTabPlace(), nullptr) << "no place outside a build";

    // Starts as true, so the false expected below also proves that the builder ran and wrote its
    // answer.
    bool foundWhileMade = true;
    w.open(fieldsPage(true, QStringLiteral("pump"), &foundWhileMade), 1);
    EXPECT_FALSE(foundWhileMade) << "the window's controller is not found while the page is made";
    std::vector<QWidget *> waiting = w.tabs.waitingPages();
    ASSERT_EQ(waiting.size(), 1u);
    QPointer<QWidget> page = waiting[0];
    EXPECT_EQ(page->parent(), w.body()) << "made in the tab body";
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(w.tabs.openTabs().size(), 1u) << "its tab waits for the header";
    EXPECT_EQ(meta::find<PageNavigationController>(page->findChild<QLineEdit *>()), nullptr)
        << "nor while its tab waits";
    // Installed while the page waits, after it was made, so any move made on the way into its tab
    // is counted.
    MoveCounter moves;
    page->installEventFilter(&moves);
    w.release();
    ASSERT_EQ(w.tabs.openTabs().size(), 2u);
    EXPECT_EQ(w.tabs.openTabs()[1].body, page);
    EXPECT_EQ(w.tabs.openTabs()[1].title, QStringLiteral("View1")) << "titled from its header";
    EXPECT_EQ(moves.moves, 0) << "the page is not moved to show in its tab";
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(meta::find<PageNavigationController>(page->findChild<QLineEdit *>()), &w.tabs);
    EXPECT_TRUE(w.tabs.waitingPages().empty());

    // The same record again: the page made for it goes, the open one is focused and stays.
    w.tabs.changeFocusToIndex(0);
    w.open(fieldsPage(true, QStringLiteral("again")), 1);
    // Delivers the pending deleteLater() deletions at once. The header of this second request is
    // still held, so the page is dropped on the label alone, before any header arrives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.body()->findChild<QWidget *>(QStringLiteral("again")), nullptr) << "dropped";
    w.release();
    EXPECT_EQ(w.tabs.openTabs().size(), 2u);
    EXPECT_EQ(w.tabs.focusedIndex(), 1);
    EXPECT_TRUE(page);
    // A page that lives elsewhere is not the controller's to drop.
    QWidget host;
    QPointer<QWidget> hosted = new QWidget(&host);
    // The label matches the open tab, so the page is not needed. It has a parent outside the tab
    // body and is left to that parent.
    runTask(w.tabs.addTab(hosted, QStringLiteral("x"), {.semanticLabel = QStringLiteral("Asset(1)")}));
    processPendingEvents();
    EXPECT_TRUE(hosted);

    // A request the tab guard drops takes its page made in place with it.
    Routes::clearTabGuard();
    runTask(Routes::show(w.context, QStringLiteral("/a"), fieldsPage(true, QStringLiteral("a"))));
    runTask(Routes::show(w.context, QStringLiteral("/b"), fieldsPage(true, QStringLiteral("b"))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.body()->findChild<QWidget *>(QStringLiteral("b")), nullptr) << "within 1 s of an accepted one";
    EXPECT_NE(w.body()->findChild<QWidget *>(QStringLiteral("a")), nullptr);

    // The tab view going while a page waits: the page outlives it and takes its tab after.
    w.open(fieldsPage(true, QStringLiteral("late")), 7);
    QPointer<QWidget> late = w.tabs.waitingPages().at(0);
    delete w.view;
    EXPECT_TRUE(late);
    // Deleting the view takes its tab body and that body's children along, so the waiting page
    // must have been taken out of it first. It is left without a parent.
    EXPECT_EQ(late->parent(), nullptr);
    EXPECT_EQ(w.tabs.pagePlace(), nullptr);
    w.release();
    EXPECT_EQ(w.tabs.openTabs().back().body, late);
    // With the view gone nothing has become the page's parent, so the test deletes it.
    delete late.data();
}

TEST(RoutesTest, OnlyTheShownTabsPageTakesUpdatesAndAPageLeavingTheViewTakesThemAgain)
{
    testing_support::FakeClock clock;
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    TabWindow w;
    // One page made in place and one moved in, so both ways into the tab body are held to the same
    // rule.
    w.openTwo(true, false);
    const auto updating = [&] {
        std::vector<bool> pages;
        for (const Tab &tab : w.tabs.openTabs())
            pages.push_back(tab.body->updatesEnabled());
        return pages;
    };
    // The body itself must keep taking updates: switching them off there would switch them off for
    // the shown page too.
    EXPECT_TRUE(w.body()->updatesEnabled());
    EXPECT_EQ(updating(), (std::vector<bool>{false, false, true}));
    w.tabs.changeFocusToIndex(1);
    EXPECT_EQ(updating(), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(w.tabs.openTabs()[1].body->isVisible());
    // Switching updates on for a page has to reach its children as well, or the page would come
    // back with fields that do not repaint.
    EXPECT_TRUE(w.tabs.openTabs()[1].body->findChild<QLineEdit *>()->updatesEnabled()) << "with all in it";
    delete w.view;
    // A page left switched off would stay unpainted wherever it is shown next, so all three get
    // their updates back, not just the one in front.
    EXPECT_EQ(updating(), (std::vector<bool>{true, true, true})) << "the pages leave the view as they came";
}

TEST(RoutesTest, APageMadeInItsTabsPlaceHasTheTabOrderOfOneMovedIn)
{
    testing_support::FakeClock clock;
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    QStringList chains[2];
    for (const bool inPlace : {false, true}) {
        TabWindow w;
        w.openTwo(inPlace, inPlace);
        ASSERT_EQ(w.tabs.openTabs().size(), 3u);
        // `inPlace` is the index: 0 holds the pages moved in, 1 those made in place.
        chains[inPlace] = w.tabChain();
        // The keyboard focus is in valve when its tab is left. Where it ends up is added to the
        // chain, so the comparison below covers the focus as well as the order.
        w.tabs.openTabs()[2].body->findChild<QLineEdit *>(QStringLiteral("valve.first"))->setFocus();
        w.tabs.changeFocusToIndex(1);
        processPendingEvents();
        QWidget *focused = QApplication::focusWidget();
        chains[inPlace] << QStringLiteral("focus: ") + (focused ? focused->objectName() : QString());
    }
    EXPECT_EQ(chains[1], chains[0]);
    // Two empty chains would be equal too; this shows that the fields were really on the walk.
    EXPECT_TRUE(chains[0].contains(QStringLiteral("valve.moved"))) << chains[0].join(u' ').toStdString();
}

TEST(RoutesTest, AnObjectWhoseTabIsOpenIsFocusedWithoutAPageMadeForTheRequest)
{
    testing_support::FakeClock clock;
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    TabWindow w;
    std::vector<int> built;
    PageFactories factories;
    factories.objectPage = [&](QWidget *, const PageFactories::ObjectPageArguments &arguments) -> QWidget * {
        built.push_back(arguments.recordKey.objectKey().int32value());
        // Takes the place as a real page would, so the widget made here has the tab body for its
        // parent.
        return new QWidget(takeNewTabPlace());
    };
    PageFactories::install(factories);
    const auto showAsset = [&](int id, bool afterAWhile = true) {
        // Clearing the guard stands for the second gone by; the clock itself never moves in this
        // test.
        if (afterAWhile)
            Routes::clearTabGuard();
        w.gate.emplace();
        runTask(Routes::showObject(w.context, QStringLiteral("Pump"), meta::RecordKey(meta::RecordType::Object, asset(id))));
        w.release();
    };
    showAsset(1);
    showAsset(2);
    ASSERT_EQ(w.tabs.openTabs().size(), 3u);
    const QPointer<QWidget> pump = w.tabs.openTabs()[1].body;

    // Asset 1 again, with Home in front: its tab comes to the front, its page the one it had.
    w.tabs.changeFocusToIndex(0);
    // Set to asset 2 first, so that finding asset 1 as the current object below shows that
    // focusing its tab made it so.
    record::currentObjectPage().setCurrent(meta::RecordKey(meta::RecordType::Object, asset(2)));
    showAsset(1);
    EXPECT_EQ(built, (std::vector<int>{1, 2})) << "no page is made for the open object";
    EXPECT_EQ(w.tabs.openTabs().size(), 3u);
    EXPECT_EQ(w.tabs.focusedIndex(), 1);
    EXPECT_EQ(w.tabs.openTabs()[1].body, pump);
    EXPECT_TRUE(pump && pump->isVisible());
    EXPECT_EQ(record::currentObjectPage().current(), meta::RecordKey(meta::RecordType::Object, asset(1)))
        << "the object is the current one, as when it opened";

    // Within a second of the last request, as for a new tab, nothing changes.
    w.tabs.changeFocusToIndex(2);
    // The guard covers focusing an open tab as well: valid as the request is, tab 2 stays in
    // front.
    showAsset(1, false);
    EXPECT_EQ(w.tabs.focusedIndex(), 2);
    // Another object still has its page made.
    showAsset(3);
    EXPECT_EQ(built, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(w.tabs.openTabs().size(), 4u);
    // The installed factories are shared by all routes and refer to this test's locals, so they
    // are taken out before those go.
    PageFactories::install({});
}

TEST(RoutesTest, AnObjectsPageIsMadeTwoTurnsAfterItsRequestFromWhatIsLeftOfItsContext)
{
    testing_support::FakeClock clock;
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    TabWindow w;
    std::vector<int> built;
    std::vector<QWidget *> madeFrom;
    PageFactories factories;
    factories.objectPage = [&](QWidget *context, const PageFactories::ObjectPageArguments &arguments) -> QWidget * {
        built.push_back(arguments.recordKey.objectKey().int32value());
        // Written down as an address and compared later; it is never followed, as the widget may
        // be gone by then.
        madeFrom.push_back(context);
        return new QWidget(takeNewTabPlace());
    };
    PageFactories::install(factories);
    const auto request = [&](QWidget *context, int id) {
        runTask(Routes::showObject(context, QStringLiteral("Pump"), meta::RecordKey(meta::RecordType::Object, asset(id))));
    };
    // A single pass, so the steps in between can be seen; processPendingEvents() would run on
    // until the tab is open.
    const auto turn = [] { QCoreApplication::sendPostedEvents(); };

    // The request returns before the page is made; the caller's own turn and the next pass
    // first, the page comes in the one after.
    Routes::clearTabGuard();
    request(w.context, 1);
    EXPECT_TRUE(built.empty()) << "not made in the request's turn";
    turn();
    EXPECT_TRUE(built.empty()) << "nor in the next";
    turn();
    EXPECT_EQ(built, (std::vector<int>{1}));
    EXPECT_EQ(madeFrom, (std::vector<QWidget *>{w.context}));
    processPendingEvents();
    ASSERT_EQ(w.tabs.openTabs().size(), 2u);
    EXPECT_EQ(w.tabs.openTabs()[1].title, QStringLiteral("Pump1"));

    // The tab guard is the first request's at once: one made in the same turn is dropped, and
    // no page is made for it.
    Routes::clearTabGuard();
    request(w.context, 2);
    request(w.context, 3);
    processPendingEvents();
    EXPECT_EQ(built, (std::vector<int>{1, 2}));
    EXPECT_EQ(w.tabs.openTabs().size(), 3u);

    // Asked from a menu that closes before the page is made: the page is made from the menu's
    // parent and its tab opens.
    Routes::clearTabGuard();
    auto *menu = new QWidget(w.context);
    auto *entry = new QWidget(menu);
    request(entry, 4);
    // Takes `entry` with it, the very widget the request was made from. The nearest ancestor still
    // alive is `w.context`, and the page is made from that.
    delete menu;
    processPendingEvents();
    EXPECT_EQ(built, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(madeFrom.back(), w.context);
    EXPECT_EQ(w.tabs.openTabs().size(), 4u);
    EXPECT_EQ(w.tabs.openTabs()[3].title, QStringLiteral("Pump4"));

    // The same object asked for twice before its page is made (the guard let through): the
    // second request focuses the tab the first opened, and one page is made.
    Routes::clearTabGuard();
    request(w.context, 5);
    // Home is put in front, so the focus on index 4 at the end comes from the two requests.
    w.tabs.changeFocusToIndex(0);
    Routes::clearTabGuard();
    request(w.context, 5);
    processPendingEvents();
    EXPECT_EQ(built, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(w.tabs.openTabs().size(), 5u);
    EXPECT_EQ(w.tabs.focusedIndex(), 4);
    PageFactories::install({});
}

TEST(RoutesTest, RequestsOfTheObjectMapViewFilterBuilderAndTextRoutes)
{
    RecordingPresenter recorder;
    QWidget context;

    // The key carries a list of ids as text instead of one id, which is how a multiple selection
    // is told from a single object.
    miravolt_api::ObjectKey selection = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.stringValue = "[1, 2]"});
    runTask(Routes::showObject(&context, QStringLiteral("Pumps"), meta::RecordKey(meta::RecordType::Object, selection)));
    EXPECT_TRUE(recorder.requests.empty()) << "a multiple selection opens nothing";

    const meta::RecordKey document(meta::RecordType::Object, asset(4),
                                   meta::objectKeyFor(miravolt_api::ObjectType_Document, {.id = 2}));
    runTask(Routes::showObject(&context, std::nullopt, document, {.view = QStringLiteral("Details")}));
    ASSERT_EQ(recorder.requests.size(), 1u);
    const RouteRequest &object = recorder.requests[0];
    EXPECT_EQ(object.name, QStringLiteral("/view"));
    EXPECT_EQ(object.routeData, document);
    EXPECT_EQ(object.title, QString());
    // The label is made from asset 4 and leaves the document out, so a document's request carries
    // the same label as one for its object.
    EXPECT_EQ(object.semanticLabel, QString::fromStdString(wire::textForm(asset(4))));
    PageFactories::ObjectPageArguments seen{document};
    PageFactories factories;
    factories.objectPage = [&](QWidget *, const PageFactories::ObjectPageArguments &arguments) {
        seen = arguments;
        return new QWidget;
    };
    // The request was recorded before this install, yet its builder uses the new factory: the
    // factories are looked up when the page is made and not when it is asked for.
    PageFactories::install(factories);
    // Called by hand, as the recorder does not open the request. The page is deleted at once; what
    // matters are the arguments the factory saw.
    delete object.builder(&context);
    EXPECT_EQ(seen.view, QStringLiteral("Documents")) << "a document forces the documents view";

    runTask(Routes::showMapView(&context, 12));
    // Both this reference and `object` above are last used before another request is recorded,
    // which might move the stored ones.
    const RouteRequest &map = recorder.requests.back();
    EXPECT_EQ(map.name, QStringLiteral("/mapview"));
    EXPECT_EQ(map.title, QString());
    EXPECT_EQ(Routes::titleFromRouteName(map.name), QStringLiteral("Mapview"));
    EXPECT_EQ(map.semanticLabel,
              QString::fromStdString(wire::textForm(meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = 12}))));
    widgets::ObservableFlag *notifier = nullptr;
    factories.mapViewPage = [&](QWidget *, int, widgets::ObservableFlag *flag) {
        notifier = flag;
        return new QWidget;
    };
    PageFactories::install(factories);
    std::unique_ptr<QWidget> mapPage(map.builder(&context));
    ASSERT_TRUE(notifier);
    // Called by hand in place of a tab's close. The page decides what to do with the changed flag;
    // the route's part ends with changing it.
    map.onTabClosed();
    EXPECT_TRUE(notifier->value()) << "the tab's close inverts the page's notifier";

    // The 345 ms are there for the label: a new filter has no id, so "Asset:345" takes the clock's
    // milliseconds. A saved filter is labelled with its id, "31", whatever the time.
    testing_support::FakeClock clock(QDateTime(QDate(2024, 1, 1), QTime(9, 0, 0, 345), Qt::LocalTime));
    runTask(Routes::showFilterBuilderPage(&context, QStringLiteral("Asset")));
    EXPECT_EQ(recorder.requests.back().title, QStringLiteral("New Asset Filter"));
    EXPECT_EQ(recorder.requests.back().semanticLabel, QStringLiteral("Asset:345"));
    runTask(Routes::showFilterBuilderPage(&context, QStringLiteral("Asset"), {.filterId = 31, .filterTitle = QStringLiteral("Open")}));
    EXPECT_EQ(recorder.requests.back().title, QStringLiteral("Open"));
    EXPECT_EQ(recorder.requests.back().semanticLabel, QStringLiteral("31"));

    runTask(Routes::showText(&context, QStringLiteral("About"), QStringLiteral("**x**")));
    EXPECT_EQ(recorder.requests.back().name, QStringLiteral("/display_text"));
    EXPECT_TRUE(recorder.requests.back().semanticLabel.isEmpty());
    std::unique_ptr<QWidget> text(recorder.requests.back().builder(&context));
    EXPECT_TRUE(qobject_cast<DisplayTextPage *>(text.get()));
    PageFactories::install({});
}

TEST(RoutesTest, CommandRoutesAndUnknownCommands)
{
    RecordingPresenter recorder;
    QWidget context;
    std::vector<std::string> errors;
    // The presenter is shared and the new one writes to a local list, so the old one is kept and
    // put back at the end of the test.
    const widgets::ErrorPresenter previous = widgets::setErrorPresenter(
        [&](QWidget *, const meta::FailurePtr &error, const widgets::DialogActions &, bool) {
            errors.push_back(error->errorCode() + " " + *error->message());
        });
    const meta::RecordKey command(meta::RecordType::Command, asset(3), std::nullopt, std::nullopt, "raise_defect");
    runTask(Routes::showCommand(&context, command, [](QWidget *) { return new QWidget; }, QStringLiteral("Raise")));
    EXPECT_EQ(recorder.requests.back().name, QStringLiteral("/command_raise_defect"));
    EXPECT_EQ(recorder.requests.back().semanticLabel, QString::fromStdString(command.toString()));
    EXPECT_TRUE(recorder.requests.back().semanticLabel.startsWith(QStringLiteral("RecordKey(")));

    // No command is registered under this id, so each of the three ways in reports one failure.
    // The stash variant also answers false, which its caller can tell from an empty result.
    runTask(Routes::showRestoredCommand(&context, command));
    EXPECT_EQ(runTask(Routes::showRestoredCommandFromStash(&context, command)), std::optional<bool>(false));
    runTask(Routes::openCommandViewObjectForm(&context, command));
    // Whole texts are compared, case included: the third way in words its message with a small
    // "could".
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "ErrStatusCode.unimplemented Could not find command matching id 'raise_defect'",
                          "ErrStatusCode.unimplemented Could not find command matching id 'raise_defect'",
                          "ErrStatusCode.unimplemented could not find command matching id 'raise_defect'"}));
    widgets::setErrorPresenter(previous);
}

TEST(RoutesTest, ListKeysLabelsAndTheQueriesOfPinnedFilterKeys)
{
    RecordingPresenter recorder;
    QWidget context;
    struct Case {
        const char *name;
        query::ContextQuery query;
        bool map;
        std::optional<miravolt_api::ObjectKey> key;
        bool labelled;
        // What is expected after the key's text in the label. It keeps a filter's map apart from
        // its list, which has the same key.
        QString suffix;
    };
    miravolt_api::Criteria criteria;
    miravolt_api::FieldCriterion *field = criteria.add_items()->mutable_fields()->add_items();
    *field->mutable_value()->mutable_objectkeyvalue() = asset(5);
    const auto filter = meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = 12});
    const auto mapView = meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = 3});
    const Case cases[] = {
        {"a saved filter", query::ContextQuery({.filterID = 12}), false, filter, true, {}},
        {"a saved filter's map", query::ContextQuery({.filterID = 12}), true, filter, true, QStringLiteral("map")},
        {"a map view", query::ContextQuery({.mapViewID = 3}), false, mapView, true, {}},
        {"a field criterion", query::ContextQuery::forContext("Assets", {.criteria = criteria}), false, asset(5), true, {}},
        {"a plain context", query::ContextQuery::forContext("Assets"), false, std::nullopt, false, {}},
    };
    for (const Case &c : cases) {
        runTask(Routes::showList(&context, std::nullopt, c.query, {.map = c.map}));
        const RouteRequest &r = recorder.requests.back();
        EXPECT_EQ(r.name, QStringLiteral("/list")) << c.name;
        EXPECT_EQ(r.objectKey.has_value(), c.key.has_value()) << c.name;
        if (c.key && r.objectKey) {
            EXPECT_EQ(wire::textForm(*r.objectKey), wire::textForm(*c.key)) << c.name;
            // For the criterion's asset the label is not compared with the key's text; here it
            // just has to be there, and the pair of requests after the loop compares list with
            // map.
            if (c.key->objecttype() != miravolt_api::ObjectType_Asset) {
                EXPECT_EQ(r.semanticLabel, QString::fromStdString(wire::textForm(*c.key)) + c.suffix) << c.name;
            }
        }
        EXPECT_EQ(!r.semanticLabel.isEmpty(), c.labelled) << c.name;
    }
    EXPECT_TRUE(recorder.requests.back().icon) << "the icon of the query's context";
    // The map of a list found by a criterion is a tab of its own, not the list's tab again.
    const auto criterionQuery = query::ContextQuery::forContext("Assets", {.criteria = criteria});
    runTask(Routes::showList(&context, std::nullopt, criterionQuery, {}));
    const QString listLabel = recorder.requests.back().semanticLabel;
    runTask(Routes::showList(&context, std::nullopt, criterionQuery, {.map = true}));
    EXPECT_EQ(recorder.requests.back().semanticLabel, listLabel + QStringLiteral("map"));

    const auto saved = Routes::contextQueryForKey(filter);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->filterID(), 12);
    EXPECT_TRUE(saved->withoutDefaultCriteria());
    // A filter key may hold a whole query as JSON text instead of an id, and the query is then
    // read back from that text.
    const auto stored = Routes::contextQueryForKey(
        meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.stringValue = query::ContextQuery::forContext("Defects").toJson().dump()}));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->context(), "Defects");
    EXPECT_FALSE(Routes::contextQueryForKey(asset(1)));
    nlohmann::ordered_json deep = query::ContextQuery::forContext("Defects").toJson();
    // 64 arrays inside one another, placed under a member of the query's own object, make 65
    // levels. The same member with an empty array is accepted below, so it is the depth that is
    // refused.
    deep["deep"] = wire::parseJsonText(std::string(64, '[') + std::string(64, ']'));
    EXPECT_FALSE(Routes::contextQueryForKey(meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.stringValue = deep.dump()})));
    deep["deep"] = nlohmann::ordered_json::array();
    EXPECT_TRUE(Routes::contextQueryForKey(meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.stringValue = deep.dump()})))
        << "an extra member is no fault";
}

TEST(RoutesTest, PinnedItemsOpenWhatTheyStandFor)
{
    RecordingPresenter recorder;
    QWidget context;
    std::vector<miravolt_api::ObjectType> editors;
    setPinnedEditorOpener([&](QWidget *, miravolt_api::ObjectKey key) -> QCoro::Task<void> {
        editors.push_back(key.objecttype());
        co_return;
    });
    // Filter 7 is a query-builder filter and any other id finds no type, so the two filter cases
    // differ by nothing but this answer.
    setFilterLoader([](std::int32_t id) -> QCoro::Task<std::optional<miravolt_api::FilterType>> {
        if (id == 7)
            co_return std::optional(miravolt_api::QueryBuilderFilter);
        co_return std::nullopt;
    });
    const auto pinned = [](miravolt_api::ObjectKey key) {
        return meta::PinnedItem{QStringLiteral("Pinned"), QStringLiteral("Details"), QStringLiteral("Asset"), key, {}};
    };
    struct Case {
        const char *name;
        miravolt_api::ObjectKey key;
        QString route;
    };
    const Case cases[] = {
        {"a map view", meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = 4}), QStringLiteral("/mapview")},
        {"an editor type", meta::objectKeyFor(miravolt_api::ObjectType_Contractor, {.id = 2}), QString()},
        {"a hierarchy", meta::objectKeyFor(miravolt_api::ObjectType_Hierarchy, {.id = 2}), QString()},
        {"a query-builder filter", meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = 7}), QStringLiteral("/filter_builder")},
        {"another filter", meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = 8}), QStringLiteral("/list")},
        {"an object", asset(9), QStringLiteral("/view")},
    };
    for (const Case &c : cases) {
        const std::size_t before = recorder.requests.size();
        runTask(Routes::openPinned(&context, pinned(c.key)));
        if (c.route.isEmpty()) {
            // Opening nothing through the presenter is the expectation here; the contractor is
            // looked for in `editors` after the loop.
            EXPECT_EQ(recorder.requests.size(), before) << c.name;
            continue;
        }
        ASSERT_EQ(recorder.requests.size(), before + 1) << c.name;
        EXPECT_EQ(recorder.requests.back().name, c.route) << c.name;
    }
    // One entry for two cases without a route: the contractor reached its editor, while the
    // hierarchy opened neither an editor nor a page.
    EXPECT_EQ(editors, std::vector<miravolt_api::ObjectType>{miravolt_api::ObjectType_Contractor});
    // The cases without a route recorded nothing, so the requests are map view at 0, filter
    // builder at 1, list at 2 and object at 3.
    EXPECT_EQ(recorder.requests[1].semanticLabel, QStringLiteral("7")) << "the filter builder on the saved filter";
    EXPECT_EQ(recorder.requests[2].title, QStringLiteral("Pinned"));
    // Both hooks are shared, and the opener writes to this test's `editors`, so they are emptied
    // before it ends.
    setPinnedEditorOpener({});
    setFilterLoader({});
}

TEST(RoutesTest, HomeReplaceAndTheContentNavigatorBeforeATab)
{
    testing_support::FakeClock clock;
    Routes::clearTabGuard();
    QWidget root;
    PageNavigationController tabs(&root);
    meta::provide(&root, &tabs);
    runTask(tabs.addTab(homePage(), QStringLiteral("/")));
    auto *scaffold = new DeviceScaffold([](QWidget *parent) { return new QWidget(parent); }, {}, &root);
    PageStack *stack = scaffold->nestedNavigator();
    ASSERT_TRUE(stack);
    const PageBuilder page = [](QWidget *) { return new QWidget; };

    // Navigator mode: replace swaps the top page; home leaves one route, "/".
    runDetached(Routes::show(stack->top(), QStringLiteral("/a"), page));
    RouteRequest replacing;
    replacing.name = QStringLiteral("/b");
    replacing.builder = page;
    replacing.replace = true;
    runDetached(Routes::present(stack->top(), replacing));
    // "/a" made the stack two deep and "/b" took its place, so the count stays at 2; a push would
    // have made it 3.
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->top()->property("routeName").toString(), QStringLiteral("/b"));
    runDetached(Routes::show(stack->top(), QStringLiteral("/c"), page));
    Routes::showHome(stack->top());
    processPendingEvents();
    // The stack held the first page, "/b" and "/c", and home takes it down to one.
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->top()->property("routeName").toString(), QStringLiteral("/"));

    // Tab mode: a page on the content navigator closes before the tab opens; home focuses tab 0.
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    stack->push(new QWidget);
    // The context is the pushed page itself, which this request closes. The tab still opens, so
    // the request does not depend on that page staying alive.
    runTask(Routes::show(stack->top(), QStringLiteral("/imports"), page));
    processPendingEvents();
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(titles(tabs), (QStringList{"Home", "Imports"}));
    // Makes the accepted "/imports" a full guard interval old, so the guard has no say in what the
    // home request does.
    clock.advance(tabRequestGuard);
    Routes::showHome(stack->top());
    processPendingEvents();
    EXPECT_EQ(tabs.focusedIndex(), 0);
    EXPECT_EQ(tabs.openTabs().size(), 2u);
}
