// The services sign-in: the environment choice, developer mode, the external sign-in
// addresses, the callback and, against the fixture server, the e-mail and password page.
#include "shell/views/sign_in_page.h"

#include "recording_launcher.h"

#include "api/network/network_status.h"
#include "api/signin/session_store.h"
#include "fixture_session.h"
#include "kept_layout_state.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "shell/models/notification_store.h"
#include "shell/start_up.h"
#include "shell/views/miravolt_app.h"
#include "shell/views/authenticated_navigation.h"
#include "shell/views/shell_hooks.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "support/screenshot.h"
#include "platform/url_launcher.h"
#include "run_task.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QMouseEvent>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::waitFor;

namespace {

const QUrl one(QStringLiteral("https://one.example.org"));
const QUrl id2(QStringLiteral("https://id2.example.org"));
const QUrl services2(QStringLiteral("https://services2.example.org"));

// Entry 1 has two addresses, entry 2 two others, entry 3 one address.
void installThreeEnvironments()
{
    // The order counts: the first entry is the one chosen when a saved session matches none. The
    // constructor takes the name, the sign-in address and then the services address; the third
    // entry uses one address for both, which makes it the single-address case.
    api::DeploymentConfiguration::install(api::DeploymentConfiguration(
        {api::MiravoltServicesEndpointConfiguration(QStringLiteral("main"), QUrl(QStringLiteral("https://id.example.org")),
                                                    QUrl(QStringLiteral("https://services.example.org"))),
         api::MiravoltServicesEndpointConfiguration(QStringLiteral("second"), id2, services2),
         api::MiravoltServicesEndpointConfiguration(QStringLiteral("single"), one, one)}));
}

// Builds a session that is not logged in but remembers its addresses. The services address comes
// first here, the reverse of the endpoint configuration, so entry 2 is savedOn(services2, id2).
api::SessionModel savedOn(QUrl services, QUrl signIn, std::optional<QString> user = {})
{
    return api::SessionModel::noSession(api::SessionParameters(api::SessionInfo(services, signIn, QStringLiteral("Dev"), user)));
}

// Replaces the device id and the code exchange. The codes vector is captured by reference and must
// outlive the returned operations; each code is recorded before accept decides the result, so
// refused ones are listed too.
SignInOperations fakeOperations(std::vector<QString> &codes, bool accept)
{
    SignInOperations ops;
    ops.deviceId = [] { return QStringLiteral("abc"); };
    // A coroutine lambda keeps its captures in the closure object and not in the coroutine frame,
    // so the operations must stay alive until the task has finished. Parameters taken by value are
    // copied into the frame.
    ops.loginToServicesWithAuthCode = [&codes, accept](api::SessionModel, QUrl, QUrl, QString code)
        -> QCoro::Task<meta::Result<api::MiravoltServicesSession>> {
        codes.push_back(code);
        if (!accept)
            co_return meta::Result<api::MiravoltServicesSession>(meta::Err(meta::ErrStatusCode::unhandled, "refused"));
        co_return meta::Result<api::MiravoltServicesSession>::success(api::MiravoltServicesSession(
            api::MiravoltServicesSession::Fields{.sessionInfo = api::SessionInfo(id2, services2, QStringLiteral("abc"))}));
    };
    return ops;
}

TEST(ServicesSignInModelTest, ChoosesTheSavedEnvironmentAndItsMethods)
{
    installThreeEnvironments();
    struct Case {
        const char *name;
        api::SessionModel saved;
        QString chosen;
        bool msLogin;
        bool devMode;
    };
    // Both addresses have to match the same entry. In the second row services2 belongs to entry 2
    // but one to entry 3, so the first entry is taken as if nothing matched. In these rows
    // Microsoft sign-in is missing where both addresses are equal, and developer mode is on for
    // entries other than the first.
    const Case cases[] = {
        {"both addresses of entry 2", savedOn(services2, id2), QStringLiteral("second"), true, true},
        {"one address of entry 2", savedOn(services2, one), QStringLiteral("main"), true, false},
        {"no match", savedOn(QUrl(QStringLiteral("https://x.org")), QUrl(QStringLiteral("https://y.org"))),
         QStringLiteral("main"), true, false},
        {"the single-address entry", savedOn(one, one), QStringLiteral("single"), false, true},
    };
    for (const Case &c : cases) {
        ServicesSignInModel model(c.saved);
        EXPECT_EQ(model.servicesEndpoint().name(), c.chosen) << c.name;
        EXPECT_EQ(model.supportsMsLogin(), c.msLogin) << c.name;
        EXPECT_EQ(model.devMode(), c.devMode) << c.name;
    }
}

TEST(ServicesSignInModelTest, ExternalSignInAddressesAndTheCallback)
{
    installThreeEnvironments();
    std::vector<QString> codes;
    ServicesSignInModel model(savedOn(services2, id2), fakeOperations(codes, true));
    const QString url = model.signInWithMicrosoftUrl();
    const QString prefix = QStringLiteral("https://id2.example.org/External/Challenge?scheme=OpenIdConnect&for=");
    ASSERT_TRUE(url.startsWith(prefix));
    // The value is Base64 inside percent-encoding, so the percent-encoding is undone first. The
    // plain text has 36 bytes, and 36 / 3 * 4 gives the 48 characters expected, without padding.
    const QByteArray encoded = QByteArray::fromPercentEncoding(url.mid(prefix.size()).toLatin1());
    EXPECT_EQ(encoded.size(), 48);
    EXPECT_EQ(QByteArray::fromBase64(encoded), QByteArray("client_id=miravolt_app&device_id=abc"));
    // A bare plus sign in a query is commonly read as a space, which would corrupt the Base64
    // text.
    EXPECT_FALSE(url.mid(prefix.size()).contains(u'+'));

    EXPECT_TRUE(model.isRedirectingSignInUrl(QUrl(QStringLiteral("https://id2.example.org/External/x"))));
    EXPECT_TRUE(model.isSignInCallbackUrl(QUrl(QStringLiteral("https://id2.example.org/signin-microsoft"))));
    EXPECT_TRUE(model.isSignInFailedCallbackUrl(QUrl(QStringLiteral("https://id2.example.org/signin-oidc?e=1"))));
    EXPECT_TRUE(model.isSignInSuccessCallbackUrl(QUrl(QStringLiteral("https://id2.example.org/AuthenticateApp"))));
    // The path alone is not enough: the host must be that of the chosen entry, and the port too,
    // since https without a port means 443 and not 444.
    EXPECT_FALSE(model.isSignInSuccessCallbackUrl(QUrl(QStringLiteral("https://other.example.org/AuthenticateApp"))));
    EXPECT_FALSE(model.isSignInSuccessCallbackUrl(QUrl(QStringLiteral("https://id2.example.org:444/AuthenticateApp"))));

    meta::ConsoleCapture console;
    // Neither address may reach the code exchange: the first is a failure callback, the second has
    // the success path but an empty code. The empty vector below confirms it, and only code=C1
    // gets through.
    EXPECT_FALSE(runTask(model.tryPeformSignInWithCallbackUrl(QUrl(QStringLiteral("https://id2.example.org/signin-oidc")))));
    EXPECT_FALSE(runTask(model.tryPeformSignInWithCallbackUrl(QUrl(QStringLiteral("https://id2.example.org/AuthenticateApp?code=")))));
    EXPECT_TRUE(console.contains("no token was returned"));
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(runTask(model.tryPeformSignInWithCallbackUrl(QUrl(QStringLiteral("https://id2.example.org/AuthenticateApp?code=C1")))));
    EXPECT_EQ(codes, std::vector<QString>{QStringLiteral("C1")});

    std::vector<QString> refusedCodes;
    ServicesSignInModel refusing(savedOn(services2, id2), fakeOperations(refusedCodes, false));
    EXPECT_FALSE(runTask(refusing.tryPeformSignInWithCallbackUrl(QUrl(QStringLiteral("https://id2.example.org/AuthenticateApp?code=C2")))));
    processPendingEvents();
}

// Provides a session store, a fake network state and a notification store for a page with three
// environments. googletest calls SetUp after the members are constructed and TearDown before they
// are destroyed, so both can rely on them.
class SignInPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installThreeEnvironments();
        api::SessionDependencies::install({.deviceId = [] { return QStringLiteral("Dev1"); }});
        api::restoreSession.dispatch();
        processPendingEvents();
    }
    void TearDown() override
    {
        // Queued work is drained first, while the test's device id is still installed; resetting
        // earlier would let it run with default dependencies.
        processPendingEvents();
        api::SessionDependencies::install({});
    }

    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore session{preferences};
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    ScopedNotificationStore notifications;
};

TEST_F(SignInPageTest, DeveloperModeAndThePageChoice)
{
    SignInPage page;
    page.resize(800, 700);
    page.show();
    ASSERT_EQ(page.page()->objectName(), QStringLiteral("chooseSignInMethodPage"));
    auto *selector = page.page()->findChild<QComboBox *>(QStringLiteral("servicesEndpoint"));
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->placeholderText(), QStringLiteral("Select Miravolt Services instance"));
    auto *banner = page.page()->findChild<MiravoltBanner *>();
    // Developer mode takes three taps: after two the selector is still hidden, and the third shows
    // it.
    banner->tap();
    banner->tap();
    EXPECT_FALSE(selector->isVisibleTo(&page));
    banner->tap();
    EXPECT_TRUE(selector->isVisibleTo(&page));
    EXPECT_TRUE(page.page()->findChild<QPushButton *>(QStringLiteral("Sign In with Microsoft")));
    testing_support::saveScreenshot(&page, QStringLiteral("sign_in_method_page"));

    // The single-address entry keeps the page; either button then leads to the e-mail page.
    page.model().switchServicesAddressByName(QStringLiteral("single"));
    EXPECT_EQ(page.page()->objectName(), QStringLiteral("chooseSignInMethodPage"));
    for (int i = 0; i < 3; ++i)
        banner->tap();
    EXPECT_TRUE(selector->isVisibleTo(&page)) << "another entry than the first keeps developer mode";
    page.page()->findChild<QPushButton *>(QStringLiteral("Sign In with Microsoft"))->click();
    processPendingEvents();
    ASSERT_EQ(page.page()->objectName(), QStringLiteral("signInWithEmailPage"));
    auto *back = page.page()->findChild<QToolButton *>(QStringLiteral("backButton"));
    // With one address there is no method to go back to. Switching to the entry "second", which
    // has two, makes this same button appear, so the open page follows the model without being
    // rebuilt.
    EXPECT_FALSE(back->isVisibleTo(&page));
    EXPECT_TRUE(page.page()->findChild<QWidget *>(QStringLiteral("settingsButton"))->isVisibleTo(&page));
    page.model().switchServicesAddressByName(QStringLiteral("second"));
    EXPECT_TRUE(back->isVisibleTo(&page));
    back->click();
    processPendingEvents();
    EXPECT_EQ(page.page()->objectName(), QStringLiteral("chooseSignInMethodPage"));
}

TEST_F(SignInPageTest, ForgottenPasswordOpensThePortalOrTellsTheUser)
{
    api::DeploymentConfiguration configuration = api::DeploymentConfiguration::current();
    configuration.setAccountPortalAddress(QStringLiteral("https://portal.example.org"));
    api::DeploymentConfiguration::install(configuration);
    // Routes error notifications into the notification store for the check at the end. The poster
    // is not bound to a scope, so the last line of the test clears it.
    meta::setNotificationPoster([](const meta::UnknownErrorNotification &n) { post(n); });
    RecordingLauncher launcher;
    platform::ScopedUrlLauncher installed(launcher);
    // A saved session on the single-address entry makes the page open at the e-mail form, where
    // the forgotten-password label is. It must be set before the page is constructed.
    api::setSession.dispatch(savedOn(one, one));
    processPendingEvents();
    SignInPage page;
    auto *forgot = page.page()->findChild<QLabel *>(QStringLiteral("forgotLabel"));
    ASSERT_TRUE(forgot);
    // QLabel has no click signal, so the release of the left button is made by hand. sendEvent
    // delivers it at once and does not take ownership, so the same stack object can be sent twice.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(forgot, &release);
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0], QUrl(QStringLiteral("https://portal.example.org/forgot-password")));

    // From here the launcher reports that it cannot open the address, and a notification is
    // expected instead. Events are processed before the store is read, so that a queued
    // notification has arrived.
    launcher.able = false;
    QCoreApplication::sendEvent(forgot, &release);
    processPendingEvents();
    ASSERT_EQ(notifications.store().notifications().size(), 1u);
    EXPECT_EQ(*meta::errorOf(*notifications.store().notifications()[0])->message(),
              "Could not launch https://portal.example.org/forgot-password");
    meta::setNotificationPoster({});
}

// Runs sign-in against the fixture server, with the device id and application version fixed.
// Unlike the fixture above, SetUp does not dispatch the session restore; that is left to the
// tests.
class SignInFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is shared between tests, so it is reset before anything else; the request
        // counts below rely on a journal without earlier entries.
        server.reset(true);
        shell_testing::installFixtureConfiguration(server);
        api::SessionDependencies::install({
            .isNetworkAvailable = []() -> QCoro::Task<bool> { co_return false; },
            .deviceId = [] { return QStringLiteral("Dev1"); },
        });
        api::SignInDependencies::install({.applicationVersion = [] { return std::optional(QStringLiteral("4.5.12.3")); }});
    }
    void TearDown() override
    {
        processPendingEvents();
        api::SessionDependencies::install({});
        api::SignInDependencies::install({});
    }

    shell_testing::KeptLayoutState keptLayout; // first, so that it is put back last
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore session{preferences};
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    ScopedNotificationStore notifications;
};

TEST_F(SignInFixtureTest, TheClientStartsAtTheEmailFormAndSignsInToTheEnvironmentSlot)
{
    meta::ConsoleCapture console;
    QMainWindow window;
    window.resize(1000, 750);
    StartUpSteps steps;
    steps.initDeviceInfo = []() -> QCoro::Task<void> { co_return; };
    runTask(Main(window, steps));
    waitFor([] { return api::sessionStore().restored(); });
    processPendingEvents();
    auto *page = window.findChild<SignInWithEmailPage *>();
    ASSERT_TRUE(page) << "one single-address environment: the e-mail form";
    auto *back = page->findChild<QToolButton *>(QStringLiteral("backButton"));
    EXPECT_FALSE(back->isVisibleTo(page));
    auto *email = page->findChild<QLineEdit *>(QStringLiteral("email"));
    auto *password = page->findChild<QLineEdit *>(QStringLiteral("password"));
    auto *login = page->findChild<QPushButton *>(QStringLiteral("loginButton"));
    ASSERT_TRUE(email && password && login);
    EXPECT_EQ(email->placeholderText(), QStringLiteral("Miravolt Account username"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // Nothing typed: the dialog, and no token request.
    email->clear();
    login->click();
    processPendingEvents();
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("commonDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("password not provided"));
    // The dialog must be gone before the next attempt, as the wait there looks for the same object
    // name and would otherwise be satisfied by this one.
    dialog->findChild<QPushButton *>()->click();
    processPendingEvents();
    EXPECT_TRUE(server.journal(QStringLiteral("POST /identity/connect/token")).isEmpty());

    // A wrong password: the error dialog, the fields keep their contents.
    email->setText(QStringLiteral("  ") + shell_testing::demoUser);
    // The spaces before the user name must be trimmed: the journal below is expected to show the
    // name without them.
    password->setText(QStringLiteral("wrong"));
    login->click();
    waitFor([&] { return window.findChild<QDialog *>(QStringLiteral("commonDialog")) != nullptr; });
    dialog = window.findChild<QDialog *>(QStringLiteral("commonDialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("An error has occurred"));
    EXPECT_EQ(password->text(), QStringLiteral("wrong"));
    const QJsonArray grants = server.journal(QStringLiteral("POST /identity/connect/token"));
    ASSERT_EQ(grants.size(), 1);
    EXPECT_EQ(grants[0].toObject().value("request").toObject().value("username").toString(), shell_testing::demoUser);
    dialog->findChild<QPushButton *>()->click();
    processPendingEvents();

    password->setText(shell_testing::demoPassword);
    testing_support::saveScreenshot(&window, QStringLiteral("sign_in_email_page"));
    QTest::keyClick(password, Qt::Key_Return);
    // Being logged in is not enough: the sign-in flow may still be running at that moment, and the
    // next page is looked up only after it has ended.
    waitFor([] {
        return api::sessionStore().model().status() == api::SessionStatus::logged_in && !api::sessionStore().flowInProgress();
    });
    processPendingEvents();
    EXPECT_TRUE(window.findChild<QWidget *>(QStringLiteral("SelectEnvironmentPage")));
    testing_support::saveScreenshot(&window, QStringLiteral("sign_in_done"));

    // The password shows nowhere: not on the console, not in the saved session.
    EXPECT_FALSE(console.contains("\"demo\"")) << console.text();
    // The stored text is read raw. The search includes the quotation marks, so it finds the word
    // only as a complete quoted value.
    const std::optional<std::string> saved = preferences.text(api::sessionPreferenceKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->find("\"demo\""), std::string::npos);
}

namespace {

// A certificate for 127.0.0.1 signed by a CA that nothing on this machine trusts.
struct UntrustedCertificate {
    // The keys and certificates live here and are deleted with the object, so it has to outlive
    // whatever reads them.
    QTemporaryDir folder;

    UntrustedCertificate()
    {
        // The option -nodes leaves the private keys unencrypted; otherwise openssl would ask for a
        // passphrase that nobody enters here.
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        run(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Untrusted CA"});
        run(QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"});
        // The address is given as a subject alternative name, which is where TLS clients look for
        // it. With the address matching, the unknown issuer is left as the reason for a rejection.
        QFile extensions(folder.path() + "/server.ext");
        if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n") < 0)
            throw std::runtime_error("cannot write server.ext");
        // Closing flushes the file, so the openssl process started next reads all of it.
        extensions.close();
        run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
             "server.pem", "-days", "2", "-extfile", "server.ext"});
    }
    // Runs one openssl command and waits up to 30 seconds. Relative file names resolve in the
    // temporary folder, which is the working directory. A missing program, a timeout or a non-zero
    // exit code throws and so ends the construction.
    void run(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            throw std::runtime_error("openssl failed: " + process.readAllStandardError().toStdString());
    }
};

} // namespace

TEST_F(SignInFixtureTest, AnUntrustedServerCertificateOffersToAddItsChain)
{
    UntrustedCertificate certificate;
    const auto tls = testing_support::FixtureServer::startTls(certificate.folder.path() + "/server.pem",
                                                              certificate.folder.path() + "/server.key");
    const QUrl address = tls->baseUrl();
    // Replaces the configuration from SetUp with one entry that uses the TLS address twice, so the
    // page opens at the e-mail form without a choice of method.
    api::DeploymentConfiguration::install(api::DeploymentConfiguration(
        {api::MiravoltServicesEndpointConfiguration(QStringLiteral("tls"), address, address)}, {}, {}, {},
        shell_testing::fixtureClientSecret));
    std::vector<QUrl> added;
    // The hook records the address through a reference to a local vector; it is therefore removed
    // on the last line, before the vector goes out of scope.
    ShellHooks::install({.addCertificate = [&](QWidget *, const QUrl &url) { added.push_back(url); }});
    api::restoreSession.dispatch();
    processPendingEvents();
    SignInOperations operations;
    operations.deviceId = [] { return QStringLiteral("Dev1"); };
    SignInPage page(operations);
    page.resize(900, 700);
    page.show();
    waitFor([&] { return page.page()->findChild<QLineEdit *>(QStringLiteral("email")) != nullptr; });
    page.page()->findChild<QLineEdit *>(QStringLiteral("email"))->setText(shell_testing::demoUser);
    page.page()->findChild<QLineEdit *>(QStringLiteral("password"))->setText(shell_testing::demoPassword);
    page.page()->findChild<QPushButton *>(QStringLiteral("loginButton"))->click();
    waitFor([&] { return page.findChild<QDialog *>(QStringLiteral("commonDialog")) != nullptr; });
    auto *dialog = page.findChild<QDialog *>(QStringLiteral("commonDialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("An error has occurred"));
    // Collecting the texts lets one comparison check that there are exactly these two buttons, in
    // this order, while the loop also remembers the one to click.
    QStringList labels;
    QPushButton *add = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        labels << button->text();
        if (button->text() == QStringLiteral("Add Certificate Chain"))
            add = button;
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Add Certificate Chain"), QStringLiteral("Ok")}));
    ASSERT_TRUE(add);
    add->click();
    processPendingEvents();
    EXPECT_EQ(added, std::vector<QUrl>{address}) << "the chosen entry's services address, without a services session";
    ShellHooks::install({});
}

} // namespace
