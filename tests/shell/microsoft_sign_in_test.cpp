// The external sign-in page: the address rules on a fake web view, the one code exchange,
// the masked code, the card, and the whole flow against the fixture server's identity
// listener with a web view that follows its redirects.
#include "shell/views/sign_in_with_microsoft_page.h"

#include "api/network/network_status.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "fixture_session.h"
#include "meta/log/console.h"
#include "meta/runtime/async.h"
#include "shell/models/microsoft_sign_in.h"
#include "shell/models/notification_store.h"
#include "shell/models/services_sign_in_model.h"
#include "shell/views/auth_web_view.h"
#include "shell/views/sign_in_page.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "support/screenshot.h"
#include "widgets/display/listener_widgets.h"
#include "run_task.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::waitFor;

namespace {

// The two tiers get different hosts, so that a check against the wrong one of them would show in
// the results.
const QUrl signInOrigin(QStringLiteral("https://id.example.org"));
const QUrl servicesOrigin(QStringLiteral("https://services.example.org"));

// The second environment gives the tests another name to switch to. An empty secret is installed
// as no secret at all, not as an empty string.
void installTwoAddressEnvironment(const QUrl &signIn, const QUrl &services, const QString &secret = {})
{
    api::DeploymentConfiguration::install(api::DeploymentConfiguration(
        {api::MiravoltServicesEndpointConfiguration(QStringLiteral("main"), signIn, services),
         api::MiravoltServicesEndpointConfiguration(QStringLiteral("second"), QUrl(QStringLiteral("https://id2.example.org")),
                                                    QUrl(QStringLiteral("https://services2.example.org")))},
        {}, {}, {}, secret.isEmpty() ? std::optional<QString>() : std::optional<QString>(secret)));
}

// A signed-out model that starts on the first environment's addresses. SessionInfo takes the
// services address before the sign-in address, the reverse of the order in the endpoint
// configuration above.
api::SessionModel noSession()
{
    return api::SessionModel::noSession(
        api::SessionParameters(api::SessionInfo(servicesOrigin, signInOrigin, QStringLiteral("Dev"))));
}

// The services tier's answer to a code: accepted, refused, or held until the test releases it.
struct CodeExchange {
    // Every code that reaches the exchange, refused ones included, in order of arrival.
    std::vector<QString> codes;
    bool accept = true;
    // When set, an exchange suspends on it until the test calls complete(), which leaves time to
    // report further addresses in between.
    std::optional<meta::Completion<>> hold;

    SignInOperations operations()
    {
        SignInOperations ops;
        ops.deviceId = [] { return QStringLiteral("abc"); };
        // The lambda is a coroutine and keeps a pointer to this object, so both the operations and
        // the CodeExchange must outlive an exchange that is still running. The tests declare the
        // exchange before the model for this reason.
        ops.loginToServicesWithAuthCode = [this](api::SessionModel, QUrl, QUrl, QString code)
            -> QCoro::Task<meta::Result<api::MiravoltServicesSession>> {
            // Recorded before the hold, so a second exchange started while the first one waits
            // would be counted as well.
            codes.push_back(code);
            if (hold)
                co_await *hold;
            if (!accept)
                co_return meta::Result<api::MiravoltServicesSession>(
                    meta::Err(meta::ErrStatusCode::unhandled, "the code was refused"));
            co_return meta::Result<api::MiravoltServicesSession>::success(api::MiravoltServicesSession(
                api::MiravoltServicesSession::Fields{.sessionInfo = api::SessionInfo(servicesOrigin, signInOrigin, QStringLiteral("abc"))}));
        };
        return ops;
    }
};

// Counts the sign-in actions with a services result. It subscribes in its constructor, so it has
// to exist before the address is handled.
class SignInRecorder final : public meta::StoreBase {
public:
    SignInRecorder() { on(api::signIn, [this](const api::MiravoltServicesSignInResult &) { ++signIns; }); }
    int signIns = 0;
};

// Reports what a test hands it; records what the page asks of it.
class FakeWebView final : public AuthWebView {
public:
    // The label is a child of the widget passed in, so Qt deletes it together with that parent and
    // the view itself does not.
    explicit FakeWebView(QWidget *parent) : m_widget(new QLabel(QStringLiteral("identity server page"), parent)) {}
    QWidget *widget() const override { return m_widget; }
    void prepare() override { calls.push_back(QStringLiteral("prepare")); }
    void load(const QUrl &url) override { calls.push_back(QStringLiteral("load ") + url.toString()); }
    void report(const QString &address) { Q_EMIT addressReported(QUrl(address)); }

    // The calls in the order the page made them, so that a test can check that prepare comes
    // before load.
    std::vector<QString> calls;

private:
    QLabel *m_widget;
};

// Installs a factory for the life of the object and keeps the views it made.
template <typename View>
class ScopedWebViews {
public:
    ScopedWebViews()
    {
        // The factory's caller owns the view; this list keeps plain pointers, which are valid only
        // as long as that owner keeps the view. The factory also captures this object, so the
        // destructor must put the previous one back.
        m_previous = AuthWebView::install([this](QWidget *parent) {
            auto view = std::make_unique<View>(parent);
            made.push_back(view.get());
            return view;
        });
    }
    ~ScopedWebViews() { AuthWebView::install(std::move(m_previous)); }
    View *last() const { return made.empty() ? nullptr : made.back(); }
    std::vector<View *> made;

private:
    AuthWebView::Factory m_previous;
};

} // namespace

// Runs a table of addresses through the handler. Each row gives the console lines expected first,
// whether the page goes back, and how many codes are exchanged.
TEST(MicrosoftSignInHandlerTest, ClassifiesEachAddressTracesItAndGoesBackOnlyFromTheIdentityServer)
{
    installTwoAddressEnvironment(signInOrigin, servicesOrigin);
    struct Case {
        const char *address;
        std::vector<std::string> lines;
        bool back;
        int exchanges;
    };
    const std::string id = "https://id.example.org";
    // For "/AuthenticateApp?code=S3CRET&state=2" the trace shows "code=***&state=2", one code is
    // exchanged and the page stays. With "code=" and nothing after it the code counts as missing,
    // so "no token was returned" is traced and the page goes back. The failure address
    // "/signin-oidc" does neither: the user stays on the identity server's page.
    const Case cases[] = {
        {"https://id.example.org/External/Challenge?scheme=OpenIdConnect&for=x",
         {"Navigated to: " + id + "/External/Challenge?scheme=OpenIdConnect&for=x", "Step 1 - Redirect to microsoft"}, false, 0},
        {"https://id.example.org/signin-microsoft?state=1",
         {"Navigated to: " + id + "/signin-microsoft?state=1",
          "Step 2 - Return from microsoft (the App Registration has this callback registered)"}, false, 0},
        {"https://id.example.org/signin-oidc",
         {"Navigated to: " + id + "/signin-oidc", "Step 3a - Validation and creation of the user and the session fails",
          id + "/signin-oidc"}, false, 0},
        {"https://id.example.org/AuthenticateApp?code=S3CRET&state=2",
         {"Navigated to: " + id + "/AuthenticateApp?code=***&state=2",
          "Step 3b - Validation and creation of the user and the session succeeds and an authorization code is "
          "available in the url",
          "Step 4 if 3b - Capture the authorization code and exchange it for an access token"}, false, 1},
        {"https://id.example.org/AuthenticateApp",
         {"Navigated to: " + id + "/AuthenticateApp", "no token was returned", id + "/AuthenticateApp",
          "Home / unknown case"}, true, 0},
        {"https://id.example.org/AuthenticateApp?code=",
         {"Navigated to: " + id + "/AuthenticateApp?code=", "no token was returned", id + "/AuthenticateApp?code=",
          "Home / unknown case"}, true, 0},
        {"https://id.example.org/", {"Navigated to: " + id + "/", id + "/", "Home / unknown case"}, true, 0},
        {"https://id.example.org/Account/Login",
         {"Navigated to: " + id + "/Account/Login", id + "/Account/Login", "Home / unknown case"}, true, 0},
        // Another origin: never the identity server's, whatever the path.
        {"https://login.example.com/AuthenticateApp?code=X", {"Navigated to: https://login.example.com/AuthenticateApp?code=X"}, false, 0},
        {"https://login.example.com/oauth2/authorize", {"Navigated to: https://login.example.com/oauth2/authorize"}, false, 0},
    };
    for (const Case &c : cases) {
        // A new model and handler for each row, because a handler remembers what it has handled
        // and a code exchanged in one row must not affect the next.
        CodeExchange exchange;
        SignInRecorder recorder;
        ServicesSignInModel model(noSession(), exchange.operations());
        int backs = 0;
        MicrosoftSignInHandler handler(model, {.onBack = [&] { ++backs; }, .onRefused = {}});
        meta::ConsoleCapture console;
        // Runs the handler's coroutine to its end. The pending events are then processed so that
        // the dispatched sign-in has reached the recorder before it is counted.
        runTask(handler.handleAddress(QUrl(QString::fromUtf8(c.address))));
        processPendingEvents();
        std::string expected;
        for (const std::string &line : c.lines)
            expected += line + "\n";
        // The handler's lines come first (the stores of the run may print after them).
        EXPECT_EQ(console.text().substr(0, expected.size()), expected) << c.address;
        EXPECT_EQ(backs, c.back ? 1 : 0) << c.address;
        EXPECT_EQ(int(exchange.codes.size()), c.exchanges) << c.address;
        // One sign-in for each accepted code: the exchange count of the row serves for both
        // checks.
        EXPECT_EQ(recorder.signIns, c.exchanges) << c.address;
        // Checked for every row, though only one carries this code, against the console and
        // against the address that the handler keeps for display.
        EXPECT_FALSE(console.contains("S3CRET")) << c.address;
        EXPECT_FALSE(handler.currentAddress().contains(QStringLiteral("S3CRET"))) << c.address;
    }
}

TEST(MicrosoftSignInHandlerTest, TheSuccessPageReportedThreeTimesIsExchangedOnce)
{
    installTwoAddressEnvironment(signInOrigin, servicesOrigin);
    CodeExchange exchange;
    // Must be set before the first address is handled; otherwise the exchange would finish at once
    // and no report could arrive while it runs.
    exchange.hold.emplace();
    SignInRecorder recorder;
    ServicesSignInModel model(noSession(), exchange.operations());
    int backs = 0;
    MicrosoftSignInHandler handler(model, {.onBack = [&] { ++backs; }, .onRefused = {}});
    const QUrl success(QStringLiteral("https://id.example.org/AuthenticateApp?code=C1"));
    // Load start and load end while the exchange runs, and once more after it.
    QCoro::Task<void> first = handler.handleAddress(success);
    // This second report has to return while the first is still held. If it waited for the running
    // exchange, the test would hang here, because the hold is released only on the next line.
    runTask(handler.handleAddress(success));
    exchange.hold->complete();
    runTask(std::move(first));
    // The third report comes when the exchange is over, so the handler must remember the handled
    // code and not just check whether an exchange is running.
    runTask(handler.handleAddress(success));
    processPendingEvents();
    EXPECT_EQ(exchange.codes, std::vector<QString>{QStringLiteral("C1")});
    EXPECT_EQ(recorder.signIns, 1);
    EXPECT_EQ(backs, 0);
}

TEST(MicrosoftSignInHandlerTest, ARefusedCodeSignsNobodyInAndReportsTheFailure)
{
    installTwoAddressEnvironment(signInOrigin, servicesOrigin);
    CodeExchange exchange;
    exchange.accept = false;
    SignInRecorder recorder;
    ServicesSignInModel model(noSession(), exchange.operations());
    int backs = 0;
    // Receives the failure through onRefused. It stays empty unless the handler calls that
    // callback, so the assertion below also proves that the refusal was reported.
    meta::FailurePtr refused;
    MicrosoftSignInHandler handler(model, {.onBack = [&] { ++backs; }, .onRefused = [&](meta::FailurePtr f) { refused = f; }});
    runTask(handler.handleAddress(QUrl(QStringLiteral("https://id.example.org/AuthenticateApp?code=C1"))));
    processPendingEvents();
    EXPECT_EQ(recorder.signIns, 0);
    ASSERT_TRUE(refused);
    // The text comes from the failure the fake exchange returned, which shows that the services'
    // own reason is passed on and not replaced by a general one.
    EXPECT_NE(refused->toString().find("the code was refused"), std::string::npos);
    EXPECT_EQ(backs, 0) << "the page goes back once the error is closed";
}

namespace {

// The fake view factory is in force as soon as the fixture is built, before a test body can create
// a page. TearDown processes the pending events while the exchange and the clock still exist,
// since the members are destroyed after it.
class MicrosoftPageTest : public ::testing::Test {
protected:
    void SetUp() override { installTwoAddressEnvironment(signInOrigin, servicesOrigin); }
    void TearDown() override { processPendingEvents(); }

    ScopedWebViews<FakeWebView> views;
    CodeExchange exchange;
    testing_support::FakeClock clock;
};

} // namespace

TEST_F(MicrosoftPageTest, PreparesTheViewOpensTheChallengeAndShowsTheCard)
{
    ServicesSignInModel model(noSession(), exchange.operations());
    int backs = 0;
    auto page = std::make_unique<SignInWithMicrosoftPage>(model, [&] { ++backs; });
    page->resize(800, 600);
    page->show();
    FakeWebView *view = views.last();
    ASSERT_TRUE(view);
    // Compares the whole list, so a load before prepare, a missing prepare or a second load would
    // fail here.
    EXPECT_EQ(view->calls, (std::vector<QString>{QStringLiteral("prepare"), QStringLiteral("load ") + model.signInWithMicrosoftUrl()}));
    EXPECT_EQ(page->status()->text(), QStringLiteral("Redirecting to Microsoft ..."));
    // The name is absent while the model is on its own first environment and appears further down,
    // after the switch to "second".
    EXPECT_FALSE(page->environmentName()) << "not in developer mode";
    EXPECT_EQ(page->card()->pos(), QPoint(0, 0));

    // The page gets the address as a browser would report it. The tooltip shows the full address,
    // so it is a second place where the code K9 has to be masked.
    view->report(QStringLiteral("https://id.example.org/AuthenticateApp?code=K9"));
    processPendingEvents();
    EXPECT_EQ(page->status()->toolTip(), QStringLiteral("https://id.example.org/AuthenticateApp?code=***"));

    // Developer mode shows the environment's name in the red accent.
    model.switchServicesAddressByName(QStringLiteral("second"));
    processPendingEvents();
    ASSERT_TRUE(page->environmentName());
    EXPECT_EQ(page->environmentName()->text(), QStringLiteral("second"));
    EXPECT_TRUE(page->environmentName()->styleSheet().contains(QStringLiteral("#FF5252")));
    // The page fades in 250 ms after it is built, over 150 ms.
    clock.advance(std::chrono::milliseconds(400));
    // The 400 ms just passed are the 250 ms delay plus the 150 ms fade, so the screenshot is taken
    // of a fully opaque page. The fake clock does this without real waiting.
    processPendingEvents();
    testing_support::saveScreenshot(page.get(), QStringLiteral("sign_in_microsoft_card"));

    page->findChild<QToolButton *>(QStringLiteral("backButton"))->click();
    processPendingEvents();
    EXPECT_EQ(backs, 1);
}

TEST_F(MicrosoftPageTest, ARefusedCodeShowsTheErrorAndClosingItGoesBack)
{
    exchange.accept = false;
    ServicesSignInModel model(noSession(), exchange.operations());
    int backs = 0;
    SignInWithMicrosoftPage page(model, [&] { ++backs; });
    page.show();
    views.last()->report(QStringLiteral("https://id.example.org/AuthenticateApp?code=K9"));
    // The dialog opens only after the exchange has failed, which takes some turns of the event
    // loop, so the test waits for it to appear.
    waitFor([&] { return page.findChild<QDialog *>(QStringLiteral("commonDialog")) != nullptr; });
    auto *dialog = page.findChild<QDialog *>(QStringLiteral("commonDialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("An error has occurred"));
    // Going back at once would take the error away before it could be read; the count rises only
    // after the dialog's button is clicked.
    EXPECT_EQ(backs, 0);
    dialog->findChild<QPushButton *>()->click();
    processPendingEvents();
    EXPECT_EQ(backs, 1);
}

namespace {

// A web view without rendering: it follows a load's redirects itself and reports the first
// and the last address of each load, keeping cookies like a browser profile.
class FollowingWebView final : public AuthWebView {
public:
    explicit FollowingWebView(QWidget *parent) : m_widget(new QLabel(parent)) { m_widget->setWordWrap(true); }
    QWidget *widget() const override { return m_widget; }
    // A new, empty cookie jar replaces the current one, so cookies from an earlier load are not
    // sent again. The network manager takes ownership of the jar.
    void prepare() override { m_network.setCookieJar(new QNetworkCookieJar(&m_network)); }
    void load(const QUrl &url) override
    {
        // The starting address is reported before the request goes out, as a browser does at the
        // start of a load. The last address follows from get() when the chain has ended.
        Q_EMIT addressReported(url);
        get(url, 0);
    }

private:
    void get(const QUrl &url, int hops)
    {
        QNetworkRequest request(url);
        // Qt 6 follows redirects by itself by default. Turning that off hands each 302 to the code
        // below, which resolves the target and counts the hops.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = m_network.get(request);
        // The label is the context object of the connection, so the handler is disconnected when
        // the label is destroyed and cannot write to a deleted widget.
        QObject::connect(reply, &QNetworkReply::finished, m_widget, [this, reply, url, hops] {
            reply->deleteLater();
            // Zero when no HTTP answer came, for example after a refused connection; such a reply
            // is treated as the end of the chain.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QUrl location(QString::fromUtf8(reply->rawHeader("Location")));
            // The hop count starts at 0, so ten redirects are followed and an eleventh is shown as
            // the final page, which ends a redirect loop. The target may be relative:
            // "/signin-oidc" is resolved against the address that sent it.
            if (status == 302 && !location.isEmpty() && hops < 10) {
                get(url.resolved(location), hops + 1);
                return;
            }
            m_widget->setText(QString::fromUtf8(reply->readAll()));
            Q_EMIT addressReported(url);
        });
    }

    QLabel *m_widget;
    QNetworkAccessManager m_network;
};

// Runs the real sign-in calls against one server shared by the suite, with new stores, preferences
// and web views for each test. As the server's journal outlasts a test, the tests reset the server
// before they count requests.
class MicrosoftFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The identity listener and the services have addresses of their own here, unlike in the
        // shared fixture configuration, where one address serves both.
        installTwoAddressEnvironment(server->signInUrl(), server->baseUrl(), shell_testing::fixtureClientSecret);
        api::SessionDependencies::install({
            .isNetworkAvailable = []() -> QCoro::Task<bool> { co_return false; },
            .deviceId = [] { return QStringLiteral("Dev1"); },
        });
        // The members are built before SetUp, so the test's own session store is in force and
        // receives this action. The dependencies are installed first, so that restoring the
        // session already uses them.
        api::restoreSession.dispatch();
        processPendingEvents();
    }
    void TearDown() override
    {
        // Work still queued may need the session dependencies, so it runs before they are removed.
        processPendingEvents();
        api::SessionDependencies::install({});
    }

    static testing_support::FixtureServer *server;
    // The server starts once, before the first test of the suite; the plain pointer gives the
    // tests access while ownServer keeps it alive.
    static void SetUpTestSuite() { ownServer = testing_support::FixtureServer::startWithExternalSignIn(); server = ownServer.get(); }
    static void TearDownTestSuite() { ownServer.reset(); }
    static std::unique_ptr<testing_support::FixtureServer> ownServer;

    // The token requests that exchange a code (a store of an earlier test may still refresh).
    static std::vector<QJsonObject> authorizationCodeGrants() { return shell_testing::authorizationCodeGrants(*server); }

    // The real services calls, with this test's device id.
    static SignInOperations operations()
    {
        SignInOperations ops;
        ops.deviceId = [] { return QStringLiteral("Dev1"); };
        return ops;
    }

    // Opens the Microsoft method of a fresh sign-in page.
    void openMicrosoft(SignInPage &page)
    {
        auto *button = page.page()->findChild<QPushButton *>(QStringLiteral("Sign In with Microsoft"));
        ASSERT_TRUE(button);
        button->click();
        // The method's page comes once the embedded browser's module has loaded.
        waitFor([&] { return qobject_cast<SignInWithMicrosoftPage *>(page.page()) != nullptr; });
        ASSERT_TRUE(qobject_cast<SignInWithMicrosoftPage *>(page.page()));
    }

    // The order of these members matters: the session store refers to the preferences and the
    // network status to the connectivity service, so each of the two is built after what it uses
    // and destroyed before it.
    ScopedWebViews<FollowingWebView> views;
    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore session{preferences};
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    ScopedNotificationStore notifications;
};

testing_support::FixtureServer *MicrosoftFixtureTest::server = nullptr;
std::unique_ptr<testing_support::FixtureServer> MicrosoftFixtureTest::ownServer;

} // namespace

TEST_F(MicrosoftFixtureTest, FollowsTheChainExchangesTheCodeOnceAndStartsEachOpeningWithoutCookies)
{
    server->reset(true);
    // Capturing starts before the page exists, so the lines of the whole flow are searched for the
    // code.
    meta::ConsoleCapture console;
    {
        // The inner scope destroys the first page before the second opening, which therefore gets
        // a page and a web view of its own.
        SignInPage page(operations());
        page.resize(1000, 700);
        page.show();
        openMicrosoft(page);
        waitFor([] { return api::sessionStore().model().status() == api::SessionStatus::logged_in; });
        processPendingEvents();
    }
    const std::vector<QJsonObject> codeGrants = authorizationCodeGrants();
    ASSERT_EQ(codeGrants.size(), 1u) << "one exchange of the code";
    // The code is made by the server, so the test learns it from the journal of the exchange and
    // then looks for that very text on the console.
    const QString code = codeGrants[0].value("code").toString();
    ASSERT_FALSE(code.isEmpty());
    EXPECT_FALSE(console.contains(code.toStdString())) << "the code reaches no console line";
    EXPECT_TRUE(console.contains("code=***"));

    // A second opening in the same run: the challenge carries none of the first one's cookies.
    api::signOut.dispatch();
    // The new page must start from a signed-out session; otherwise the last wait of this test
    // could be met by the first sign-in.
    waitFor([] { return api::sessionStore().model().status() == api::SessionStatus::no_session; });
    SignInPage again(operations());
    again.show();
    openMicrosoft(again);
    // The journal has not been reset since the first opening, so it holds both challenges: size 2
    // means that the second one has arrived.
    waitFor([&] { return server->journal(QStringLiteral("GET /External/Challenge")).size() == 2; });
    const QJsonArray challenges = server->journal(QStringLiteral("GET /External/Challenge"));
    for (const QJsonValue &challenge : challenges)
        EXPECT_FALSE(challenge.toObject().value("metadata").toObject().contains("cookie"));
    // Lets the second sign-in finish, so that no request of it is still running when the fixture
    // is torn down.
    waitFor([] { return api::sessionStore().model().status() == api::SessionStatus::logged_in; });
}

TEST_F(MicrosoftFixtureTest, AFailedSignInStaysOnTheIdentityServerAndTheOtherEndsGoBack)
{
    struct Case {
        const char *outcome;
        bool staysOnPage;
    };
    // The outcome is a server setting that decides where the redirect chain ends. After "failed"
    // the user stays and must click back; after "nocode" and "home" the page goes back by itself,
    // and all three have to arrive at the choice of sign-in methods.
    for (const Case c : {Case{"failed", true}, Case{"nocode", false}, Case{"home", false}}) {
        server->reset(true);
        server->updateSettings(QJsonObject{{"externalSignIn", QString::fromUtf8(c.outcome)}});
        SignInPage page(operations());
        page.resize(1000, 700);
        page.show();
        openMicrosoft(page);
        // Used only in the branch that stays on the page. For the other outcomes the page may
        // already have been replaced, and the pointer must not be followed then.
        auto *microsoft = qobject_cast<SignInWithMicrosoftPage *>(page.page());
        if (c.staysOnPage) {
            waitFor([&] { return microsoft->handler().currentAddress().endsWith(QStringLiteral("/signin-oidc")); });
            // Gives a going back that is already queued the chance to happen, so that the check
            // after it would notice a page that left by itself.
            processPendingEvents();
            EXPECT_EQ(page.page(), microsoft) << c.outcome;
            // The identity server's page, once the page has faded in.
            waitFor([&] {
                auto *fade = microsoft->findChild<widgets::FadeInAnimation *>();
                return fade && fade->opacity() >= 1.0;
            });
            testing_support::saveScreenshot(&page, QStringLiteral("sign_in_microsoft_failed"));
            page.page()->findChild<QToolButton *>(QStringLiteral("backButton"))->click();
        }
        // The page is tested for null first, as the wait may look while one page is being replaced
        // by the next.
        waitFor([&] { return page.page() && page.page()->objectName() == QStringLiteral("chooseSignInMethodPage"); });
        EXPECT_EQ(page.page()->objectName(), QStringLiteral("chooseSignInMethodPage")) << c.outcome;
        // Without an authorization code there must be no token request for one, so a session
        // cannot come from these endings.
        EXPECT_TRUE(authorizationCodeGrants().empty()) << c.outcome;
        EXPECT_NE(api::sessionStore().model().status(), api::SessionStatus::logged_in) << c.outcome;
    }
}

// The browser engine lives in a module loaded when a sign-in view first opens.
TEST(AuthWebViewModule, IsBuiltButNotLoadedBeforeASignInViewOpens)
{
    const QStringList paths = AuthWebView::browserModulePaths();
    ASSERT_FALSE(paths.isEmpty());
    EXPECT_TRUE(QFile::exists(paths.last())) << paths.last().toStdString();

    // On Linux this file lists what is mapped into the running process. It covers the whole
    // process, so a library that an earlier test loaded and left mapped would show up here too.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libQt6WebEngineCore")) << "the program loads the browser engine at its start";
    EXPECT_FALSE(mapped.contains("miravolt_browser"));
}

TEST(AuthWebViewModule, AModuleThatDoesNotLoadGivesAViewThatSaysWhyAndLoadsNothing)
{
    // A file that is no library at all, and a library without the entry point.
    for (const QString &path : {QStringLiteral("/nonexistent/miravolt_browser.so"), QStringLiteral("libm.so.6")}) {
        QWidget parent;
        meta::ConsoleCapture console;
        // Creation must still return a view: the label in it stands in for the browser and carries
        // the reason, so the page has something to show in its place.
        const std::unique_ptr<AuthWebView> view = AuthWebView::createBrowser(&parent, {path});
        auto *label = qobject_cast<QLabel *>(view->widget());
        ASSERT_TRUE(label) << path.toStdString();
        EXPECT_EQ(label->parent(), &parent);
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("The sign-in browser cannot be started: ")));
        // The fixed text with its final space is 39 characters long, so a size above 40 means that
        // at least two characters of reason follow it.
        EXPECT_GT(label->text().size(), 40) << "no reason given";
        EXPECT_TRUE(console.contains("The sign-in browser cannot be started: "));
        // The page makes these two calls on whatever view it was given, so they have to be
        // harmless on the label view as well.
        view->prepare();
        view->load(QUrl(QStringLiteral("https://id.example.org/authorize")));
    }
}
