// The external sign-in in the real embedded browser: the client started on a two-address
// environment of the fixture server follows the identity server's chain to the environment
// page, and the other ends of the chain keep the page or lead back to the method choice.
#include "shell/views/sign_in_with_microsoft_page.h"

#include "api/http/device_info.h"
#include "api/network/network_status.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "fixture_session.h"
#include "meta/log/console.h"
#include "meta/settings/settings_store.h"
#include "shell/models/microsoft_sign_in.h"
#include "shell/models/notification_store.h"
#include "shell/start_up.h"
#include "shell/views/select_environment_page.h"
#include "shell/views/sign_in_page.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "support/screenshot.h"
#include "widgets/display/listener_widgets.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::waitFor;

namespace {

// The browser engine's view, found by its class name: this test links nothing of the engine,
// so the client's browser module loads it here as it does in the running client.
QWidget *engineView(const QObject *page)
{
    for (QWidget *widget : page->findChildren<QWidget *>())
        if (widget->inherits("QWebEngineView"))
            return widget;
    return nullptr;
}

class BrowserSignInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server->reset(true);
        api::DeploymentConfiguration::install(api::DeploymentConfiguration(
            {api::MiravoltServicesEndpointConfiguration(QStringLiteral("fixture"), server->signInUrl(),
                                                        server->baseUrl())},
            {}, {}, {}, shell_testing::fixtureClientSecret));
        api::SessionDependencies::install({.deviceId = [] { return QStringLiteral("Dev1"); }});
        api::SignInDependencies::install({.applicationVersion = [] { return std::optional(QStringLiteral("4.5.12.3")); }});
        // The challenge names this device, as after the client's start-up.
        runTask(api::initDeviceInfo());
    }
    void TearDown() override
    {
        processPendingEvents();
        api::SessionDependencies::install({});
        api::SignInDependencies::install({});
    }

    static testing_support::FixtureServer *server;
    static void SetUpTestSuite()
    {
        // Read when the first view starts the browser engine. The tests run as root, where the
        // engine's sandbox refuses to start; there is no GPU here.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        ownServer = testing_support::FixtureServer::startWithExternalSignIn();
        server = ownServer.get();
    }
    static void TearDownTestSuite() { ownServer.reset(); }
    static std::unique_ptr<testing_support::FixtureServer> ownServer;

    static std::vector<QJsonObject> authorizationCodeGrants() { return shell_testing::authorizationCodeGrants(*server); }

    static QWidget *shownPage(QWidget &root)
    {
        auto *signIn = qobject_cast<SignInPage *>(&root);
        if (!signIn)
            signIn = root.findChild<SignInPage *>();
        return signIn ? signIn->page() : nullptr;
    }

    // Chooses "Sign In with Microsoft" on the method choice page shown in `root`; answers the
    // page that opens, which shows the embedded browser.
    static SignInWithMicrosoftPage *openMicrosoft(QWidget &root)
    {
        waitFor([&] {
            QWidget *page = shownPage(root);
            return page && page->objectName() == QStringLiteral("chooseSignInMethodPage");
        });
        auto *button = shownPage(root)->findChild<QPushButton *>(QStringLiteral("Sign In with Microsoft"));
        EXPECT_TRUE(button);
        if (!button)
            return nullptr;
        button->click();
        processPendingEvents();
        auto *page = qobject_cast<SignInWithMicrosoftPage *>(shownPage(root));
        EXPECT_TRUE(page && engineView(page)) << "the real browser, not a stand-in";
        return page;
    }

    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore session{preferences};
    testing_support::FakePreferenceStore plainPreferences;
    meta::ScopedSettingsStore settings{plainPreferences};
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    ScopedNotificationStore notifications;
};

testing_support::FixtureServer *BrowserSignInTest::server = nullptr;
std::unique_ptr<testing_support::FixtureServer> BrowserSignInTest::ownServer;

} // namespace

TEST_F(BrowserSignInTest, TheClientSignsInThroughTheIdentityServerAndEachOpeningStartsWithoutCookies)
{
    meta::ConsoleCapture console;
    QMainWindow window;
    window.resize(1280, 800);
    StartUpSteps steps;
    steps.quit = [] {};
    runTask(Main(window, steps));
    waitFor([] { return api::sessionStore().restored(); });

    SignInWithMicrosoftPage *microsoft = openMicrosoft(window);
    ASSERT_TRUE(microsoft);
    waitFor([] { return api::sessionStore().model().status() == api::SessionStatus::logged_in; });
    waitFor([&] { return window.findChild<SelectEnvironmentPage *>() != nullptr; });
    EXPECT_FALSE(window.findChild<SignInWithMicrosoftPage *>()) << "the environment page replaces the sign-in";

    const std::vector<QJsonObject> grants = authorizationCodeGrants();
    ASSERT_EQ(grants.size(), 1u) << "one exchange of the code";
    const QString code = grants[0].value("code").toString();
    ASSERT_FALSE(code.isEmpty());
    EXPECT_FALSE(console.contains(code.toStdString())) << "the code reaches no console line";
    EXPECT_TRUE(console.contains("code=***"));
    EXPECT_TRUE(console.contains("Navigated to: " + server->signInUrl().toString().toStdString() + "/External/Challenge"))
        << "the address asked for, at the start of the load";

    // Signed out, the method choice returns; the next opening's challenge carries none of the
    // cookies the identity server set in the first.
    ASSERT_FALSE(server->journal(QStringLiteral("GET /signin-microsoft"))
                     .at(0)
                     .toObject()
                     .value("metadata")
                     .toObject()
                     .value("cookie")
                     .toString()
                     .isEmpty())
        << "the browser kept the identity server's cookie within one opening";
    api::signOut.dispatch();
    waitFor([] { return api::sessionStore().model().status() == api::SessionStatus::no_session; });
    ASSERT_TRUE(openMicrosoft(window));
    waitFor([] { return server->journal(QStringLiteral("GET /External/Challenge")).size() == 2; });
    for (const QJsonValue &challenge : server->journal(QStringLiteral("GET /External/Challenge")))
        EXPECT_FALSE(challenge.toObject().value("metadata").toObject().contains("cookie"));
    waitFor([] { return api::sessionStore().model().status() == api::SessionStatus::logged_in; });
    EXPECT_EQ(authorizationCodeGrants().size(), 2u);
}

TEST_F(BrowserSignInTest, AFailedSignInStaysOnTheIdentityServerAndTheOtherEndsGoBack)
{
    struct Case {
        const char *outcome;
        bool staysOnPage;
    };
    for (const Case c : {Case{"failed", true}, Case{"nocode", false}, Case{"home", false}}) {
        server->reset(true);
        server->updateSettings(QJsonObject{{"externalSignIn", QString::fromUtf8(c.outcome)}});
        api::restoreSession.dispatch();
        SignInPage root;
        root.resize(1000, 700);
        root.show();
        QPointer<SignInWithMicrosoftPage> microsoft = openMicrosoft(root);
        ASSERT_TRUE(microsoft) << c.outcome;
        QPointer<QWidget> browser = engineView(microsoft);
        if (c.staysOnPage) {
            waitFor([&] { return microsoft->handler().currentAddress().endsWith(QStringLiteral("/signin-oidc")); });
            // The identity server's page is drawn under the card once the page has faded in.
            waitFor([&] {
                auto *fade = microsoft->findChild<widgets::FadeInAnimation *>();
                return browser && browser->property("title").toString() == QStringLiteral("Sign-in failed") && fade && fade->opacity() >= 1.0;
            });
            EXPECT_EQ(root.page(), microsoft.data()) << c.outcome;
            EXPECT_TRUE(microsoft->status()->toolTip().endsWith(QStringLiteral("/signin-oidc")));
            testing_support::saveScreenshot(&root, QStringLiteral("sign_in_browser_failed"));
            microsoft->findChild<QToolButton *>(QStringLiteral("backButton"))->click();
        }
        waitFor([&] { return root.page() && root.page()->objectName() == QStringLiteral("chooseSignInMethodPage"); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(microsoft.isNull() && browser.isNull()) << c.outcome << ": the page goes with its browser";
        EXPECT_TRUE(authorizationCodeGrants().empty()) << c.outcome;
        EXPECT_NE(api::sessionStore().model().status(), api::SessionStatus::logged_in) << c.outcome;
    }
}
