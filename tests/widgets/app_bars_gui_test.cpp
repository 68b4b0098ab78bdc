/*
 * Drives the app bars, the switch dialog, the scaffold and the organisation header as shown
 * widgets in one 800 by 600 window with a Navigator. Time and connectivity are fakes that a test
 * moves by hand, and the session is a scoped one that useSession replaces. Changes reach the
 * widgets through queued work, so the tests process pending events between an action and its
 * check. Process-wide settings such as workstation mode, the pinned item deactivator and the home
 * opener are put back by the test that changes them. The last fixture adds the fixture server for
 * real picture requests.
 */
#include "session_models.h"
#include "widgets_fixture.h"

#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "widgets/appbars/app_bar_for_tab_view.h"
#include "widgets/appbars/app_bar_hooks.h"
#include "widgets/appbars/app_bar_with_filter.h"
#include "widgets/appbars/environment_warning.h"
#include "widgets/appbars/list_interfaces.h"
#include "widgets/appbars/organisation_header.h"
#include "widgets/appbars/pseudo_app_bar_header.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/navigation/navigator.h"
#include "widgets/tabs/tab_controller.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_installer.h"

#include "api/network/network_status.h"
#include "api/session/deployment_configuration.h"
#include "api/signin/session_actions.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {

using namespace widgets;
using testing_support::processPendingEvents;
using widgets_testing::EnvironmentFlags;
using widgets_testing::environmentModel;

// The members are destroyed in reverse order, so the window and its child widgets go while the
// session, the network status and the clock still exist. `network` refers to `connectivity` and
// must stay declared after it.
class AppBarsGuiTest : public widgets_testing::WidgetsTest {
protected:
    AppBarsGuiTest()
    {
        installTheme(getMiravoltThemData());
        window.resize(800, 600);
        navigator = new Navigator(&window);
        navigator->resize(800, 600);
        clock.advance(2s);
    }

    void useSession(const EnvironmentFlags &flags)
    {
        // The old session ends before the next model is built, so the two scoped sessions never
        // overlap.
        session.reset();
        session.emplace(environmentModel(flags));
        processPendingEvents();
    }

    // Looks a button up by its object name, not its text, at any depth below the window. Hidden
    // matches are passed over, and the answer is null when no match is visible.
    QAbstractButton *visibleButton(const QString &caption)
    {
        for (QAbstractButton *b : window.findChildren<QAbstractButton *>(caption))
            if (b->isVisible())
                return b;
        return nullptr;
    }

    testing_support::FakeClock clock;
    testing_support::FakeConnectivityService connectivity{{"wifi"}};
    api::ScopedNetworkStatus network{connectivity};
    std::optional<testing_support::ScopedSession> session;
    QWidget window;
    // Owned by `window` as its child, so it is not deleted here.
    Navigator *navigator;
};

// Records the actions the switch dialog dispatches, in order.
class SessionActionRecorder final : public meta::StoreBase {
public:
    // Listens from construction on. An end without a session id is recorded as "end" and one with
    // an id as "end" followed by that id, so a test can tell the two apart.
    SessionActionRecorder()
    {
        on(api::endApiSession, [this](const std::optional<QString> &id) {
            calls.push_back(id ? "end " + id->toStdString() : std::string("end"));
        });
        on(api::switchEnvironment, [this](bool requested) { calls.push_back(requested ? "switch true" : "switch false"); });
    }
    std::vector<std::string> calls;
};

TEST_F(AppBarsGuiTest, SwitchEnvironmentDialogShowsTheConnectionAndSwitches)
{
    useSession({.productionDatabase = false});
    auto *page = new QLabel("Page");
    navigator->push(page);
    window.show();
    processPendingEvents();

    // The dialog is a task that stays open until a button closes it, so it is started rather than
    // awaited and the test goes on to click.
    auto shown = testing_support::startTask(showSwitchEnvironmentDialog(page, api::sessionStore().model()));
    processPendingEvents();
    // The page and the dialog above it.
    ASSERT_EQ(navigator->routeCount(), 2);
    QWidget *dialog = navigator->topRoute();
    // Both lookups go by object name and are dereferenced at once, so the row and its "text" label
    // must exist.
    const auto rowText = [&](const char *row) {
        return dialog->findChild<QWidget *>(row)->findChild<QLabel *>("text")->text();
    };
    EXPECT_EQ(rowText("organisationRow"), "Harbourside");
    EXPECT_EQ(rowText("applicationRow"), "Harbourside Assets");
    EXPECT_EQ(rowText("connectionRow"), "harbourside_prod");
    auto *warning = dialog->findChild<EnvironmentWarning *>();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->text(), "Non-Production Data");
    testing_support::saveScreenshot(&window, "switch_environment_dialog");

    // Created just before the click, so it sees nothing of what opening the dialog dispatched.
    SessionActionRecorder recorder;
    QTest::mouseClick(visibleButton("Switch Database"), Qt::LeftButton);
    processPendingEvents();
    EXPECT_TRUE(shown.isDone());
    EXPECT_EQ(navigator->routeCount(), 1);
    // The order matters: the API session ends first, without an id, and then the switch is
    // requested.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"end", "switch true"}));

    // "Cancel" only closes; a production session shows no warning row.
    useSession({});
    auto again = testing_support::startTask(showSwitchEnvironmentDialog(page, api::sessionStore().model()));
    processPendingEvents();
    EXPECT_FALSE(navigator->topRoute()->findChild<EnvironmentWarning *>());
    // Drops what the new session and dialog may have dispatched, so that the check after "Cancel"
    // covers the click alone.
    recorder.calls.clear();
    QTest::mouseClick(visibleButton("Cancel"), Qt::LeftButton);
    processPendingEvents();
    EXPECT_TRUE(again.isDone());
    EXPECT_TRUE(recorder.calls.empty());

    // Signed in to the services tier only: nothing shows.
    auto notConnected = testing_support::startTask(
        showSwitchEnvironmentDialog(page, api::sessionStore().model().switchEnvironment(true)));
    processPendingEvents();
    // The task finishes by itself without a click, and the page remains the only route.
    EXPECT_TRUE(notConnected.isDone());
    EXPECT_EQ(navigator->routeCount(), 1);
}

// The actions of one home tab; counts its builds.
class RecordingBuilder final : public TabAppBarBuildersBase {
public:
    explicit RecordingBuilder(QString caption) : m_caption(std::move(caption)) {}
    QList<QWidget *> buildActionBar(QWidget *) override
    {
        // Counted per builder, so a test sees which tab's builder was asked as well as how often.
        ++builds;
        auto *label = new QLabel(m_caption);
        // The object name tells the test which builder made the action now in the bar.
        label->setObjectName(m_caption);
        return {label};
    }
    int builds = 0;

private:
    QString m_caption;
};

TEST_F(AppBarsGuiTest, TabAppBarFollowsTabsBuildersNetworkAndSession)
{
    useSession({.productionApplication = false, .productionDatabase = false});
    TabController tabs(2);
    RecordingBuilder home("homeActions"), other("otherActions");
    // The builders are in tab order: `home` serves index 0 and `other` index 1.
    auto *bar = new AppBarForTabView(&tabs, {&home, &other}, &window);
    bar->resize(800, 56);
    window.show();
    processPendingEvents();
    EXPECT_TRUE(bar->connectivity().showIndicator);
    EXPECT_TRUE(bar->findChild<QLabel *>("nonProduction"));
    EXPECT_EQ(bar->switchButton()->toolTip(), "Switch database");
    EXPECT_EQ(bar->switchButton()->glyph(), materialIcon("swap_horiz"));
    EXPECT_TRUE(bar->switchButton()->isEnabled());
    ASSERT_EQ(bar->tabActions().size(), 1);
    EXPECT_EQ(bar->tabActions()[0]->objectName(), "homeActions");
    testing_support::saveScreenshot(bar, "app_bar_for_tab_view");

    // A tab change and a builder's notification in one frame make one rebuild, after it.
    const int builds = bar->buildCount();
    tabs.setIndex(1);
    Q_EMIT other.changed();
    // Neither signal rebuilds at once; the single rebuild comes when the events are processed.
    EXPECT_EQ(bar->buildCount(), builds);
    processPendingEvents();
    EXPECT_EQ(bar->buildCount(), builds + 1);
    EXPECT_EQ(bar->tabActions()[0]->objectName(), "otherActions");

    // The network goes: no indicator, the cloud-off icon.
    connectivity.report({"none"});
    clock.advance(2s);
    processPendingEvents();
    EXPECT_FALSE(bar->connectivity().showIndicator);
    EXPECT_FALSE(bar->findChild<QLabel *>("nonProduction"));
    EXPECT_EQ(bar->switchButton()->glyph(), materialIcon("cloud_off"));

    // A session asking for a switch disables the button.
    connectivity.report({"wifi"});
    clock.advance(2s);
    // Connectivity is back by now, so what disables the button is the requested switch and not the
    // missing network.
    api::setSession.dispatch(api::sessionStore().model().switchEnvironment(true));
    processPendingEvents();
    EXPECT_FALSE(bar->switchButton()->isEnabled());

    // Removed, the bar hears nothing more.
    delete bar;
    // Read after the bar is deleted, because the network and session changes above may have caused
    // further builds.
    const int otherBuilds = other.builds;
    Q_EMIT other.changed();
    tabs.setIndex(0);
    processPendingEvents();
    EXPECT_EQ(other.builds, otherBuilds);
    // Built once, for the first display. The later rebuilds happened with tab 1 selected, and the
    // return to tab 0 came after the bar was gone.
    EXPECT_EQ(home.builds, 1);
}

class FakeAppController final : public AppControllerBase {
public:
    bool drawerLockedOpen() const override { return locked; }
    void notify() { Q_EMIT changed(); }
    bool locked = false;
};

TEST_F(AppBarsGuiTest, ViewScaffoldBarAndAppControllerPops)
{
    FakeAppController controller;
    // Provided on the window, the common ancestor of everything the navigator shows.
    meta::provide<AppControllerBase>(&window, &controller);
    int deactivated = 0;
    // Counts instead of doing the real work; the previous deactivator is kept and restored after
    // the click.
    const PinnedItemDeactivator previous = setPinnedItemDeactivator([&] { ++deactivated; });
    navigator->push(new QLabel("List"));
    auto *title = new QLabel("Asset 42");
    auto *scaffold = new ViewScaffold({.title = title,
                                       .actions = [](QWidget *) { return QList<QWidget *>{new QLabel("Save")}; },
                                       .appBarColor = QColor::fromRgba(0xFF0D47A1),
                                       .error = true,
                                       .body = new QLabel("Body")});
    navigator->push(scaffold);
    window.show();
    processPendingEvents();
    ASSERT_TRUE(scaffold->backButton());
    // Opaque white; the colours are written as alpha, red, green, blue.
    EXPECT_EQ(scaffold->iconColor(), QColor::fromRgba(0xFFFFFFFF));
    ASSERT_TRUE(scaffold->actionArea());
    // Present because of `error`; the scaffold below that leaves it unset has no line.
    ASSERT_TRUE(scaffold->indicatorLine());
    testing_support::saveScreenshot(&window, "view_scaffold_error");

    // The back button marks the pinned item inactive first, then pops.
    QTest::mouseClick(scaffold->backButton(), Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(deactivated, 1);
    EXPECT_EQ(navigator->routeCount(), 1);
    setPinnedItemDeactivator(previous);

    // In workstation mode: no back button, black icons; no actions shows no action area. Each
    // notification of the application controller pops once while the scaffold is shown.
    workstationMode().set(true);
    // "List" is still there from before, so this makes two routes and the scaffold three. One
    // notification then brings the count to 2.
    navigator->push(new QLabel("Second"));
    auto *desktop = new ViewScaffold({.title = new QLabel("Desk"), .actions = [](QWidget *) { return QList<QWidget *>(); }});
    navigator->push(desktop);
    processPendingEvents();
    EXPECT_FALSE(desktop->backButton());
    // An action builder that returns an empty list counts as no actions, just like having none to
    // show.
    EXPECT_FALSE(desktop->actionArea());
    EXPECT_FALSE(desktop->indicatorLine());
    EXPECT_EQ(desktop->iconColor(), QColor::fromRgba(0xFF000000));
    controller.notify();
    processPendingEvents();
    EXPECT_EQ(navigator->routeCount(), 2);
    // The scaffold has gone with its route: a later notification pops nothing.
    controller.notify();
    processPendingEvents();
    // Had the removed scaffold still been listening, "Second" would have been popped too and the
    // count would be 1.
    EXPECT_EQ(navigator->routeCount(), 2);
    workstationMode().set(false);
}

// The line ticks every two seconds of the fake clock, and each tick flips the flag. The first one,
// to true, starts no animation; the second, back to false, starts one that thins the line from 4
// to 2 in 500 milliseconds.
TEST_F(AppBarsGuiTest, IndicatorLineBlinksOnEverySecondTickUntilRemoved)
{
    auto *bar = new QLabel("Bar");
    auto *line = new IndicatorLine(bar, QColor::fromRgba(0xFFF44336), &window);
    line->resize(300, 56);
    window.show();
    processPendingEvents();
    EXPECT_EQ(line->lineWidth(), 4.0);
    EXPECT_EQ(line->lineColor().rgba(), 0xFFF44336u);

    clock.advance(2s);
    EXPECT_TRUE(line->flag());
    EXPECT_NE(line->animation()->state(), QAbstractAnimation::Running);
    clock.advance(2s);
    EXPECT_FALSE(line->flag());
    ASSERT_EQ(line->animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(line->animation()->duration(), 500);
    // Qt's animations do not follow the fake clock, so the time is set by hand. Halfway, at 250 of
    // 500, the width is 4 - 2 * 0.5 = 3.
    line->animation()->setCurrentTime(250);
    EXPECT_DOUBLE_EQ(line->lineWidth(), 3.0);
    testing_support::saveScreenshot(line, "indicator_line_mid");
    line->animation()->setCurrentTime(499);
    // One millisecond before the end the width is 4 - 2 * 499 / 500 = 2.004, hence the tolerance.
    EXPECT_NEAR(line->lineWidth(), 2.0, 0.01);
    // At the end it jumps back to rest.
    line->animation()->setCurrentTime(500);
    processPendingEvents();
    EXPECT_EQ(line->lineWidth(), 4.0);

    // Exactly one timer may go with the line: its own tick. The fake clock's other pending timers
    // must stay.
    const std::size_t timers = clock.pendingTimers();
    delete line;
    EXPECT_EQ(clock.pendingTimers(), timers - 1);
}

TEST_F(AppBarsGuiTest, PseudoAppBarHeaderBothForms)
{
    navigator->push(new QLabel("Under"));
    auto *page = new QWidget;
    // With no menu callback the header's button goes back; the form below, with a callback, opens
    // a menu instead.
    auto *header = new PseudoAppBarHeader({}, page);
    navigator->push(page);
    window.show();
    processPendingEvents();
    EXPECT_EQ(header->height(), 55);
    ASSERT_TRUE(header->square());
    EXPECT_EQ(header->square()->size(), QSize(35, 35));
    EXPECT_EQ(header->square()->x(), 10);
    EXPECT_EQ(header->menuButton()->toolTip(), "Back");
    EXPECT_EQ(header->menuButton()->iconColor(), QColor::fromRgba(0xFFFFFFFF));
    testing_support::saveScreenshot(header, "pseudo_app_bar_header");
    QTest::mouseClick(header->menuButton(), Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(navigator->routeCount(), 1);

    workstationMode().set(true);
    int menus = 0;
    // A header on the stack that is never shown, so its button is clicked in code rather than with
    // a simulated mouse. It is built after workstation mode is set, which the smaller height and
    // the missing square depend on.
    PseudoAppBarHeader withMenu([&] { ++menus; });
    EXPECT_EQ(withMenu.height(), 45);
    EXPECT_FALSE(withMenu.square());
    EXPECT_EQ(withMenu.menuButton()->toolTip(), "Navigation menu");
    withMenu.menuButton()->click();
    EXPECT_EQ(menus, 1);
    workstationMode().set(false);

    // QMargins takes left, top, right, bottom: 5 and 6 are kept, while 7 and 8 become 0.
    EXPECT_EQ(SafeAreaWithoutBottomAndRightPadding::paddingFor(QMargins(5, 6, 7, 8)), QMargins(5, 6, 0, 0));
}

class FakeFilterController final : public FilteredListControllerBase {
public:
    QString filterToken() const override { return token; }
    void setFilterToken(const QString &t) override
    {
        // The token is stored as well as logged, so reading it back gives the new text. An empty
        // token is logged as "filter " with the trailing space.
        token = t;
        calls.push_back("filter " + t.toStdString());
    }
    void clearCachedMatches() override { calls.push_back("clear"); }
    bool hasModel() const override { return true; }
    QString token;
    std::vector<std::string> calls;
};

class FakeRecordSet final : public RecordSetBase {
public:
    bool loaded() const override { return isLoaded; }
    void finish()
    {
        // Set before the signal, so that a listener asking loaded() in its slot already gets true.
        isLoaded = true;
        Q_EMIT changed();
    }
    bool isLoaded = false;
};

TEST_F(AppBarsGuiTest, ListAppBarShowsActionsOnceLoaded)
{
    FakeFilterController controller;
    FakeRecordSet records;
    int refreshed = 0;
    auto *page = new QWidget;
    // Made without a parent; the bar takes it over when the record set has loaded.
    auto *own = new QLabel("Start Cycle");
    const QColor primary = MiravoltTheme::of(nullptr).theme().primaryColor;
    auto *bar = new AppBarWithFilter(primary, &controller, "Assets",
                                     {.actions = own,
                                      .modelForSortButton = &records,
                                      .refresh = [&](bool) { ++refreshed; },
                                      .showHomeButton = true},
                                     page);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(bar);
    pageLayout->addStretch(1);
    navigator->push(page);
    window.show();
    processPendingEvents();
    EXPECT_EQ(bar->sizeHint().height(), 45);
    EXPECT_EQ(bar->bar()->height(), 45);
    // Nothing is offered before the record set has loaded, not even the requested home button, but
    // the back button is there already.
    EXPECT_TRUE(bar->shownActions().empty());
    EXPECT_FALSE(bar->actionArea());
    ASSERT_TRUE(bar->backButton());

    records.finish();
    processPendingEvents();
    EXPECT_EQ(bar->shownActions(),
              (std::vector<FilterBarAction>{FilterBarAction::Refresh, FilterBarAction::CallerActions, FilterBarAction::Home}));
    auto *refresh = bar->findChild<IconButton *>("refresh");
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->iconColor(), QColor::fromRgba(0xFFFFFFFF));
    refresh->click();
    EXPECT_EQ(refreshed, 1);
    // The caller's own widget is moved into the bar, not copied.
    EXPECT_EQ(own->parentWidget(), bar->actionArea());
    testing_support::saveScreenshot(bar, "app_bar_with_filter");
    bar->setTitle("Assets (12)");
    EXPECT_EQ(bar->title(), "Assets (12)");

    // The home button goes to the home route.
    int homes = 0;
    // Replaced for this click only, because the opener is shared by the process.
    const HomeOpener previous = setHomeOpener([&](QWidget *) { ++homes; });
    bar->findChild<IconButton *>("home")->click();
    EXPECT_EQ(homes, 1);
    setHomeOpener(previous);
}

TEST_F(AppBarsGuiTest, FilteredListTextInputFiltersFromThreeLetters)
{
    FakeFilterController controller;
    controller.token = "pu";
    FilteredListTextInput input(&controller);
    // The controller's existing token becomes the starting text, although it is shorter than three
    // letters.
    EXPECT_EQ(input.text(), "pu");
    input.clear();
    // The cached matches are cleared before the new token is set. Emptying the field applies at
    // once, so the three-letter minimum holds only for text that is not empty.
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"clear", "filter "}));
    controller.calls.clear();
    QTest::keyClicks(&input, "pu");
    // Two letters leave the controller alone; the third below sends the whole text, not just the
    // added letter.
    EXPECT_TRUE(controller.calls.empty());
    QTest::keyClicks(&input, "m");
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"clear", "filter pum"}));
    controller.calls.clear();
    input.clear();
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"clear", "filter "}));
}

// The organisation header against the fixture server's services tier.
class OrganisationHeaderFixtureTest : public AppBarsGuiTest {
protected:
    // The base fixture has set up the window and the navigator before this body runs. A real
    // password login against the server supplies the access token, and the session built from it
    // has a services part but no API session.
    OrganisationHeaderFixtureTest() : server(testing_support::FixtureServer::shared())
    {
        server.reset(true);
        const QUrl address = server.baseUrl();
        api::DeploymentConfiguration::install(api::DeploymentConfiguration(
            {api::MiravoltServicesEndpointConfiguration(QStringLiteral("fixture"), address, address)}, {}, {}, {},
            QStringLiteral("7d3f5a0e-8c1b-4f3e-9a4d-2b6c8e1f0a9d")));
        const api::SessionInfo info(address, address, QStringLiteral("dev1"));
        const auto login = testing_support::runTask(api::MiravoltServicesClient::fixed(api::MiravoltServicesSession(info))
                                                        .loginWithPassword("demo@harbourside.test", "demo"));
        api::SessionModel::Fields fields{.sessionParameters = api::SessionParameters(info)};
        fields.servicesSession = api::MiravoltServicesSession(api::MiravoltServicesSession::Fields{
            .sessionInfo = info, .accessToken = QString::fromStdString(login.value()->accessToken)});
        session.emplace(api::SessionModel(fields));
        processPendingEvents();
        // Empties the journal after the login, so that the counts in the tests start from zero.
        server.control("DELETE", "journal");
    }

    // Counts what reached the server, so a request made twice shows even if its second answer was
    // ignored.
    int organisationRequests() { return server.journal("GET /api/accounts/organisation").size(); }

    // Waits (on the event loop, not a clock) until the loader has settled.
    void settle(OrganisationPictureLoader *loader)
    {
        // At most 500 waits of 10 milliseconds, about five seconds. If the loader is still
        // fetching then, the method returns all the same and the checks that follow decide.
        for (int i = 0; i < 500 && loader->fetching(); ++i)
            QTest::qWait(10);
        processPendingEvents();
    }

    // The shared server outlives the fixture, which is why the constructor has to reset it.
    testing_support::FixtureServer &server;
    const std::string pictured = "0b7e4c2a-51d3-4f8e-a6b9-3c2d1e0f9a88";
};

TEST_F(OrganisationHeaderFixtureTest, FetchesAMissingPictureOnceAndFallsBackOnFailure)
{
    OrganisationValue organisation;
    organisation.set(api::OrganisationInfo{pictured, "Bayview Water", std::nullopt});
    auto *page = new WithOrganisationAvatarSliverAppBar(&organisation, {new QLabel("Environment A"), new QLabel("Environment B")});
    navigator->push(page);
    window.show();
    // The same organisation set again after the page was built must not cause a second request.
    organisation.set(api::OrganisationInfo{pictured, "Bayview Water", std::nullopt});
    settle(page->loader());
    EXPECT_EQ(organisationRequests(), 1);
    // The picture arrived as a data URL and was decoded, so its source is memory and not the
    // network.
    EXPECT_EQ(page->picture()->source().kind, PictureSource::Kind::Memory);
    EXPECT_TRUE(page->picture()->hasPicture());
    // The window is 800 wide, which falls in the band from 600 to 999.
    EXPECT_EQ(page->header()->height(), 350);
    testing_support::saveScreenshot(&window, "organisation_header");

    // A failed request: the default picture and an unknown error.
    std::vector<meta::UnknownErrorNotification> posted;
    const meta::NotificationPoster previous =
        meta::setNotificationPoster([&](const meta::UnknownErrorNotification &n) { posted.push_back(n); });
    // Set up just before the next organisation is chosen, so the first picture is already loaded
    // and the fault meets the second request.
    server.injectFault({{"method", "/api/accounts/organisation"}, {"kind", "http502"}});
    organisation.set(api::OrganisationInfo{"6d0c2f7e-3b8a-4c41-9a55-0f5e2d1c7a10", "Harbourside Council", std::nullopt});
    settle(page->loader());
    // Put back before the checks, since the replacement refers to the local `posted`.
    meta::setNotificationPoster(previous);
    // One request for each organisation; the failed one is not repeated.
    EXPECT_EQ(organisationRequests(), 2);
    EXPECT_EQ(page->picture()->source().kind, PictureSource::Kind::Default);
    EXPECT_EQ(posted.size(), 1u);
}

} // namespace
