// The settings pages and the certificate chain dialog in the running client against the
// fixture server: the sign-in page's settings button opens the device settings; signed in to
// a server of API 4.4.3 the same route opens the card grid, "System Options" opens the
// Settings record restricted to its groups and the crumb returns to the grid; and against the
// fixture on TLS with a certificate nothing trusts, "Add Certificate Chain" stores the chain
// and the next sign-in to that address succeeds.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "admin/breadcrumb_title.h"
#include "admin/certificate_dialog.h"
#include "admin/settings_page.h"
#include "admin/system_options_setting_page.h"
#include "api/http/certificate_store.h"
#include "form/record_form.h"
#include "meta/metadata/object_attribute.h"
#include "widgets/buttons/text_button.h"
#include "widgets/files/file_chooser.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// The captions of the visible fields of the record form in `page`.
QStringList shownCaptions(QWidget *page)
{
    QStringList captions;
    for (form::RecordField *field : page->findChildren<form::RecordField *>()) {
        if (!field->isVisible())
            continue;
        const auto attribute = field->fieldState().field().objectAttribute();
        if (attribute && attribute->caption())
            captions << QString::fromStdString(*attribute->caption());
    }
    return captions;
}

// Three taps on the logo toggle developer mode (which a run before may have left on): true once
// the environment choice is enabled.
bool turnOnDeveloperMode(QWidget *root)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto *choice = shown<QComboBox>(root, QStringLiteral("servicesEndpoint"), 300);
            choice && choice->isEnabled())
            return true;
        QWidget *logo = shown(root, QStringLiteral("logo"));
        if (!logo)
            return false;
        for (int tap = 0; tap < 3; ++tap)
            QTest::mouseClick(logo, Qt::LeftButton, {}, logo->rect().center());
    }
    auto *choice = shown<QComboBox>(root, QStringLiteral("servicesEndpoint"), 2000);
    return choice && waitUntil([&] { return choice->isEnabled(); }, 2000);
}

// An earlier test of this program may have left the run's session store signed in.
void signOutOfEarlierTests()
{
    if (api::sessionStore().model().status() == api::SessionStatus::no_session)
        return;
    api::signOut.dispatch();
    waitUntil([] { return api::sessionStore().model().status() == api::SessionStatus::no_session; });
}

TEST_F(ClientEndToEnd, TheSettingsRouteShowsTheDeviceSettingsBeforeSignInAndTheCardGridAfterIt)
{
    signOutOfEarlierTests();
    startClient();
    // Developer mode shows the settings button.
    ASSERT_TRUE(turnOnDeveloperMode(root()));
    QWidget *settingsButton = shown(root(), QStringLiteral("settingsButton"));
    ASSERT_TRUE(settingsButton) << "the sign-in page offers the settings";
    // The developer actions settle into the form's layout first.
    waitUntil([] { return false; }, 300);
    shell::Routes::clearTabGuard();
    click(settingsButton);
    QPointer<admin::SettingsPage> device = shown<admin::SettingsPage>(root(), QStringLiteral("SettingsPage"));
    ASSERT_TRUE(device) << "the device settings, not a stand-in";
    EXPECT_FALSE(labelWith(root(), QStringLiteral("not available yet")));
    EXPECT_TRUE(device->shownTitles().contains("Font Size"));
    EXPECT_EQ(device->shownTitles().size(), 9) << device->shownTitles().join(", ").toStdString();
    waitUntil([] { return false; }, 300);
    screenshot(QStringLiteral("settings_before_sign_in"));
    // Back to the sign-in page: the page's back button, or its tab's close button.
    QWidget *back = shown(device, QStringLiteral("backButton"), 200);
    if (!back)
        back = shown(device, QStringLiteral("settingsBackButton"), 200);
    ASSERT_TRUE(back) << "pushed over the sign-in page, the page has a way back";
    click(back);
    ASSERT_TRUE(waitUntil([&] { return !device || !device->isVisible(); }))
        << desktopTabTitles().join(", ").toStdString();
    ASSERT_TRUE(shown(root(), QStringLiteral("loginButton")));

    signInToHome();
    shell::Routes::clearTabGuard();
    QWidget *home = shown(root(), QStringLiteral("findToolHeaderView"));
    shell::runDetached(shell::Routes::showSettings(home));
    auto *page = shown<admin::SystemOptionsSettingPage>(root(), QStringLiteral("SystemOptionsSettingPage"));
    ASSERT_TRUE(page) << "API 4.4.3 opens the system options";
    EXPECT_TRUE(desktopTabTitles().contains("Settings")) << desktopTabTitles().join(", ").toStdString();
    ASSERT_TRUE(waitUntil([&] { return page->card(QStringLiteral("System Options")) != nullptr; }))
        << "the demo user is an application administrator";
    EXPECT_EQ(page->cardTitles().size(), 7) << page->cardTitles().join(", ").toStdString();
    EXPECT_EQ(server->journal(QStringLiteral("SystemService/GetSettings")).size(), 1);
    screenshot(QStringLiteral("settings_card_grid"));

    click(page->card(QStringLiteral("System Options")));
    QWidget *view = page->view(QStringLiteral("System Options"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return shownCaptions(view).contains("Support email"); }, 20'000))
        << shownCaptions(view).join(", ").toStdString();
    EXPECT_FALSE(shownCaptions(view).contains("Max user recent item count")) << "a personal preference";
    auto *crumbs = view->findChild<admin::BreadcrumbTitle *>();
    ASSERT_TRUE(crumbs && crumbs->isVisible());
    EXPECT_EQ(crumbs->titleCrumb()->text(), "System Options");
    // The rows are laid out a slice at a time: the shot waits for the first one's full height.
    waitUntil([&] {
        for (form::RecordField *field : view->findChildren<form::RecordField *>())
            if (field->isVisible() && field->fieldState().field().name() == "SupportEmail")
                return field->height() > 40;
        return false;
    });
    screenshot(QStringLiteral("settings_system_options"));

    click(crumbs->settingsCrumb());
    ASSERT_TRUE(waitUntil([&] { return page->card(QStringLiteral("System Options"))->isVisible(); }));
    EXPECT_EQ(page->searchBox()->text(), "");

    // A search result opens the same object page on that one field: its form follows the filter.
    typeInto(page->searchBox(), QStringLiteral("support email"));
    ASSERT_TRUE(waitUntil([&] { return page->resultRows().size() == 1; }));
    click(page->resultRows().front());
    ASSERT_EQ(page->view(QStringLiteral("System Options")), view) << "the view is made once";
    ASSERT_TRUE(waitUntil([&] { return shownCaptions(view) == QStringList { "Support email" }; }))
        << shownCaptions(view).join(", ").toStdString();
    click(crumbs->settingsCrumb());
    click(page->card(QStringLiteral("System Options")));
    ASSERT_TRUE(waitUntil([&] { return shownCaptions(view).contains("Max code"); }))
        << "the card's fields show again: " << shownCaptions(view).join(", ").toStdString();

    // From the grid, with nothing edited, the tab's close button closes the page; while a
    // card's object page shows, that page closes it by its own rules.
    click(crumbs->settingsCrumb());
    QPointer<admin::SystemOptionsSettingPage> closing(page);
    closeTab(QStringLiteral("Settings"));
    ASSERT_TRUE(waitUntil([&] { return !desktopTabTitles().contains("Settings"); }))
        << desktopTabTitles().join(", ").toStdString();
    EXPECT_TRUE(!closing || !closing->isVisible());

    shell::Routes::clearTabGuard();
    home = shown(root(), QStringLiteral("findToolHeaderView"));
    ASSERT_TRUE(home);
    shell::runDetached(shell::Routes::showSettings(home));
    auto *again = shown<admin::SystemOptionsSettingPage>(root(), QStringLiteral("SystemOptionsSettingPage"));
    ASSERT_TRUE(again);
    ASSERT_TRUE(waitUntil([&] { return again->card(QStringLiteral("Calendar Options")) != nullptr; }));
    click(again->card(QStringLiteral("Calendar Options")));
    ASSERT_TRUE(waitUntil([&] {
        QWidget *calendar = again->view(QStringLiteral("Calendar Options"));
        return calendar && calendar->findChild<admin::BreadcrumbTitle *>();
    }));
    closing = again;
    closeTab(QStringLiteral("Settings"));
    ASSERT_TRUE(waitUntil([&] { return !desktopTabTitles().contains("Settings"); }))
        << "the object page let its tab go: " << desktopTabTitles().join(", ").toStdString();
}

// A CA nothing on this machine trusts and a certificate for 127.0.0.1 it signed.
struct UntrustedServerCertificate {
    QTemporaryDir folder;

    UntrustedServerCertificate()
    {
        const QStringList ec = { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
        run(QStringList { "req", "-x509" } + ec
            + QStringList { "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Untrusted CA" });
        run(QStringList { "req" } + ec
            + QStringList { "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1" });
        QFile extensions(folder.path() + "/server.ext");
        if (!extensions.open(QIODevice::WriteOnly)
            || extensions.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n") < 0)
            throw std::runtime_error("cannot write server.ext");
        extensions.close();
        run({ "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "server.pem", "-days", "2", "-extfile", "server.ext" });
    }
    void run(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            throw std::runtime_error("openssl failed: " + process.readAllStandardError().toStdString());
    }
    QString path(const char *name) const { return folder.path() + "/" + name; }
};

class OneFileChooser final : public widgets::FileChooser {
public:
    explicit OneFileChooser(QString path)
        : m_path(std::move(path))
    { }
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *, QStringList) override { co_return m_path; }

private:
    QString m_path;
};

// The sign-in page's error dialog, once it shows.
QDialog *signInErrorDialog(QWidget *root)
{
    QDialog *found = nullptr;
    waitUntil([&] {
        for (QDialog *dialog : root->findChildren<QDialog *>(QStringLiteral("commonDialog")))
            if (dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

TEST_F(ClientEndToEnd, AChainAddedForAnUntrustedServerLetsTheNextSignInThere)
{
    UntrustedServerCertificate certificate;
    const auto tls = FixtureServer::startTls(certificate.path("server.pem"), certificate.path("server.key"));
    // The production environment first (its chain may not be replaced), the TLS one second.
    const QString production = server->baseUrl().toString();
    const QString secured = tls->baseUrl().toString();
    const QJsonObject config { { "servicesEnvironments",
                                   QJsonArray { QJsonObject { { "name", "Production" }, { "signInAddress", production },
                                                    { "servicesAddress", production } },
                                       QJsonObject { { "name", "Secured test" }, { "signInAddress", secured },
                                           { "servicesAddress", secured } } } },
        { "clientSecret", "00000000-0000-4000-8000-000000000000" },
        { "securePreferencesKey", "end-to-end-secure-preference-key" } };
    QFile file(configPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(config).toJson());
    file.close();
    OneFileChooser chooser(certificate.path("ca.pem"));
    widgets::ScopedFileChooser installedChooser(chooser);
    api::CertificateStore::resetCache();
    signOutOfEarlierTests();

    startClient();
    // Developer mode lets the user pick the environment.
    ASSERT_TRUE(shown(root(), QStringLiteral("loginButton"))) << "the sign-in page shows";
    ASSERT_TRUE(turnOnDeveloperMode(root()));
    auto *environments = shown<QComboBox>(root(), QStringLiteral("servicesEndpoint"));
    ASSERT_TRUE(environments);
    ASSERT_TRUE(waitUntil([&] { return environments->isEnabled(); }));
    const int index = environments->findText(QStringLiteral("Secured test"));
    ASSERT_GE(index, 0);
    Q_EMIT environments->activated(index);
    signIn();

    QDialog *error = signInErrorDialog(root());
    ASSERT_TRUE(error) << "the certificate cannot be validated";
    QPushButton *add = nullptr;
    for (QPushButton *button : error->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Add Certificate Chain"))
            add = button;
    ASSERT_TRUE(add);
    screenshot(QStringLiteral("certificate_error"));
    add->click();
    auto *dialog = shown<admin::CertificateDialog>(root(), QStringLiteral("CertificateDialog"));
    ASSERT_TRUE(dialog);
    click(dialog->openFileButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->textField()->toPlainText().isEmpty(); }));
    screenshot(QStringLiteral("certificate_chain_dialog"));
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<QByteArray> chain
            = testing_support::runTask(api::CertificateStore::selectCertificate(tls->baseUrl()));
        return chain && chain->contains("BEGIN CERTIFICATE");
    })) << "the chain is stored for the TLS server's address";

    // The next sign-in to that address gets through.
    click(shown(root(), QStringLiteral("loginButton")));
    // The environment selection, or the main layout when the environment chosen before is
    // taken again by itself.
    ASSERT_TRUE(waitUntil(
        [&] {
            return shown(root(), QStringLiteral("BeginButton"), 0)
                || shown(root(), QStringLiteral("findToolHeaderView"), 0);
        },
        30'000))
        << "signed in over TLS with the added chain";
    screenshot(QStringLiteral("certificate_signed_in"));
}

} // namespace
