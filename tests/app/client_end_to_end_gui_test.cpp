// The client end to end, in this process with the wiring the program installs, against the
// fixture server: signing in, choosing the environment, the home page, the asset list, the
// asset page, saving, leaving and signing out, driven by key and mouse events on the widgets.
#include "app/client_wiring.h"
#include "app/main_window.h"
#include "app/start_up_steps.h"

#include "api/session/deployment_configuration.h"
#include "meta/log/console.h"
#include "shell/start_up.h"
#include "support/fixture_server.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"

#include "../lists/wait_until.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using lists_testing::waitUntil;
using testing_support::FixtureServer;

constexpr auto user = "demo@harbourside.test";
constexpr auto password = "demo";

// The visible child of `root` named `name` (of type W), once there is one.
template <typename W = QWidget>
W *shown(QWidget *root, const QString &name, int ms = 15'000)
{
    W *found = nullptr;
    waitUntil(
        [&] {
            found = nullptr;
            for (W *child : root->findChildren<W *>(name))
                if (child->isVisible())
                    found = child;
            return found != nullptr;
        },
        ms);
    return found;
}

// A visible label of the window whose text holds `text`.
QLabel *labelWith(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible() && label->text().contains(text))
            return label;
    return nullptr;
}

// A visible button of the window whose text or whose labels' text is `text`.
QAbstractButton *buttonWith(QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        if (button->text() == text)
            return button;
        for (QLabel *label : button->findChildren<QLabel *>())
            if (label->text() == text)
                return button;
    }
    return nullptr;
}

void click(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void typeInto(QLineEdit *edit, const QString &text)
{
    ASSERT_TRUE(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The client as the program starts it, with its own application data, desktop data folder and
// deployment configuration pointing at the fixture server.
class ClientEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xdg.isValid());
        qputenv("XDG_DATA_HOME", xdg.path().toUtf8());
        server = &FixtureServer::shared();
        server->reset(true);
        writeConfiguration();
    }

    void writeConfiguration()
    {
        const QString address = server->baseUrl().toString();
        const QJsonObject environment{{"name", "Local fixture server"}, {"signInAddress", address},
                                      {"servicesAddress", address}};
        const QJsonObject config{{"servicesEnvironments", QJsonArray{environment}},
                                 {"clientSecret", "00000000-0000-4000-8000-000000000000"},
                                 {"securePreferencesKey", "end-to-end-secure-preference-key"}};
        configPath = xdg.filePath(QStringLiteral("miravolt.json"));
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
    }

    // Starts the client as main() does and waits for its first page.
    void startClient()
    {
        auto configuration = api::DeploymentConfiguration::readFile(configPath);
        ASSERT_TRUE(configuration.isSuccess()) << configuration.error()->toString();
        api::DeploymentConfiguration::install(*configuration.value());
        window = std::make_unique<app::MainWindow>();
        app::installClient(*window);
        shell::runDetached(shell::Main(*window, app::startUpSteps()));
        window->resize(1400, 900);
        window->show();
    }

    QWidget *root() { return window.get(); }

    void screenshot(const QString &step) { testing_support::saveScreenshot(window.get(), "end_to_end_" + step); }

    // From the sign-in page to the home page: the e-mail page, the environment and "Begin".
    void signIn(const QString &withPassword = QString::fromLatin1(password))
    {
        QLineEdit *email = shown<QLineEdit>(root(), QStringLiteral("email"));
        ASSERT_TRUE(email) << "the e-mail sign-in page shows";
        typeInto(email, QString::fromLatin1(user));
        typeInto(shown<QLineEdit>(root(), QStringLiteral("password")), withPassword);
        click(shown(root(), QStringLiteral("loginButton")));
    }

    void beginEnvironment()
    {
        QWidget *begin = shown(root(), QStringLiteral("BeginButton"));
        ASSERT_TRUE(begin) << "the environment selection shows";
        screenshot(QStringLiteral("environment"));
        click(begin);
        ASSERT_TRUE(shown(root(), QStringLiteral("findToolHeaderView"))) << "the main layout shows";
    }

    void signInToHome()
    {
        signIn();
        beginEnvironment();
    }

    QTemporaryDir xdg;
    testing_support::TempAppData appData;
    meta::ConsoleCapture console;
    FixtureServer *server = nullptr;
    QString configPath;
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(ClientEndToEnd, SignsInChoosesTheEnvironmentAndReachesTheHomePage)
{
    startClient();
    ASSERT_TRUE(shown(root(), QStringLiteral("signInPage")));
    ASSERT_TRUE(shown<QLineEdit>(root(), QStringLiteral("email")));
    screenshot(QStringLiteral("sign_in"));

    // A wrong password: the identity server's answer shows, and the page takes a second try.
    signIn(QStringLiteral("not-the-password"));
    QWidget *dialog = shown(root(), QStringLiteral("commonDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("An error has occurred")));
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("invalid credentials")));
    testing_support::saveScreenshot(dialog, QStringLiteral("end_to_end_sign_in_refused"));
    click(buttonWith(dialog, QStringLiteral("Ok")));
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("commonDialog"), 0); }));

    signInToHome();
    screenshot(QStringLiteral("home"));
}

} // namespace
