// The root application: the settings flags, the stash triggers, the shutdown, the providers
// and the application controller.
#include "shell/views/miravolt_app.h"

#include "api/helpers/info_notification.h"
#include "api/network/network_status.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "fixture_session.h"
#include "guarded_record_page.h"
#include "kept_layout_state.h"
#include "meta/log/console.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "record/code_field_service.h"
#include "shell/models/download_provider.h"
#include "shell/models/notification_store.h"
#include "shell/start_up.h"
#include "shell/views/shell_views.h"
#include "store/record_store.h"
#include "sign_in_test_data.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "support/screenshot.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "widgets/theme/theme_data.h"
#include "widgets/theme/theme_scope.h"
#include "run_task.h"
#include "meta/keys/object_key.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <csignal>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::waitFor;

namespace {

// Puts the width class and the workstation latch back to their start.
void resetAppLayout()
{
    // Both values are reached through free functions rather than through a fixture, so a width or
    // mode left by one test would still be there for whatever runs next in the same process.
    widgets::workstationMode().set(false);
    widgets::deviceWidth().set(widgets::DeviceWidth::Narrow);
}

// Notes the actions of the shutdown in the order their handlers run.
class ActionRecorder final : public meta::StoreBase {
public:
    // Only the address of the list is kept, so the list must outlive the recorder. The handlers
    // are registered here, which means actions dispatched before construction are not noted.
    explicit ActionRecorder(std::vector<std::string> &events) : m_events(&events)
    {
        on(api::clearHierarchies, [this] { m_events->push_back("clearHierarchies"); });
        // The flag becomes part of the noted text, so the switch made by the shutdown
        // ("switchEnvironment true") can be told from the one a test dispatches to put things back
        // ("switchEnvironment false").
        on(api::switchEnvironment, [this](const bool &requested) {
            m_events->push_back(std::string("switchEnvironment ") + (requested ? "true" : "false"));
        });
        on(api::selectEnvironment, [this](const api::SelectedEnvironment &) { m_events->push_back("selectEnvironment"); });
    }

private:
    std::vector<std::string> *m_events;
};

// Builds the surroundings of a root: fake preferences, settings, connectivity and notifications,
// plus start-up steps that do no real work. Tests read the outcome from two places, the ordered
// list of events for the shutdown and the submissions counter for the stash.
class RootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sign_in_testing::installConfiguration();
        api::SessionDependencies::install({.deviceId = [] { return QStringLiteral("Dev1"); }});
    }

    // Work still queued by the test runs first, while the device id is installed and the members
    // of the fixture are alive; only then are the dependencies replaced by empty ones.
    void TearDown() override
    {
        processPendingEvents();
        api::SessionDependencies::install({});
    }

    // Steps whose start-up does nothing; the root's hooks record.
    StartUpSteps steps()
    {
        // The co_return makes this lambda a coroutine that finishes without waiting for anything.
        // It captures nothing, so the same lambda can be copied into several steps.
        auto nothing = []() -> QCoro::Task<void> { co_return; };
        StartUpSteps s;
        s.initVersion = nothing;
        s.initWindows = nothing;
        s.initDeviceInfo = nothing;
        s.loadSessionSettings = nothing;
        // Yields a null registry. The setApplicationMetadata step below takes that pointer and
        // ignores it, so neither of the two needs real metadata.
        s.loadMetadata = []() -> QCoro::Task<std::shared_ptr<const meta::MetadataRegistry>> {
            co_return std::shared_ptr<const meta::MetadataRegistry>();
        };
        s.registerEncodableTypes = [] {};
        s.supportedContentTypes = nothing;
        s.setApplicationMetadata = [](std::shared_ptr<const meta::MetadataRegistry>) {};
        s.appendLocationSearchProviders = [] {};
        // This lambda and several below capture the fixture, so a root built from these steps must
        // not call them after the fixture is gone.
        s.deleteStoredContextQueries = [this]() -> QCoro::Task<void> {
            events.push_back("deleteStoredContextQueries");
            co_return;
        };
        // Submissions are counted apart from the events, so that a stash submission cannot shift
        // the positions the shutdown tests compare.
        s.autoSubmitStashItems = [this](QObject *) -> QCoro::Task<void> {
            ++submissions;
            co_return;
        };
        // The member is read on each call, not when the steps are built, so a test can change the
        // answer while its root is already running.
        s.offlineModeActive = [this] { return offlineModeActive; };
        s.isOfflineFunctionalityAvailable = [] { return true; };
        // Recording the request instead of ending the application lets a test go on and check what
        // ran before it.
        s.quit = [this] { events.push_back("quit"); };
        return s;
    }

    // Running the pending events before returning lets the caller assert the effect on the next
    // line, even where a listener reacts through the event loop.
    void set(meta::ISettingPtr setting)
    {
        meta::setSetting.dispatch(std::move(setting));
        processPendingEvents();
    }

    shell_testing::KeptLayoutState keptLayout; // first, so that it is put back last
    // The session and the settings use separate stores, so holding back reads of this one delays
    // the session restore and leaves the settings alone.
    testing_support::FakePreferenceStore preferences;
    testing_support::FakePreferenceStore plainPreferences;
    // Each scoped store takes the fake declared above it. Members are destroyed in reverse order,
    // so the scoped stores go before the fakes they refer to; keep this order when adding members.
    api::ScopedSessionStore session{preferences};
    meta::ScopedSettingsStore settings{plainPreferences};
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    ScopedNotificationStore notifications;
    std::vector<std::string> events;
    // Must stay below the events list, because it keeps a pointer to it and has to be destroyed
    // first.
    ActionRecorder recorder{events};
    int submissions = 0;
    bool offlineModeActive = false;
};

TEST_F(RootTest, SettingsFlagsFollowTheSettings)
{
    MiravoltApp root(steps());
    struct Case {
        meta::ISettingPtr setting;
        std::function<bool()> read;
        bool expected;
    };
    // The rows run in order on one root, so each switch-off starts from the switch-on before it.
    // An update without a value must bring dark mode back to false, as an explicit false does for
    // the others. The last row leaves Material 2 on, so it is switched off again before the font
    // size is checked.
    const Case cases[] = {
        {meta::turnOnDarkMode()->update(true), [&] { return root.darkMode(); }, true},
        {meta::turnOnDarkMode()->update(std::nullopt), [&] { return root.darkMode(); }, false},
        {meta::changeToNewBrandTheme()->update(true), [] { return isNewBrandTheme(); }, true},
        {meta::changeToNewBrandTheme()->update(false), [] { return isNewBrandTheme(); }, false},
        {meta::enableDesktopLayout()->update(true), [] { return isDesktopLayout(); }, true},
        {meta::enableDesktopLayout()->update(false), [] { return isDesktopLayout(); }, false},
        {meta::showMaterial2UI()->update(true), [&] { return root.material2(); }, true},
    };
    for (const Case &c : cases) {
        set(c.setting);
        // The id of the setting names the failing row, which the line number alone cannot do
        // inside a loop.
        EXPECT_EQ(c.read(), c.expected) << c.setting->id();
    }

    // No font size has been dispatched yet, so 14 is what the root uses without the setting.
    EXPECT_EQ(root.fontSize(), 14);
    EXPECT_EQ(root.font().pixelSize(), 14);
    // Qt passes a parent's font down to its children but keeps the attributes a child has set
    // itself. The family is set here, so it has to survive the root's change from 14 to 18 pixels.
    auto *child = new QLabel(QStringLiteral("child"), &root);
    child->setFont(QFont(QStringLiteral("Monospace")));
    // Kept for comparison at the end: making the theme again for the other style and the new size
    // must not change the dark mode.
    const bool dark = root.darkMode();
    set(meta::showMaterial2UI()->update(false)); // the theme whose body text takes the size
    set(meta::explorerFontSize()->update(18.0));
    EXPECT_EQ(root.font().pixelSize(), 18);
    // The pages' body text follows at once: the theme is made again with the new size.
    EXPECT_EQ(widgets::installedTheme().bodyMedium.pixelSize, 18);
    EXPECT_EQ(child->font().family(), QStringLiteral("Monospace")) << "only the root's font changes";
    EXPECT_EQ(root.darkMode(), dark);
}

TEST_F(RootTest, StashIsSubmittedWhenOfflineModeEndsAndOnceAfterConnectivityEvents)
{
    // Time moves only when the test advances this clock, which lets the delay before a submission
    // be checked to the millisecond.
    testing_support::FakeClock clock;
    set(meta::useAppInOfflineMode()->update(false));
    // The setting is already off when the root starts, and the count is still 0 after the next
    // switch. A submission therefore needs the change from on to off, not merely the value off.
    MiravoltApp root(steps());
    processPendingEvents();

    set(meta::useAppInOfflineMode()->update(true));
    EXPECT_EQ(submissions, 0) << "switching offline mode on submits nothing";
    set(meta::useAppInOfflineMode()->update(false));
    EXPECT_EQ(submissions, 1) << "switching it off submits at once";

    // Not connected: a connectivity event starts nothing.
    Q_EMIT network.store().connectionChanged(true);
    // One second is well beyond the 300 ms delay, so a submission wrongly scheduled by the event
    // would have shown in the count.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(submissions, 1);

    // Brings the session to connected, the condition that was missing above. The status is
    // asserted because every later expectation on the count depends on it.
    api::setSession.dispatch(sign_in_testing::signedInModel(std::nullopt));
    processPendingEvents();
    ASSERT_EQ(api::sessionStore().model().status(), api::SessionStatus::connected);

    // The setting was switched off earlier, so what holds back the submission here is the answer
    // of the offlineModeActive step.
    offlineModeActive = true;
    Q_EMIT network.store().connectionChanged(true);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(submissions, 1) << "nothing while offline mode is active";

    offlineModeActive = false;
    Q_EMIT network.store().connectionChanged(true);
    // Lets the root handle the event and start its delay before the clock moves. At 299 ms the
    // count is still 1, and the next millisecond makes it 2.
    processPendingEvents();
    clock.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(submissions, 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(submissions, 2) << "one submission 300 ms after the event";

    // Two events 100 ms apart: one submission, not two managers on the same stash.
    Q_EMIT network.store().connectionChanged(false);
    // The first event starts its delay before the clock moves on by 100 ms, so the second arrives
    // while that delay is running. Separate submissions would take the count from 2 to 4; the
    // expected 3 shows that the events share one.
    processPendingEvents();
    clock.advance(std::chrono::milliseconds(100));
    Q_EMIT network.store().connectionChanged(true);
    processPendingEvents();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(submissions, 3);
    EXPECT_FALSE(root.submissionPending());
}

TEST_F(RootTest, ProvidesItsServicesAndConfirmsTheEnvironment)
{
    MiravoltApp root(steps());
    // The lookups start at a child widget, so they prove that what the root provides can be
    // reached from the widgets below it.
    auto *child = new QLabel(&root);
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Miravolt"));
    // The code lists of the forms below: none read yet.
    ASSERT_NE(meta::find<record::CodeFieldService>(child), nullptr);
    EXPECT_FALSE(meta::find<record::CodeFieldService>(child)->getList(record::CodeListId::named("Condition")));
    // Comparing addresses shows that the child gets the root's own navigation controller, not
    // merely some controller of that type; the application controller is compared with the shared
    // instance in the same way.
    EXPECT_EQ(meta::find<PageNavigationController>(child), &root.pageNavigationController());
    EXPECT_NE(meta::find<DownloadProvider>(child), nullptr);
    EXPECT_EQ(meta::find<AppController>(child), &AppController::instance());

    // A static call, so it needs no root of its own. Its action may stand anywhere in the list,
    // which is why the check searches instead of comparing a position.
    MiravoltApp::confirmConnectionToNewEnvironment(sign_in_testing::signedInModel(std::nullopt));
    processPendingEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "selectEnvironment"), events.end());
}

TEST_F(RootTest, RightShiftEndsAtTheRootAsHandledLeftShiftPassesOn)
{
    MiravoltApp root(steps());
    auto *child = new QLabel(&root);
    // Qt reports both shift keys as Qt::Key_Shift, so the two events differ only in their native
    // scan code and native virtual key.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 62, 0xFFE2, 0);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 50, 0xFFE1, 0);
    // Qt offers a key event that a widget ignores to its parent. The label does not use the key,
    // so both events climb to the root, and the accepted flag afterwards tells whether the root
    // took them.
    QCoreApplication::sendEvent(child, &right);
    QCoreApplication::sendEvent(child, &left);
    EXPECT_TRUE(right.isAccepted());
    EXPECT_FALSE(left.isAccepted());
}

TEST_F(RootTest, MainShowsTheRootAndItsWindowClosesAfterTheShutdown)
{
    QMainWindow window;
    window.resize(1000, 700);
    runTask(Main(window, steps()));
    auto *root = qobject_cast<MiravoltApp *>(window.centralWidget());
    ASSERT_TRUE(root);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Miravolt"));
    EXPECT_TRUE(window.isVisible());
    testing_support::saveScreenshot(&window, QStringLiteral("root_application"));

    // Without an API session nothing is sent, and the three steps still run.
    window.close();
    // The shutdown runs as a task after close() has returned, so the window is still on screen
    // here and the test has to wait for it to vanish.
    EXPECT_TRUE(window.isVisible()) << "the close button only notifies the root";
    waitFor([&] { return !window.isVisible(); });
    processPendingEvents();
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
              (std::vector<std::string>{"deleteStoredContextQueries", "clearHierarchies", "switchEnvironment true"}));
}

TEST_F(RootTest, TheWindowAppearsOnThePageOfTheRestoredSessionAndTheHomeTabIsMadeWhenItShows)
{
    QMainWindow window;
    window.resize(1000, 700);
    runTask(Main(window, steps()));
    EXPECT_TRUE(window.isVisible());
    // With an empty preference store the restore still completes: it ends as restored with the
    // status no_session, which is different from a restore that has not finished.
    EXPECT_TRUE(api::sessionStore().restored());
    EXPECT_EQ(api::sessionStore().model().status(), api::SessionStatus::no_session);
    EXPECT_FALSE(window.findChild<InitPage *>()) << "the start page was never made";

    // The home tab is there from the start, its page made only once it shows.
    auto *root = qobject_cast<MiravoltApp *>(window.centralWidget());
    ASSERT_TRUE(root);
    processPendingEvents();
    ASSERT_FALSE(root->pageNavigationController().openTabs().empty());
    // The tab at index 0 is the home tab. Its body is a placeholder that builds the real page when
    // it is first shown, so made() is false until then.
    auto *home = qobject_cast<DeferredPage *>(root->pageNavigationController().openTabs()[0].body.data());
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->property("homePage").toBool());
    EXPECT_FALSE(home->made());
    // The placeholder is given a size and shown by hand, so the moment at which its page is made
    // lies between the two made() checks.
    home->resize(800, 600);
    home->show();
    processPendingEvents();
    EXPECT_TRUE(home->made());
    ASSERT_TRUE(home->page());
    EXPECT_EQ(home->page()->objectName(), QStringLiteral("SearchPage"));
    EXPECT_EQ(home->page()->parentWidget(), home);
    home->hide();
}

TEST_F(RootTest, AWindowWhoseSessionIsSlowToRestoreShowsTheStartPageMeanwhile)
{
    testing_support::FakeClock clock;
    // Held reads keep the session restore from finishing, so only the time limit can bring up the
    // window.
    preferences.setHoldReads(true);
    QMainWindow window;
    window.resize(1000, 700);
    bool done = false;
    // Main has to stay suspended while the test moves the clock, so it is not run to its end with
    // runTask as elsewhere; the callback reports when it has finished.
    QCoro::connect(Main(window, steps()), &window, [&] { done = true; });
    processPendingEvents();
    EXPECT_FALSE(window.isVisible()) << "waiting for the session";
    // Stops one millisecond short of the limit, where the window must still be hidden. The next
    // millisecond reaches it, and the window appears although the session is not restored.
    clock.advance(sessionRestoreWait - std::chrono::milliseconds(1));
    EXPECT_FALSE(window.isVisible());
    clock.advance(std::chrono::milliseconds(1));
    waitFor([&] { return done; });
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(api::sessionStore().restored());
    // The start page sits inside a deferred page as well, so the test finds the wrapper by its
    // object name and then checks the type of the page it holds.
    auto *start = window.findChild<DeferredPage *>(QStringLiteral("deferredPage"));
    ASSERT_TRUE(start);
    EXPECT_TRUE(qobject_cast<InitPage *>(start->page()));

    preferences.releaseReads();
    waitFor([&] { return api::sessionStore().restored(); });
    processPendingEvents();
    EXPECT_FALSE(window.findChild<InitPage *>()) << "the start page gives way to the sign-in page";
}

TEST_F(RootTest, InformationsPostedWithoutWidgetsReachTheStoreAndShowAsSnackBars)
{
    QMainWindow window;
    window.resize(1000, 700);
    runTask(Main(window, steps()));
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 4}));
    api::sendInfoNotification({.message = QStringLiteral("Copied Link!")});
    api::sendInfoNotification({.message = QStringLiteral("Could not launch URL"), .isError = true, .recordKey = key});
    processPendingEvents();
    const std::vector<meta::OpNotificationPtr> posted = notifications.store().notifications();
    ASSERT_EQ(posted.size(), 2u) << "informations are always kept";
    const auto *plain = std::get_if<meta::InfoNotification>(posted[0].get());
    const auto *error = std::get_if<meta::InfoNotification>(posted[1].get());
    // get_if gives null when a notification holds another kind, so both pointers are checked
    // before they are read.
    ASSERT_TRUE(plain && error);
    EXPECT_EQ(plain->message, "Copied Link!");
    EXPECT_FALSE(plain->isError);
    EXPECT_FALSE(plain->recordKey);
    // The sender gave no time, so a positive value shows that it was filled in on the way to the
    // store.
    EXPECT_GT(plain->timestamp, 0);
    EXPECT_EQ(error->message, "Could not launch URL");
    EXPECT_TRUE(error->isError);
    EXPECT_EQ(error->recordKey, key);

    // A screen's notification scope shows the general one as a snack bar.
    widgets::NotificationScope scope({.builder = [](QWidget *parent) { return new QWidget(parent); }});
    // The scope is created after both notifications were posted, so it has to pick them up from
    // those already kept. It names no record, and the text expected below is that of the
    // notification without a record key.
    scope.resize(600, 400);
    scope.show();
    waitFor([&] { return scope.snackBar() != nullptr; });
    auto *snack = qobject_cast<QLabel *>(scope.snackBar());
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->text(), QStringLiteral("Copied Link!"));
    EXPECT_FALSE(snack->property("isError").toBool());
}

// Notes the record keys whose states are unloaded.
class UnloadRecorder final : public meta::StoreBase {
public:
    UnloadRecorder()
    {
        // The key is ignored and only the number of dispatches is counted; the tests compare it
        // with the number of record views they opened.
        on(store::unloadRecordState, [this](const meta::RecordKey &) { ++unloads; });
    }
    int unloads = 0;
};

TEST_F(RootTest, ClosingTheWindowAsksTheOpenRecordViewsFirst)
{
    UnloadRecorder recorder;
    QMainWindow window;
    window.resize(1000, 700);
    runTask(Main(window, steps()));
    auto *root = qobject_cast<MiravoltApp *>(window.centralWidget());
    ASSERT_TRUE(root);
    PageNavigationController &tabs = root->pageNavigationController();
    // The callback closes whichever tab is current. The record view must therefore be in front
    // when it is answered, or its callback would close another tab.
    shell_testing::GuardedPage edited(false, true, [&tabs] { tabs.closeCurrentTab(); });
    runTask(tabs.addTab(edited.page, QStringLiteral("Edited")));
    runTask(tabs.addTab(new QWidget, QStringLiteral("Plain")));
    // The home tab, "Edited" and "Plain" take the indexes 0, 1 and 2, which is what the focused
    // index is compared with below.
    ASSERT_EQ(tabs.openTabs().size(), 3u);

    // The question is dismissed: the window, the tab and its edits stay; no shutdown runs.
    window.close();
    processPendingEvents();
    EXPECT_EQ(edited.asked, 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(tabs.openTabs().size(), 3u);
    EXPECT_EQ(tabs.focusedIndex(), 1) << "the record view asks in front";
    EXPECT_EQ(edited.controller->state->objectRecord().changes().size(), 1u);
    EXPECT_EQ(recorder.unloads, 0);

    // "Discard": the record view closes its tab, then the window closes after the shutdown.
    edited.answer = form::LeaveDecision::Choice::Discard;
    window.close();
    waitFor([&] { return !window.isVisible(); });
    processPendingEvents();
    EXPECT_EQ(edited.asked, 2);
    EXPECT_EQ(recorder.unloads, 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "deleteStoredContextQueries");
}

TEST_F(RootTest, AWindowWhoseRecordViewsHoldNoEditsClosesAtOnce)
{
    UnloadRecorder recorder;
    QMainWindow window;
    runTask(Main(window, steps()));
    auto *root = qobject_cast<MiravoltApp *>(window.centralWidget());
    ASSERT_TRUE(root);
    PageNavigationController &tabs = root->pageNavigationController();
    shell_testing::GuardedPage unedited(false, false, [&tabs] { tabs.closeCurrentTab(); });
    runTask(tabs.addTab(unedited.page, QStringLiteral("Unedited")));
    // A record view outside the tabs (a dialog of the window) is asked too.
    auto *dialog = new QWidget(&window, Qt::Dialog);
    // This page has no tab to close, so its callback does nothing.
    shell_testing::GuardedPage inDialog(false, false, [] {});
    inDialog.page->setParent(dialog);

    window.close();
    waitFor([&] { return !window.isVisible(); });
    processPendingEvents();
    EXPECT_EQ(unedited.asked + inDialog.asked, 0);
    // One unload comes from the record view in the tab and one from the view in the dialog, both
    // without a question.
    EXPECT_EQ(recorder.unloads, 2) << "each record is settled and unloaded";
    EXPECT_TRUE(inDialog.guard->closing());
    EXPECT_EQ(events.front(), "deleteStoredContextQueries");
}

TEST_F(RootTest, AnExitRequestRunsTheShutdownAndQuits)
{
    QMainWindow window;
    runTask(Main(window, steps()));
    // The signal is raised only once Main has finished. Without a handler in place, SIGTERM would
    // by default end the test process itself.
    std::raise(SIGTERM);
    waitFor([&] { return std::find(events.begin(), events.end(), "quit") != events.end(); });
    EXPECT_EQ(events.front(), "deleteStoredContextQueries");
    EXPECT_EQ(events.at(1), "clearHierarchies");
}

// Runs the root against the fixture server, so the end-session request can be followed to the
// other end. SetUp replaces the one of the base class instead of extending it, because the
// configuration has to come from that server.
class RootFixtureTest : public RootTest {
protected:
    void SetUp() override
    {
        // The server is shared by the tests, so it is reset before the configuration is installed
        // from it.
        server.reset(true);
        shell_testing::installFixtureConfiguration(server);
        api::SessionDependencies::install({.deviceId = [] { return QStringLiteral("Dev1"); }});
        api::SignInDependencies::install({.applicationVersion = [] { return std::optional(QStringLiteral("4.5.12.3")); }});
    }
    void TearDown() override
    {
        // The base class runs the pending events, so the sign-in dependencies stay installed until
        // it has returned.
        RootTest::TearDown();
        api::SignInDependencies::install({});
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
};

TEST_F(RootFixtureTest, ClosingTheWindowEndsTheApiSessionOnceAndWaitsForIt)
{
    // The session is connected once for both rounds. This works because the end of a shutdown does
    // not remove it, so the second round again has a session to end.
    shell_testing::connectToFixture(server);
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing request" : "request answered");
        // Emptying the journal makes the count below cover this round alone.
        server.control("DELETE", QStringLiteral("journal"));
        if (failing)
            server.injectFault({{"method", "/end_session"}, {"kind", "http502"}});
        // Drops the "switchEnvironment false" that the end of the previous round recorded, so
        // index 0 is again the first step of this shutdown.
        events.clear();
        QMainWindow window;
        runTask(Main(window, steps()));
        window.close();
        waitFor([&] { return !window.isVisible(); });
        processPendingEvents();
        const QJsonArray ends = server.journal(QStringLiteral("POST /end_session"));
        // One entry is expected in the failing round too: a request answered with an error is
        // neither sent again nor allowed to stop the close.
        ASSERT_EQ(ends.size(), 1);
        const QJsonObject call = ends[0].toObject();
        EXPECT_EQ(call.value("metadata").toObject().value("x-deviceid").toString(), QStringLiteral("Dev1"));
        EXPECT_TRUE(call.value("metadata").toObject().value("content-type").toString().startsWith(
            QStringLiteral("application/x-www-form-urlencoded")));
        // Guards the range of three taken from the list on the next lines.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
                  (std::vector<std::string>{"deleteStoredContextQueries", "clearHierarchies", "switchEnvironment true"}));
        // The switch leaves the API session in place for the next round.
        api::switchEnvironment.dispatch(false);
        processPendingEvents();
    }
}

// The window's close and the exit request end the program whatever the shutdown meets: a
// server that takes the end-session request and never answers holds it a few seconds at most,
// and a step that throws (stored queries that cannot be deleted) is passed over, so neither
// leaves the window open nor makes a later exit request be ignored.
TEST_F(RootFixtureTest, TheShutdownEndsWithASilentServerAndAFailingStep)
{
    shell_testing::connectToFixture(server);
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent server" : "a failing step");
        server.control("DELETE", QStringLiteral("journal"));
        // The answer is held for 60,000 ms, so a window that closes sooner shows that the shutdown
        // stopped waiting by itself.
        if (silent)
            server.injectFault({{"method", "/end_session"}, {"kind", "delay"}, {"delayMs", 60'000}});
        // Each round starts from a fresh set of steps, so the throwing step replaces the harmless
        // one in its own round only.
        StartUpSteps failing = steps();
        if (!silent)
            failing.deleteStoredContextQueries = [this]() -> QCoro::Task<void> {
                // Noted before the throw, so "clearHierarchies" is expected at index 1 in both
                // rounds.
                events.push_back("deleteStoredContextQueries");
                throw std::runtime_error("the stored queries' folder is read-only");
                // Not reached, but its presence makes the lambda a coroutine. The exception then
                // travels through the returned task, as it would from a real step, instead of
                // leaving the call directly.
                co_return;
            };
        events.clear();
        QMainWindow window;
        runTask(Main(window, failing));
        window.close();
        waitFor([&] { return !window.isVisible(); });
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.at(1), "clearHierarchies") << "the steps after a failing one still run";

        // The exit request is heard after that close, and ends the program in the same way.
        events.clear();
        std::raise(SIGTERM);
        waitFor([&] { return std::find(events.begin(), events.end(), "quit") != events.end(); });
        api::switchEnvironment.dispatch(false);
        processPendingEvents();
    }
}

TEST(AppControllerTest, ReadsTheDrawerLockAndKeepsFindQueries)
{
    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore session(preferences);
    {
        // Nothing is stored yet, so this shows the starting value: locked. The block ends the
        // controller before the preference is changed for the next one.
        AppController absent;
        runTask(absent.loaded());
        EXPECT_TRUE(absent.drawerLocked());
    }

    preferences.setText(drawerLockedPreferenceKey, "\"yes\"");
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network(connectivity);
    ScopedNotificationStore notifications;
    meta::ConsoleCapture console;
    {
        // The stored text is valid JSON but a string, not a bool. The controller keeps the drawer
        // locked and reports the type on the console, which is why the capture is created before
        // it.
        AppController wrongType;
        runTask(wrongType.loaded());
        processPendingEvents();
        EXPECT_TRUE(wrongType.drawerLocked());
        EXPECT_TRUE(console.contains("isDrawerLocked is not a bool")) << console.text();
    }

    // The preference still holds the string, so this controller also starts locked and the first
    // toggle goes from true to false.
    AppController controller;
    runTask(controller.loaded());
    bool storedWhenHeard = false;
    // The store is read inside the listener, at the moment of the signal. A check after the toggle
    // could not tell whether the write came before or after it.
    QObject::connect(&controller, &AppController::changed, [&] {
        storedWhenHeard = preferences.value(drawerLockedPreferenceKey) == nlohmann::ordered_json(false);
    });
    runTask(controller.toggleDrawerLock());
    EXPECT_FALSE(controller.drawerLocked());
    EXPECT_TRUE(storedWhenHeard) << "the preference is written before the listeners hear";

    const auto key = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 5});
    // A query with no fields set still counts as saved; only saving std::nullopt for the same key
    // removes the entry.
    miravolt_api::FindQuery query;
    controller.saveFindQueryByObjectKey(key, query);
    EXPECT_TRUE(controller.getFindQueryByObjectKey(key));
    controller.saveFindQueryByObjectKey(key, std::nullopt);
    EXPECT_FALSE(controller.getFindQueryByObjectKey(key));

    // Starts from the narrow layout without workstation mode. The toggle that follows locks the
    // drawer again, so the mode alone decides the two results below.
    resetAppLayout();
    runTask(controller.toggleDrawerLock());
    EXPECT_FALSE(controller.shouldShowLockedDrawer()) << "only in workstation mode";
    widgets::workstationMode().set(true);
    EXPECT_TRUE(controller.shouldShowLockedDrawer());
    resetAppLayout();

    // After dispose() the next call of instance() must give a different object, so a reference
    // obtained earlier should not be kept across it.
    AppController &global = AppController::instance();
    global.dispose();
    EXPECT_TRUE(console.contains("Dispose App controller"));
    EXPECT_NE(&AppController::instance(), &global);
    processPendingEvents();
}

} // namespace
