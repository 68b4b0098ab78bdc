// The session-status switch, the restore, the header bar, the lost-connection dialog, the
// device scaffold and the version label.
#include "shell/views/authenticated_navigation.h"

#include "api/network/network_status.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/runtime/build_information.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/views/device_scaffold.h"
#include "shell/views/miravolt_app.h"
#include "shell/views/shell_hooks.h"
#include "shell/views/shell_views.h"
#include "sign_in_test_data.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "support/screenshot.h"
#include "run_task.h"

#include "miravolt_software/api_v4/system.pb.h"
#include "meta/runtime/provider.h"
#include <QVBoxLayout>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;

namespace {

// Puts the width class and the workstation latch back to their start.
void resetLayout()
{
    // Both values are shared by the whole process and workstation mode stays on once a wide width
    // was measured, so without this a case run at 1280 pixels would hand its wide layout to the
    // next one.
    widgets::workstationMode().set(false);
    widgets::deviceWidth().set(widgets::DeviceWidth::Narrow);
}

QWidget *page(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(name, parent);
    label->setObjectName(name);
    return label;
}

// Notes the environment switches.
class SwitchRecorder final : public meta::StoreBase {
public:
    // The subscription starts with construction, so a recorder must exist before the switch it is
    // meant to see is dispatched.
    SwitchRecorder() { on(api::switchEnvironment, [this](const bool &requested) { switches.push_back(requested); }); }
    std::vector<bool> switches;
};

// Runs the navigation over fake time, preferences and connectivity. A case dispatches a session, a
// setting or a connection report, lets the events run and then reads what the navigation shows.
// SetUp installs process-wide configuration and hooks, and TearDown empties the hooks and
// dependencies again.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLayout();
        sign_in_testing::installConfiguration();
        api::SessionDependencies::install({
            .isNetworkAvailable = []() -> QCoro::Task<bool> { co_return false; },
            .deviceId = [] { return QStringLiteral("Dev1"); },
        });
        ShellHooks::install({.refreshRecordStore = [this] { ++refreshes; }});
        set(meta::enableDesktopLayout()->update(true));
    }

    void TearDown() override
    {
        // Queued work runs while the hooks are still installed. They are emptied afterwards
        // because the refresh hook captures this fixture, which is gone after the case.
        processPendingEvents();
        ShellHooks::install({});
        api::SessionDependencies::install({});
        resetLayout();
    }

    void set(meta::ISettingPtr setting)
    {
        // The widgets may answer a setting through queued events, so these are run here and the
        // caller can check the result on its next line.
        meta::setSetting.dispatch(std::move(setting));
        processPendingEvents();
    }

    void setModel(const api::SessionModel &model)
    {
        api::setSession.dispatch(model);
        processPendingEvents();
    }

    // The root of the running client over the stand-in pages, in a window of `size`.
    std::unique_ptr<QMainWindow> window(QSize size)
    {
        auto w = std::make_unique<QMainWindow>();
        w->resize(size);
        auto *root = new QWidget(w.get());
        // The tab controller is provided on the root before the navigation is built beneath it, so
        // it can be found from the constructor on.
        meta::provide(root, &tabs);
        navigation = new AuthenticatedNavigation([](QWidget *p) { return page(QStringLiteral("Sign in"), p); },
                                                 [](QWidget *p) { return page(QStringLiteral("Select Environment"), p); },
                                                 [](QWidget *p) { return page(QStringLiteral("Home"), p); }, root);
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigation);
        w->setCentralWidget(root);
        // Pending events are left to the caller, because the first case has to see the navigation
        // before the restore has run.
        w->show();
        return w;
    }

    // Answers null when no such page has been built. A hit proves that the page exists under the
    // navigation, not that it is visible.
    QWidget *shown(const QString &name) const { return navigation->findChild<QWidget *>(name); }

    // The restored session's main layout with the API server reachable.
    std::unique_ptr<QMainWindow> connectedWindow()
    {
        api::restoreSession.dispatch();
        // A report takes effect only as fake time passes, so the clock has to move before
        // connected() is read.
        connectivity.report({"wifi"});
        clock.advance(std::chrono::seconds(3));
        auto w = window({1280, 800});
        processPendingEvents();
        // An ASSERT cannot stand in a function that returns a value, so callers that depend on the
        // connection assert it again themselves.
        EXPECT_TRUE(navigation->connected());
        return w;
    }

    // Declared first, so the fake clock is built before the stores and the network status and is
    // destroyed after them. The preference stores likewise precede what is built over them.
    testing_support::FakeClock clock;
    testing_support::FakePreferenceStore preferences;
    testing_support::FakePreferenceStore plainPreferences;
    // Held by pointer so that a case can end the store and open another over the same preferences,
    // as a restart of the client would.
    std::unique_ptr<api::ScopedSessionStore> session = std::make_unique<api::ScopedSessionStore>(preferences);
    meta::ScopedSettingsStore settings{plainPreferences};
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    PageNavigationController tabs;
    // Not owned: the widget belongs to the window or root it was built under, so the pointer is
    // stale once that is gone.
    AuthenticatedNavigation *navigation = nullptr;
    int refreshes = 0;
};

TEST_F(NavigationTest, FollowsTheStatusFromTheStartPageToTheMainLayout)
{
    auto w = window({800, 600});
    EXPECT_EQ(navigation->status(), api::SessionStatus::unknown) << "held until the restore";
    auto *start = qobject_cast<DeferredPage *>(navigation->current());
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->made()) << "the start page is made once it shows";
    EXPECT_TRUE(qobject_cast<InitPage *>(start->page()));
    testing_support::saveScreenshot(w.get(), QStringLiteral("init_page"));
    processPendingEvents();

    ASSERT_TRUE(api::sessionStore().restored());
    EXPECT_EQ(navigation->status(), api::SessionStatus::no_session);
    ASSERT_TRUE(navigation->scaffold());
    EXPECT_TRUE(shown(QStringLiteral("Sign in")));
    EXPECT_FALSE(navigation->scaffold()->drawer());
    testing_support::saveScreenshot(w.get(), QStringLiteral("sign_in_scaffold"));

    testing_support::runTask(tabs.addTab(new QWidget, QStringLiteral("/")));
    testing_support::runTask(tabs.addTab(new QWidget, QStringLiteral("Pump"), {.semanticLabel = QStringLiteral("Asset(1)")}));
    // The same model gives two statuses: with the environment switch requested it counts as
    // logged_in and shows the environment choice, without it, further down, it counts as
    // connected.
    setModel(sign_in_testing::signedInModel(std::nullopt).switchEnvironment(true));
    ASSERT_EQ(navigation->status(), api::SessionStatus::logged_in);
    EXPECT_EQ(tabs.openTabs().size(), 1u) << "all tabs but the home tab close";
    EXPECT_TRUE(shown(QStringLiteral("Select Environment")));
    // A QPointer turns null when its widget is deleted, which is how the check below can tell that
    // the pushed page went with the old scaffold.
    QPointer<QWidget> pushed = page(QStringLiteral("pushed"), nullptr);
    navigation->scaffold()->nestedNavigator()->push(pushed);

    EXPECT_EQ(refreshes, 0);
    setModel(sign_in_testing::signedInModel(std::nullopt));
    ASSERT_EQ(navigation->status(), api::SessionStatus::connected);
    EXPECT_EQ(refreshes, 1);
    // setModel has already run the events once. This second pass takes up what was still queued,
    // before the old page is checked.
    processPendingEvents();
    EXPECT_FALSE(pushed) << "the status change replaced the scaffold and its pages";
    EXPECT_TRUE(shown(QStringLiteral("Home")));
    ASSERT_TRUE(navigation->headerBar());
    EXPECT_EQ(navigation->headerBar()->height(), 50);

    set(meta::enableDesktopLayout()->update(false));
    EXPECT_FALSE(navigation->headerBar()) << "no header bar without the desktop layout";
}

TEST_F(NavigationTest, ARestoredConnectedSessionShowsTheMainLayoutWithoutTheSignInPage)
{
    setModel(sign_in_testing::signedInModel(std::nullopt));
    testing_support::runTask(api::sessionStore().save());
    // The old store has to go first. Assigning the new one directly would build it while the old
    // one still exists, and the old one's destructor would then run after the new one was set up.
    session.reset();
    session = std::make_unique<api::ScopedSessionStore>(preferences);

    // Counting the builder's calls also catches a sign-in page that was made briefly and replaced,
    // which a look at the final state would miss.
    int signInPages = 0;
    QWidget root;
    meta::provide(&root, &tabs);
    navigation = new AuthenticatedNavigation(
        [&](QWidget *p) {
            ++signInPages;
            return page(QStringLiteral("Sign in"), p);
        },
        [](QWidget *p) { return page(QStringLiteral("Select Environment"), p); },
        [](QWidget *p) { return page(QStringLiteral("Home"), p); }, &root);
    testing_support::waitFor([] { return api::sessionStore().restored(); });
    processPendingEvents();
    EXPECT_EQ(navigation->status(), api::SessionStatus::connected);
    EXPECT_EQ(signInPages, 0);
}

TEST_F(NavigationTest, OffersToSignInAgainAfterTenSecondsWithoutTheApiServer)
{
    SwitchRecorder recorder;
    setModel(sign_in_testing::signedInModel(std::nullopt));
    auto w = connectedWindow();
    ASSERT_TRUE(navigation->connected());
    const auto dialogs = [&] { return w->findChildren<QDialog *>().size(); };

    // Two seconds of fake time let the report take hold, so connected() has changed by the time
    // either helper returns.
    const auto lose = [&] {
        connectivity.report({"none"});
        clock.advance(std::chrono::seconds(2));
    };
    const auto regain = [&] {
        connectivity.report({"wifi"});
        clock.advance(std::chrono::seconds(2));
    };
    lose();
    ASSERT_FALSE(navigation->connected());
    EXPECT_TRUE(navigation->findChild<QWidget *>(QStringLiteral("cloudOff")));
    clock.advance(std::chrono::seconds(5)); // 7 s lost
    regain();                                // 9 s: regained
    // Far beyond the ten seconds, to show that regaining the connection cancelled the countdown
    // and did not merely delay the dialog.
    clock.advance(std::chrono::seconds(20));
    processPendingEvents();
    EXPECT_EQ(dialogs(), 0);

    lose();
    clock.advance(std::chrono::seconds(5));
    regain();
    lose(); // a second loss restarts the 10 s
    // With the 2 s inside lose() this is 11 s after the report and there is still no dialog. It
    // comes at 12 s, so the ten seconds run from when the loss took hold, not from the report.
    clock.advance(std::chrono::seconds(9));
    processPendingEvents();
    EXPECT_EQ(dialogs(), 0);
    clock.advance(std::chrono::seconds(1));
    processPendingEvents();
    ASSERT_EQ(dialogs(), 1);
    auto *dialog = w->findChild<QDialog *>();
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("There was a problem connecting the application."));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text(),
              QStringLiteral("Please check your internet connectivity and try signing in again."));
    testing_support::saveScreenshot(dialog, QStringLiteral("connectivity_dialog"));
    // QDialog calls reject() for the Escape key, so the user can leave only through the one
    // button.
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible()) << "not closed from outside";
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Sign In"));
    buttons[0]->click();
    processPendingEvents();
    // One click asks for exactly one switch, with true as its value.
    EXPECT_EQ(recorder.switches, std::vector<bool>{true});
}

// Working offline by choice, the user is not sent back to sign in when the server goes.
TEST_F(NavigationTest, OffersNoSignInWithoutTheApiServerWhileTheUserWorksOffline)
{
    setModel(sign_in_testing::signedInModel(std::nullopt));
    // Offline work is set up in two places, as a feature in the session store and as the user's
    // own setting. The end of this case turns off the setting alone, and that is enough to bring
    // the dialog back.
    miravolt_api::AvailableFeatures features;
    features.set_offline(true);
    api::sessionStore().setAvailableFeatures(features);
    api::sessionStore().enableFeaturesInDevelopment(true);
    set(meta::useAppInOfflineMode()->update(true));
    auto w = connectedWindow();
    ASSERT_TRUE(navigation->connected());

    connectivity.report({"none"});
    // Well past the 12 s after which the previous case gets its dialog.
    clock.advance(std::chrono::seconds(30));
    processPendingEvents();
    ASSERT_FALSE(navigation->connected());
    EXPECT_TRUE(w->findChildren<QDialog *>().isEmpty());

    // With offline work off again, the loss is told as before.
    set(meta::useAppInOfflineMode()->update(false));
    // A fresh loss is played through: connected again for 2 s, then lost for 12 s, which covers
    // the 2 s to take hold and the 10 s wait.
    connectivity.report({"wifi"});
    clock.advance(std::chrono::seconds(2));
    connectivity.report({"none"});
    clock.advance(std::chrono::seconds(12));
    processPendingEvents();
    EXPECT_EQ(w->findChildren<QDialog *>().size(), 1);
}

// The header is made again only where what it shows changed.
TEST_F(NavigationTest, ASettingsChangeKeepsTheHeaderBarUnlessWhatItShowsChanged)
{
    std::optional<QString> warning;
    // install() replaces the whole set of hooks, so the current ones are copied and one is added.
    // Starting from an empty set would drop the fixture's refresh hook.
    ShellHooks hooks = ShellHooks::current();
    // The variable is captured by reference, so a later assignment changes what the hook answers.
    // An empty optional means there is no warning.
    hooks.validateEnvironment = [&warning](const api::SessionModel &) { return warning; };
    ShellHooks::install(std::move(hooks));
    setModel(sign_in_testing::signedInModel(std::nullopt));
    auto w = connectedWindow();
    QPointer<QWidget> header = navigation->headerBar();
    ASSERT_TRUE(header);

    set(meta::enableMapViewPage()->update(true));
    EXPECT_EQ(navigation->headerBar(), header.data()) << "kept";

    // Assigning the variable notifies nobody. The settings change that follows makes the
    // navigation ask the hook again and find a different answer.
    warning = QStringLiteral("Not the production server");
    set(meta::enableMapViewPage()->update(false));
    processPendingEvents();
    EXPECT_FALSE(header) << "made again";
    ASSERT_TRUE(navigation->headerBar());
    auto *label = navigation->headerBar()->findChild<QLabel *>(QStringLiteral("nonProductionWarning"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->toolTip(), *warning);

    // Request mode changes the find box's types.
    header = navigation->headerBar();
    set(meta::enableRequestMode()->update(true));
    EXPECT_FALSE(header) << "made again";
    // The pointer went null with the old bar, so it is aimed at the new one. The map setting was
    // switched off above, so turning it on is again a real change.
    header = navigation->headerBar();
    set(meta::enableMapViewPage()->update(true));
    EXPECT_EQ(navigation->headerBar(), header.data()) << "kept";
}

TEST_F(NavigationTest, ConnectedLayoutAtBothWidths)
{
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        // The wide round comes first and leaves workstation mode on. Without the reset the 800
        // pixel round would still get a drawer.
        resetLayout();
        setModel(sign_in_testing::signedInModel(std::nullopt));
        api::restoreSession.dispatch();
        auto w = window(size);
        processPendingEvents();
        processPendingEvents();
        ASSERT_EQ(navigation->status(), api::SessionStatus::connected);
        const bool wide = size.width() > 940;
        EXPECT_EQ(widgets::workstationMode().value(), wide);
        EXPECT_EQ(navigation->scaffold() != nullptr, true);
        const DeviceScaffold *scaffold = navigation->findChild<DeviceScaffold *>();
        ASSERT_TRUE(scaffold);
        EXPECT_EQ(scaffold->drawer() != nullptr, wide);
        if (wide) {
            EXPECT_LT(scaffold->drawer()->x(), scaffold->nestedNavigator()->x()) << "the drawer stands at the left";
        }
        testing_support::saveScreenshot(w.get(), wide ? QStringLiteral("connected_wide") : QStringLiteral("connected_narrow"));
    }
}

TEST(DeviceScaffoldTest, WidthClassLatchesWorkstationModeOnTheFirstWideMeasurement)
{
    // The limit is exclusive: 940 is still narrow and 941 is the first wide width. The resizes
    // below check the same edge on a real widget.
    EXPECT_EQ(selectDeviceWidth(940), widgets::DeviceWidth::Narrow);
    EXPECT_EQ(selectDeviceWidth(941), widgets::DeviceWidth::Wide);
    EXPECT_EQ(selectDeviceWidth(std::nullopt), widgets::DeviceWidth::Unknown);
    EXPECT_EQ(deviceWidthText(widgets::DeviceWidth::Wide), QStringLiteral("DeviceWidth.Wide"));

    resetLayout();
    DeviceScaffold scaffold([](QWidget *p) { return page(QStringLiteral("content"), p); },
                            [](QWidget *p) { return page(QStringLiteral("drawer"), p); });
    scaffold.updateLayout();
    EXPECT_EQ(scaffold.lastWidth(), widgets::DeviceWidth::Narrow) << "not shown: no screen information";
    scaffold.resize(940, 500);
    scaffold.show();
    processPendingEvents();
    EXPECT_FALSE(widgets::workstationMode().value());
    EXPECT_FALSE(scaffold.drawer());
    scaffold.resize(941, 500);
    processPendingEvents();
    EXPECT_TRUE(widgets::workstationMode().value());
    EXPECT_TRUE(scaffold.drawer());
    // By itself 600 would be narrow, but once workstation mode is on, the width class stays Wide
    // and the drawer remains.
    scaffold.resize(600, 500);
    processPendingEvents();
    EXPECT_TRUE(widgets::workstationMode().value()) << "workstation mode stays on for the run";
    EXPECT_EQ(widgets::deviceWidth().value(), widgets::DeviceWidth::Wide);
    EXPECT_TRUE(scaffold.drawer());

    // Without a drawer builder no drawer, whatever the width.
    DeviceScaffold bare([](QWidget *p) { return page(QStringLiteral("content"), p); }, {});
    // Workstation mode is still on from the scaffold above, so the missing builder alone accounts
    // for the missing drawer.
    EXPECT_FALSE(bare.drawer());
    resetLayout();
}

TEST(DeviceScaffoldTest, BackPopsTheNestedNavigatorFirstAndNestedScaffoldsShowTheirContent)
{
    QWidget outside;
    EXPECT_FALSE(DeviceScaffold::of(&outside));
    // A widget with no scaffold above it counts as modal.
    EXPECT_TRUE(DeviceScaffold::isModal(&outside));

    DeviceScaffold scaffold([](QWidget *p) { return page(QStringLiteral("first"), p); }, {});
    QWidget *second = page(QStringLiteral("second"), nullptr);
    scaffold.nestedNavigator()->push(second);
    EXPECT_TRUE(scaffold.nestedNavigator()->isInTopRoute(second));
    // True means that the scaffold used up the step back by popping its own navigator. The first
    // page is never popped, so the second call answers false.
    EXPECT_TRUE(scaffold.handlePop());
    EXPECT_FALSE(scaffold.handlePop()) << "nothing left: the outer navigator may pop";

    // Built beneath a page of the outer scaffold, the inner one makes no navigator of its own and
    // shows its content directly. A lookup from that content stops at the nearest scaffold, the
    // inner one.
    auto *inner = new DeviceScaffold([](QWidget *p) { return page(QStringLiteral("inner"), p); }, {},
                                     scaffold.nestedNavigator()->top());
    EXPECT_FALSE(inner->nestedNavigator());
    EXPECT_TRUE(inner->findChild<QLabel *>(QStringLiteral("inner")));
    EXPECT_EQ(DeviceScaffold::of(inner->findChild<QLabel *>(QStringLiteral("inner"))), inner);
}

TEST(VersionLabelTest, ShowsTheVersionATapOpensTheLogFileALongPressTheSettings)
{
    testing_support::FakeClock clock;
    int logFiles = 0;
    int settingsPages = 0;
    ShellHooks::install({.showLogFile = [&] { ++logFiles; }, .showSettings = [&](QWidget *) { ++settingsPages; }});
    // Empty build information gives the text "na".
    meta::setBuildInformation({});
    WithVersionLabelOverlay overlay(new QWidget());
    overlay.resize(400, 300);
    overlay.show();
    EXPECT_EQ(overlay.label()->text(), QStringLiteral("na"));
    const QRect text(overlay.label()->mapTo(&overlay, QPoint(0, 0)), overlay.label()->size());
    EXPECT_EQ(text.top(), 10);
    // QRect::right() is left plus width minus one, so 399 in an overlay 400 wide means that the
    // label touches the right edge.
    EXPECT_EQ(text.right(), 399);
    const QRect area = overlay.touchArea()->geometry();
    // The touch area is larger than the text and passes the overlay's edges: its top is 10 - 25 =
    // -15 and its right 399 + 25 = 424.
    EXPECT_EQ(area, text.adjusted(-50, -25, 25, 50));

    const auto press = [&](QEvent::Type type) {
        // The area starts 50 pixels left of the text, so x = 5 lies beside the label and shows
        // that the margin takes presses too.
        const QPointF at(5, 30);
        QMouseEvent event(type, at, at, overlay.touchArea()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay.touchArea(), &event);
    };
    press(QEvent::MouseButtonPress);
    clock.advance(std::chrono::milliseconds(100));
    press(QEvent::MouseButtonRelease);
    EXPECT_EQ(logFiles, 1);
    EXPECT_EQ(settingsPages, 0);
    press(QEvent::MouseButtonPress);
    // A press held for exactly the limit already counts as long, and its release does not open the
    // log file as well.
    clock.advance(longPressDuration);
    press(QEvent::MouseButtonRelease);
    EXPECT_EQ(logFiles, 1);
    EXPECT_EQ(settingsPages, 1);
    // The hooks capture this case's local counters by reference, so they must be emptied before it
    // returns.
    ShellHooks::install({});
}

} // namespace
