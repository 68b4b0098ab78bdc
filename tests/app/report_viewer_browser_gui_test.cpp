// The report viewer in the real embedded browser: the page loads the fixture's stand-in client
// script only with a matching integrity hash, embeds the report with its token unchanged, and a
// second embed in the same page leaves one report.
#include "app_team_support_gui_tests_paths.h"

#include "actions/report_viewer.h"
#include "support/fixture_server.h"

#include "../lists/wait_until.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace report_viewer_browser_gui_test {

QString stubIntegrity()
{
    QFile stub(QStringLiteral(MIRAVOLT_REPORT_CLIENT_STUB));
    if (!stub.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("sha384-")
           + QString::fromLatin1(QCryptographicHash::hash(stub.readAll(), QCryptographicHash::Sha384).toBase64());
}

bool anyContains(const QStringList &messages, const QString &part)
{
    for (const QString &message : messages)
        if (message.contains(part))
            return true;
    return false;
}

TEST(ReportViewerBrowser, TheCheckedScriptEmbedsTheReportOnceAndAWrongHashLoadsNothing)
{
    // The engine runs without its sandbox under the test runner's account.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    const QString host = server.baseUrl().toString();
    const QString integrity = stubIntegrity();
    ASSERT_FALSE(integrity.isEmpty());
    const QString token = QStringLiteral("tok'en\\\"</script>");

    QStringList console;
    auto viewer = std::make_unique<actions::ReportViewer>(token, QStringLiteral("https://reports.test/embed?id=3&x='y'"),
                                                          actions::ReportScriptSource{host, integrity});
    viewer->setConsoleCallback([&](int, const QString &message) { console << message; });
    viewer->resize(800, 600);
    viewer->show();
    ASSERT_TRUE(lists_testing::waitUntil([&] { return console.count(QStringLiteral("Report loaded")) == 2; }, 90'000))
        << console.join(" | ").toStdString();
    EXPECT_EQ(console.count(QStringLiteral("Reports in container: 1")), 2) << console.join(" | ").toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("Embedded with token ") + token)) << console.join(" | ").toStdString();
    viewer.reset();

    QStringList refused;
    auto tampered = std::make_unique<actions::ReportViewer>(
        token, QStringLiteral("https://reports.test/embed"),
        actions::ReportScriptSource{host, QStringLiteral("sha384-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")});
    tampered->setConsoleCallback([&](int, const QString &message) { refused << message; });
    tampered->show();
    ASSERT_TRUE(lists_testing::waitUntil([&] { return anyContains(refused, QStringLiteral("integrity")); }, 90'000))
        << refused.join(" | ").toStdString();
    EXPECT_FALSE(refused.contains(QStringLiteral("Report loaded")));
}

} // namespace report_viewer_browser_gui_test
