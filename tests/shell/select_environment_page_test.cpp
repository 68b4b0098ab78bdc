// The environment selection page against the fixture server: the automatic choice and
// "Begin", the drop-downs after the production toggle, the connection failures and their error
// button, the session-change rule, and the way from the sign-in to the main layout and back.
#include "shell/views/app_drawer.h"
#include "shell/views/select_environment_page.h"

#include "api/network/network_status.h"
#include "api/signin/session_store.h"
#include "fixture_session.h"
#include "kept_layout_state.h"
#include "meta/settings/settings_store.h"
#include "shell/models/notification_store.h"
#include "shell/start_up.h"
#include "shell/views/authenticated_navigation.h"
#include "shell/views/miravolt_app.h"
#include "shell/views/shell_hooks.h"
#include "shell/views/search_page.h"
#include "shell/views/workstation_tabs.h"
#include "widgets/tabs/tab_view.h"
#include "meta/results/err.h"
#include "meta/results/http_service_error.h"
#include "shell/views/sign_in_page.h"
#include "shell/views/observe_and_navigate_deeplinks.h"
#include "shell/models/routes.h"
#include "fake_application_links.h"
#include "meta/keys/object_key.h"
#include "wire/forms/text_form.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "support/screenshot.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/widget_hooks.h"
#include "run_task.h"
#include "session_test_data.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::waitFor;

namespace {

// Lists the entries in display order, so a comparison also checks the sorting.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Needs the whole text of a label to match, not a part of it. isVisibleTo asks whether the label
// would show if the root did, so a label hidden inside the page does not count.
bool pageShows(const QWidget *root, const QString &text)
{
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->text() == text && label->isVisibleTo(root))
            return true;
    return false;
}

// What the error presenter was asked to show.
struct PresentedError {
    // Holds the captions alone, which are simple to compare. The callbacks behind them are kept in
    // presentedActions, so a test can press a button of a dialog that never opened.
    meta::FailurePtr error;
    QStringList actions;
    bool coalesce = true;
};

// Runs the page against the shared fixture server, with fake preferences and connectivity, and
// catches the error dialogs. The scoped members are in place before SetUp runs and are undone
// after TearDown.
class SelectEnvironmentFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is shared between tests, so whatever an earlier test left in it is cleared
        // before the configuration points at it.
        server.reset(true);
        shell_testing::installFixtureConfiguration(server);
        api::SessionDependencies::install({.deviceId = [] { return QStringLiteral("Dev1"); }});
        api::SignInDependencies::install({.applicationVersion = [] { return std::optional(QStringLiteral("4.5.12.3")); }});
        // Replaces the dialog that would otherwise wait for a person. The call returns the
        // presenter it replaced, which TearDown puts back.
        previousPresenter = widgets::setErrorPresenter(
            [this](QWidget *, const meta::FailurePtr &error, const widgets::DialogActions &actions, bool coalesce) {
                PresentedError shown{error, {}, coalesce};
                for (const auto &[caption, action] : actions)
                    shown.actions << caption;
                presented.push_back(shown);
                // Overwritten by each dialog, so it belongs to the last entry of presented.
                presentedActions = actions;
            });
    }
    void TearDown() override
    {
        // Work still queued runs while the test's presenter and dependencies are installed.
        // Restoring them first would let a late error reach the real dialog.
        processPendingEvents();
        widgets::setErrorPresenter(previousPresenter);
        api::SessionDependencies::install({});
        api::SignInDependencies::install({});
    }

    // A page on the signed-in session; "Begin" records the session it hands on.
    std::unique_ptr<SelectEnvironmentPage> openPage()
    {
        // The sign-in has to come before the page is made, as the page works on the signed-in
        // session.
        shell_testing::signInToFixture(server);
        auto page = std::make_unique<SelectEnvironmentPage>(
            [this](QWidget *, const api::SessionModel &model) { confirmed.push_back(model); });
        // A fixed size keeps the layout and the screenshots the same from run to run.
        page->resize(1000, 700);
        page->show();
        return page;
    }

    // The select-environment requests, by either address.
    int fetchCount()
    {
        // Counts both addresses together, so a test need not know which of them the client used.
        return server.journal(QStringLiteral("POST /sessions/select-environment-model")).size() +
               server.journal(QStringLiteral("POST /api/accounts/select-environment-model")).size();
    }

    // Waits until no attempt and no fetch is under way and the status is one of those given. It
    // looks at the present state only, so the work must have been started before the call. Naming
    // both Available and NotAvailable lets an unexpected outcome end the wait and fail in the
    // check that follows, where the cause is easier to see.
    static void waitForStatus(SelectEnvironmentPage &page, std::initializer_list<ConnectionStatus> statuses)
    {
        waitFor([&] {
            return !page.model()->busy() && !page.model()->statusMessage() &&
                   std::find(statuses.begin(), statuses.end(), page.model()->connectionStatus()) != statuses.end();
        });
    }

    shell_testing::KeptLayoutState keptLayout; // first, so that it is put back last
    // A reference to the one server of the test program, so faults and journal entries would carry
    // over without the reset in SetUp.
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // Declared before the session store that is built on it, so it also outlives that store. The
    // connectivity service and the network status below keep the same order.
    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore session{preferences};
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    ScopedNotificationStore notifications;
    std::vector<api::SessionModel> confirmed;
    std::vector<PresentedError> presented;
    widgets::DialogActions presentedActions;
    widgets::ErrorPresenter previousPresenter;
};

TEST_F(SelectEnvironmentFixtureTest, ChoosesThePreferredPairAndBeginHandsItsSessionOn)
{
    auto page = openPage();
    // Accepts a failed attempt as well, so that a connection that cannot be made shows up as a
    // wrong status two lines on.
    waitForStatus(*page, {ConnectionStatus::Available, ConnectionStatus::NotAvailable});
    processPendingEvents();
    EXPECT_EQ(page->model()->connectionStatus(), ConnectionStatus::Available);
    EXPECT_FALSE(page->findChild<QComboBox *>(QStringLiteral("organisationDropdown"))) << "one own organisation";
    EXPECT_FALSE(page->findChild<QComboBox *>(QStringLiteral("applicationDropdown"))) << "a single instance";
    auto *databases = page->findChild<QComboBox *>(QStringLiteral("databaseDropdown"));
    ASSERT_TRUE(databases) << "a single database still shows its drop-down";
    EXPECT_EQ(comboTexts(databases), QStringList{QStringLiteral("harbourside_prod")});
    EXPECT_EQ(databases->currentText(), QStringLiteral("harbourside_prod"));
    // The page's organisation is known although no organisation drop-down is shown, as it comes
    // from the selection and not from the widget.
    EXPECT_EQ(page->organisationInfo().name, "Harbourside Council");
    auto *begin = page->findChild<QAbstractButton *>(QStringLiteral("BeginButton"));
    ASSERT_TRUE(begin);
    testing_support::saveScreenshot(page.get(), QStringLiteral("select_environment_begin"));

    // Opening the page sends exactly one request. The counts in the next test build on this.
    EXPECT_EQ(fetchCount(), 1);
    begin->click();
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].apiSession()->application()->name, "Harbourside Assets");
    // The session handed on already holds a connection, so the receiver need not connect again.
    EXPECT_TRUE(confirmed[0].apiSession()->isConnected());
}

TEST_F(SelectEnvironmentFixtureTest, TheToggleShowsEveryEntryAndAFailedInstanceOffersItsError)
{
    auto page = openPage();
    waitForStatus(*page, {ConnectionStatus::Available});
    auto *toggle = page->findChild<widgets::IconButton *>(QStringLiteral("togglePreferredButton"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Toggle production instances"));
    // Taken before the click, because the same button changes its colour with the filter and the
    // two states are compared below.
    const QColor filtering = toggle->iconColor();
    toggle->click();
    // The preference is written some time after the click, so the test waits for the value to
    // appear instead of reading it at once.
    waitFor([&] { return preferences.value(onlyShowPreferredInstancesKey).has_value(); });
    waitForStatus(*page, {ConnectionStatus::Available});
    EXPECT_EQ(*preferences.value(onlyShowPreferredInstancesKey), false);
    EXPECT_EQ(toggle->iconColor(), QColor(Qt::white));
    EXPECT_NE(filtering, QColor(Qt::white));

    // Looked up after the toggle, since two of the three drop-downs do not exist while the filter
    // leaves a single entry.
    auto *organisations = page->findChild<QComboBox *>(QStringLiteral("organisationDropdown"));
    auto *databases = page->findChild<QComboBox *>(QStringLiteral("databaseDropdown"));
    auto *applications = page->findChild<QComboBox *>(QStringLiteral("applicationDropdown"));
    ASSERT_TRUE(organisations && databases && applications);
    EXPECT_EQ(comboTexts(organisations), (QStringList{QStringLiteral("Coastal Water Board"), QStringLiteral("Harbourside Council")}));
    // Index 1 is the user's own organisation in the sorted list. The other entry has no font of
    // its own at all, so it keeps the default one.
    EXPECT_TRUE(organisations->itemData(1, Qt::FontRole).value<QFont>().bold()) << "the own organisation in bold";
    EXPECT_FALSE(organisations->itemData(0, Qt::FontRole).isValid());
    EXPECT_EQ(comboTexts(databases), (QStringList{QStringLiteral("harbourside_prod"), QStringLiteral("harbourside_training")}));
    // Both instances belong to the same organisation; the second is there only because the filter
    // is off.
    EXPECT_EQ(comboTexts(applications), (QStringList{QStringLiteral("Harbourside Assets"), QStringLiteral("Harbourside Training")}));
    EXPECT_EQ(applications->placeholderText(), QStringLiteral("Select an Application"));
    EXPECT_EQ(applications->maxVisibleItems(), 10);

    // The training instance's server answers nothing.
    Q_EMIT applications->activated(1);
    // The activated signal above stands for a choice by the user, which setCurrentIndex would not
    // send. Running the events lets the page show its connecting state before that state is
    // checked.
    processPendingEvents();
    // Found again by name instead of using the earlier pointer, as the page may have replaced its
    // widgets after the choice.
    auto *dimmed = page->findChild<QComboBox *>(QStringLiteral("databaseDropdown"));
    EXPECT_FALSE(dimmed->isEnabled()) << "inert while connecting";
    waitForStatus(*page, {ConnectionStatus::NotAvailable, ConnectionStatus::Available});
    EXPECT_EQ(page->model()->connectionStatus(), ConnectionStatus::NotAvailable);
    EXPECT_TRUE(pageShows(page.get(), QStringLiteral("Could not connect to database")));
    // The address of the instance that failed, so the error can be tied to the server the user
    // picked and not to the one that was connected before.
    EXPECT_EQ(page->model()->errorEndpoint(), QUrl(QStringLiteral("http://127.0.0.1:9")));
    auto *error = page->findChild<QAbstractButton *>(QStringLiteral("errorButton"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->toolTip(), QStringLiteral("View error"));
    testing_support::saveScreenshot(page.get(), QStringLiteral("select_environment_not_available"));
    error->click();
    processPendingEvents();
    ASSERT_EQ(presented.size(), 1u);
    // The order matters below, where the second action is called by its index.
    EXPECT_EQ(presented[0].actions,
              (QStringList{QStringLiteral("Close"), QStringLiteral("Refresh Session"), QStringLiteral("Sign out")}));
    presentedActions.at(1).second(); // Refresh Session fetches again
    waitForStatus(*page, {ConnectionStatus::NotAvailable, ConnectionStatus::Available});
    // Opening the page accounts for one request. The toggle, the choice of the instance and the
    // refresh together add exactly two more.
    EXPECT_EQ(fetchCount(), 3);

    // Pressed again: the first list again, and the preference written twice.
    const int writes = preferences.writeCount();
    toggle->click();
    // Waits on the number of writes, because the first press already left a value and a wait for
    // any value would end at once.
    waitFor([&] { return preferences.writeCount() > writes; });
    waitForStatus(*page, {ConnectionStatus::Available, ConnectionStatus::NotAvailable});
    EXPECT_EQ(*preferences.value(onlyShowPreferredInstancesKey), true);
    // The filter is on again, so one organisation is left and its drop-down goes away.
    EXPECT_FALSE(page->findChild<QComboBox *>(QStringLiteral("organisationDropdown")));
    EXPECT_EQ(comboTexts(page->findChild<QComboBox *>(QStringLiteral("databaseDropdown"))),
              QStringList{QStringLiteral("harbourside_prod")});
}

TEST_F(SelectEnvironmentFixtureTest, AFailedFetchShowsNoListsAndAPullFetchesAgain)
{
    // A failed fetch: no lists, and the error button beside the panel says why (a lost server
    // is not an account without databases); its dialog offers to fetch again.
    for (const char *path : {"/sessions/select-environment-model", "/api/accounts/select-environment-model"})
        server.injectFault({{"method", path}, {"kind", "http502"}});
    auto page = openPage();
    // Needs both conditions. The message is also absent before a fetch starts, so its absence
    // alone would not prove that the fetch has failed.
    waitFor([&] { return !page->model()->statusMessage() && page->model()->error(); });
    processPendingEvents();
    EXPECT_TRUE(pageShows(page.get(), QStringLiteral("No databases are registered for your use")));
    // The error button is looked for inside this row, so a button elsewhere on the page does not
    // satisfy the check.
    QWidget *row = page->findChild<QWidget *>(QStringLiteral("fetchErrorRow"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->findChild<QAbstractButton *>(QStringLiteral("errorButton")));
    testing_support::saveScreenshot(page.get(), QStringLiteral("select_environment_failed_fetch"));

    // A pull past the top of the view fetches again.
    const int fetches = fetchCount();
    QWidget *viewport = page->scaffold()->scrollArea()->viewport();
    // Pressed 10 pixels below the top and released exactly pullDistance further down. With a
    // distance of 80, for example, that would be from 10 to 90, so the shortest pull that should
    // count is the one tested.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 10));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 10 + SelectEnvironmentScaffold::pullDistance));
    waitForStatus(*page, {ConnectionStatus::NotAvailable, ConnectionStatus::Available});
    // Compared with the count taken before the pull, so the test does not depend on how many
    // requests the failed fetch had made.
    EXPECT_EQ(fetchCount(), fetches + 1);
}

// Drives the page through faked operations, so each kind of failure can be produced exactly. The
// kind decides the tool tip, the buttons of the dialog and whether the presenter may coalesce it.
TEST_F(SelectEnvironmentFixtureTest, TheErrorButtonFollowsTheKindOfFailure)
{
    std::vector<QUrl> certificates;
    ShellHooks hooks;
    // Records the address instead of opening the real certificate step.
    hooks.addCertificate = [&](QWidget *, const QUrl &address) { certificates.push_back(address); };
    ShellHooks::install(hooks);
    struct Case {
        const char *name;
        meta::FailurePtr failure;
        QString toolTip;
        QStringList actions;
        bool coalesce;
    };
    // The first two cases need an answer of their own: a certificate to add, or a strange page to
    // look at. Their dialogs are shown with coalesce off, while the ordinary failure has it on and
    // offers the three usual actions.
    const Case cases[] = {
        {"a certificate failure",
         std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled,
                                     "CERTIFICATE_VERIFY_FAILED: unable to get local issuer certificate"),
         QStringLiteral("The server certificate could not be validated for\n\nhttps://api.example.org"),
         {QStringLiteral("Add Certificate Chain"), QStringLiteral("Ok")}, false},
        {"an HTML answer",
         std::make_shared<meta::HttpServiceError>(meta::HttpServiceError::fromResponse(
             "api.example.org", "POST", "/auth", 502, "text/html", "<html><body>proxy</body></html>")),
         QStringLiteral("The server returned a strange response.\n\nTap this message to view the response"), {}, false},
        {"any other failure", std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "refused"),
         QStringLiteral("View error"),
         {QStringLiteral("Close"), QStringLiteral("Refresh Session"), QStringLiteral("Sign out")}, true},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so the check for exactly one dialog counts this case alone.
        presented.clear();
        SelectEnvironmentOperations ops;
        ops.getSelectEnvironmentViewModel =
            [](api::SessionModel) -> QCoro::Task<meta::Result<api::SelectEnvironmentViewModelResponse>> {
            // One application and one database are enough for the automatic choice, so the refresh
            // goes straight on to the connection attempt.
            co_return meta::Result<api::SelectEnvironmentViewModelResponse>::success(
                api::SelectEnvironmentViewModelResponse{{session_testing::application()}, {session_testing::database()}});
        };
        // A copy that the lambda below takes by value. The failure is then held by shared
        // ownership for as long as the operation can be called.
        const meta::FailurePtr failure = c.failure;
        ops.authenticateWithAndConnectToApplication =
            [failure](api::SessionModel, api::RegisteredDatabase, api::RegisteredApplication, bool,
                      std::optional<int>) -> QCoro::Task<meta::Result<api::SessionModel>> {
            co_return meta::Result<api::SessionModel>(failure);
        };
        SelectEnvironmentPage page([](QWidget *, const api::SessionModel &) {}, ops);
        // The faked calls answer at once, so when the refresh is done the failed attempt is done
        // too and the status can be checked without a wait.
        runTask(page.model()->refresh());
        processPendingEvents();
        ASSERT_EQ(page.model()->connectionStatus(), ConnectionStatus::NotAvailable) << c.name;
        auto *button = page.findChild<QAbstractButton *>(QStringLiteral("errorButton"));
        ASSERT_TRUE(button) << c.name;
        EXPECT_EQ(button->toolTip(), c.toolTip) << c.name;
        button->click();
        processPendingEvents();
        ASSERT_EQ(presented.size(), 1u) << c.name;
        EXPECT_EQ(presented[0].actions, c.actions) << c.name;
        EXPECT_EQ(presented[0].coalesce, c.coalesce) << c.name;
        // Only the certificate case has this action. Calling it must pass on the application's
        // address through the hook installed above.
        if (!c.actions.isEmpty() && c.actions.front() == QStringLiteral("Add Certificate Chain")) {
            presentedActions.front().second();
            EXPECT_EQ(certificates, std::vector<QUrl>{QUrl(QStringLiteral("https://api.example.org"))});
        }
    }
    // The hooks are global and the installed one refers to the local list of certificates, so it
    // is taken out before that list goes away.
    ShellHooks::install({});
}

// Tests the rule alone, with built session models and no page or server. Replacing the model would
// lose the user's lists and choice, so most of the changes below must leave it in place.
TEST(SelectEnvironmentPageRuleTest, OnlyChangesOfStatusSwitchingOrConnectingReplaceTheModel)
{
    using namespace session_testing;
    // Builds a session from the three things the rule depends on: whether a pair is chosen,
    // whether a switch was asked for, and whether an authentication flow is running.
    const auto model = [](bool apiPair, bool switchRequested, std::optional<api::AuthenticationFlowState> flow) {
        api::SessionModel::Fields fields{.sessionParameters = api::SessionParameters(info())};
        fields.servicesSession = servicesSession();
        api::MiravoltApiSession::Fields api{.sessionInfo = info()};
        if (apiPair) {
            api.application = application();
            api.database = database();
        }
        fields.apiSession = api::MiravoltApiSession(api);
        fields.switchEnvironmentRequested = switchRequested;
        fields.authenticationState = std::move(flow);
        return api::SessionModel(fields);
    };
    // The starting point of every case: signed in, a switch asked for, no pair and no flow.
    const api::SessionModel plain = model(false, true, std::nullopt);
    // The cases are meant as changes from a logged-in session. If the built model had another
    // status, their results would mean something else.
    ASSERT_EQ(plain.status(), api::SessionStatus::logged_in);
    const api::AuthenticationFlowState flowing(api::AuthenticationFlowStatus::authentication_expected);
    struct Case {
        const char *name;
        api::SessionModel next;
        bool replaced;
    };
    // The second and third case differ only in the pair. With a pair, the end of switching is the
    // normal way out and the model stays; without one, the same change replaces it. The last case
    // shows that signing out does not replace it either.
    const Case cases[] = {
        {"the same state with other tokens", model(false, true, std::nullopt), false},
        {"switching ends: a pair preselected and no switch asked", model(true, false, std::nullopt), false},
        {"no switch and no pair: switching changes", model(false, false, std::nullopt), true},
        {"connecting starts", model(false, false, flowing), true},
        {"signed out", api::SessionModel::noSession(api::SessionParameters(info())), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(switchingStatusChanged(plain, c.next, false), c.replaced) << c.name;
}

// Adds the start of the whole application to the page fixture, so the tests go from the sign-in
// form through "Begin" to the tabs.
class EnvironmentEndToEndTest : public SelectEnvironmentFixtureTest {
protected:
    StartUpSteps steps()
    {
        StartUpSteps s;
        // Does nothing, so the start does not ask the machine for its details.
        s.initDeviceInfo = []() -> QCoro::Task<void> { co_return; };
        // Closing the window must not end the test program, which still has checks and further
        // tests to run.
        s.quit = [] {};
        return s;
    }
    // Waits for the environment page's attempt; the demo pair must be chosen. Answers "Begin".
    QAbstractButton *beginOffered(QWidget &window)
    {
        // The page appears only after the sign-in has been answered, so its existence has to be
        // awaited before its model can be used.
        waitFor([&] { return window.findChild<SelectEnvironmentPage *>() != nullptr; });
        auto *page = window.findChild<SelectEnvironmentPage *>();
        waitForStatus(*page, {ConnectionStatus::Available, ConnectionStatus::NotAvailable});
        processPendingEvents();
        EXPECT_EQ(page->model()->selectedDatabase()->connectionName, "harbourside_prod");
        EXPECT_EQ(page->model()->selectedApplication()->name, "Harbourside Assets");
        // May be null if the page offers no button; callers check the pointer before they click.
        return page->findChild<QAbstractButton *>(QStringLiteral("BeginButton"));
    }
    // Belongs to the fixture and not to a window, so the settings written by the first window are
    // still there when the second one starts.
    testing_support::FakePreferenceStore plainPreferences;
};

TEST_F(EnvironmentEndToEndTest, SignInChooseBeginAndStartAgain)
{
    {
        // Declared before the window, so the window is destroyed while the settings store is still
        // installed.
        meta::ScopedSettingsStore settings{plainPreferences};
        QMainWindow window;
        window.resize(1280, 800);
        runTask(Main(window, steps()));
        // The stored session is read some time after the start. Until that is done it is not
        // decided whether the sign-in page is needed.
        waitFor([] { return api::sessionStore().restored(); });
        processPendingEvents();
        auto *signIn = window.findChild<SignInWithEmailPage *>();
        ASSERT_TRUE(signIn);
        signIn->findChild<QLineEdit *>(QStringLiteral("email"))->setText(shell_testing::demoUser);
        auto *password = signIn->findChild<QLineEdit *>(QStringLiteral("password"));
        password->setText(shell_testing::demoPassword);
        testing_support::saveScreenshot(&window, QStringLiteral("environment_e2e_sign_in"));
        // Return in the password field submits the form, so the test needs no button for it.
        QTest::keyClick(password, Qt::Key_Return);
        QAbstractButton *begin = beginOffered(window);
        ASSERT_TRUE(begin);
        testing_support::saveScreenshot(&window, QStringLiteral("environment_e2e_select"));
        begin->click();
        // "Begin" hands the session to the store, and the main layout depends on the store's
        // status. The wait is therefore on the store and not on the page.
        waitFor([] { return api::sessionStore().model().status() == api::SessionStatus::connected; });
        processPendingEvents();
        EXPECT_TRUE(window.findChild<QWidget *>(QStringLiteral("headerBar")));
        // The home tab, whose body is the home page showing the dashboard.
        waitFor([&] { return window.findChild<WorkstationTabView *>() != nullptr; });
        processPendingEvents();
        auto *root = window.findChild<MiravoltApp *>();
        ASSERT_TRUE(root);
        const std::vector<Tab> &tabs = root->pageNavigationController().openTabs();
        ASSERT_EQ(tabs.size(), 1u);
        EXPECT_EQ(tabs[0].title, QStringLiteral("Home"));
        EXPECT_EQ(tabs[0].semanticLabel, QStringLiteral("Home"));
        // The tab holds a wrapper whose real page is reached through page(), so two casts are
        // needed to get at the home page.
        auto *deferred = qobject_cast<DeferredPage *>(tabs[0].body.data());
        ASSERT_TRUE(deferred);
        auto *home = qobject_cast<SearchPage *>(deferred->page());
        ASSERT_TRUE(home);
        // The window is 1280 pixels wide, which must give the wide layout with the drawer beside
        // the content.
        EXPECT_FALSE(home->narrowLayout());
        EXPECT_TRUE(home->isVisible());
        EXPECT_TRUE(home->findChild<QWidget *>(QStringLiteral("Dashboard")));
        EXPECT_EQ(window.findChild<WorkstationTabView *>()->tabView()->tabs().size(), 1u);
        // The complete drawer stands beside the Home tab.
        auto *drawer = window.findChild<CompleteAppDrawerContent *>();
        ASSERT_TRUE(drawer);
        EXPECT_TRUE(drawer->isVisible());
        // Both points are turned into window coordinates: the right edge of the drawer must not
        // lie beyond the left edge of the home page, so the two do not overlap.
        EXPECT_LE(drawer->mapTo(&window, QPoint(drawer->width(), 0)).x(), home->mapTo(&window, QPoint(0, 0)).x());
        testing_support::saveScreenshot(&window, QStringLiteral("environment_e2e_home"));

        // Clears the journal, so the request counted below can only come from closing the window.
        server.control("DELETE", QStringLiteral("journal"));
        window.close();
        waitFor([&] { return !window.isVisible(); });
        processPendingEvents();
        // Closing ends the session on the server once. A second request would mean that the way
        // out was taken twice.
        EXPECT_EQ(server.journal(QStringLiteral("POST /end_session")).size(), 1);
    }
    // A new root on fresh stores over the same preferences.
    api::ScopedSessionStore secondSession{preferences};
    // The same stored preferences as in the first run, now under new store objects. What the
    // second window knows can only come from what the first one saved.
    meta::ScopedSettingsStore settings{plainPreferences};
    QMainWindow window;
    window.resize(1280, 800);
    runTask(Main(window, steps()));
    // No email or password is entered this time, so reaching the page with the same pair proves
    // that the sign-in was kept.
    EXPECT_TRUE(beginOffered(window));
    testing_support::saveScreenshot(&window, QStringLiteral("environment_e2e_restarted"));
}

// The link of the platform opens its object once the environment is chosen; a link passed on
// while the client runs opens a second tab.
TEST_F(EnvironmentEndToEndTest, AStartUpLinkOpensItsObjectAfterBeginAndAPassedOnLinkASecond)
{
    // Kept so that the configuration, which is global, can be put back at the end.
    const api::DeploymentConfiguration previous = api::DeploymentConfiguration::current();
    // Gives the links the host that both addresses below use.
    api::DeploymentConfiguration::install(previous.withDeepLinkHost(QStringLiteral("links.example.org")));
    // The link handling keeps state beyond a single window. It is reset before and after, so
    // neither an earlier test nor this one affects the next.
    ObserveAndNavigateDeepLinks::resetForTesting();
    FakeApplicationLinks links;
    // Waiting before the window exists, like a link that started the program. It has to be held
    // through the sign-in and the choice of the environment.
    links.initial = QStringLiteral("miravolt://links.example.org/?objectType=Asset&objectId=1");
    DeepLinkDependencies::install({.links = [&]() -> platform::ApplicationLinks & { return links; }});
    {
        // Lets the test pass the guard time of the links below without really waiting.
        testing_support::FakeClock clock;
        meta::ScopedSettingsStore settings{plainPreferences};
        QMainWindow window;
        window.resize(1280, 800);
        runTask(Main(window, steps()));
        waitFor([] { return api::sessionStore().restored(); });
        processPendingEvents();
        auto *signIn = window.findChild<SignInWithEmailPage *>();
        ASSERT_TRUE(signIn);
        signIn->findChild<QLineEdit *>(QStringLiteral("email"))->setText(shell_testing::demoUser);
        auto *password = signIn->findChild<QLineEdit *>(QStringLiteral("password"));
        password->setText(shell_testing::demoPassword);
        QTest::keyClick(password, Qt::Key_Return);
        QAbstractButton *begin = beginOffered(window);
        ASSERT_TRUE(begin);
        begin->click();
        waitFor([] { return api::sessionStore().model().status() == api::SessionStatus::connected; });
        auto *root = window.findChild<MiravoltApp *>();
        ASSERT_TRUE(root);
        // A reference to the controller's own list, so the waits below see tabs that are added
        // later.
        const auto &tabs = root->pageNavigationController().openTabs();
        // The Home tab and the tab of the linked object, which comes second.
        waitFor([&] { return tabs.size() == 2; });
        // Builds the expected label from the object's type and id with the program's own text
        // form, so the check is not tied to how that form is written.
        const auto asset = [](int id) {
            return QString::fromStdString(wire::textForm(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id})));
        };
        EXPECT_EQ(tabs[1].semanticLabel, asset(1));

        // Past the guard of deep links and the tab guard, a passed-on link opens a second tab.
        clock.advance(std::chrono::seconds(3));
        // The tab guard is cleared by hand, as moving the clock is not relied on for it. Either
        // guard could otherwise swallow the second link.
        Routes::clearTabGuard();
        links.send(QStringLiteral("miravolt://links.example.org/?objectType=Asset&objectId=7"));
        waitFor([&] { return tabs.size() == 3; });
        // The new tab is added behind the first linked one, which stays open.
        EXPECT_EQ(tabs[2].semanticLabel, asset(7));
        testing_support::saveScreenshot(&window, QStringLiteral("deep_link_tabs"));
        window.close();
        waitFor([&] { return !window.isVisible(); });
        processPendingEvents();
    }
    // The installed function refers to the local links object, so it is removed before that object
    // is destroyed.
    DeepLinkDependencies::install({});
    ObserveAndNavigateDeepLinks::resetForTesting();
    api::DeploymentConfiguration::install(previous);
}

} // namespace
