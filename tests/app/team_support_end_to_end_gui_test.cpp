// The support page in the running client, in the real embedded browser, against the fixture
// server's demo help desk on its loopback origin: the sign-on request carries the session's
// services token in "Authorization", the link the help desk's page follows carries none.
#include "app_team_support_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "admin/team_support_page.h"
#include "admin/team_support_rules.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

class TeamSupportEndToEnd : public ClientEndToEnd {
protected:
    static void SetUpTestSuite()
    {
        // Read when the page starts the browser engine. The tests run as root, where the
        // engine's sandbox refuses to start; there is no GPU here.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
};

TEST_F(TeamSupportEndToEnd, TheHelpDeskGetsTheServicesTokenOnTheSignOnRequestOnly)
{
    server->updateSettings({{"helpDeskFollowsLink", true}});
    startClient();
    signInToHome();
    server->control("DELETE", QStringLiteral("journal"));

    shell::Routes::clearTabGuard();
    shell::runDetached(shell::Routes::showTeamSupport(shown(root(), QStringLiteral("findToolHeaderView"))));
    auto *page = shown<admin::TeamSupportPage>(root(), QStringLiteral("TeamSupportPage"));
    ASSERT_TRUE(page) << "the route opens the support page, not a stand-in: " << topTexts().toStdString();
    EXPECT_TRUE(page->unavailableText().isEmpty()) << page->unavailableText().toStdString();

    QJsonArray calls;
    ASSERT_TRUE(waitUntil(
        [&] {
            calls = server->journal(QStringLiteral("helpdesk"));
            return calls.size() >= 2;
        },
        60'000))
        << "the sign-on page and the tickets it links to";
    const QJsonObject signOn = calls[0].toObject();
    EXPECT_EQ(signOn["request"].toObject()["path"].toString(), admin::kHelpDeskSignOnPath);
    const QString authorization = signOn["metadata"].toObject()["authorization"].toString();
    EXPECT_TRUE(authorization.startsWith(QStringLiteral("Bearer ")));
    EXPECT_EQ(authorization.mid(7), api::sessionStore().model().servicesSession()->accessToken().value_or(QString()))
        << "the services token of the session";
    const QJsonObject followed = calls[1].toObject();
    EXPECT_EQ(followed["request"].toObject()["path"].toString(), "/helpdesk/tickets");
    EXPECT_FALSE(followed["metadata"].toObject().contains("authorization")) << "a later navigation carries no token";
    ASSERT_TRUE(waitUntil([&] { return !page->spinner()->isVisible(); }, 60'000)) << "the spinner goes when the load ends";
    screenshot(QStringLiteral("team_support"));
}

} // namespace
