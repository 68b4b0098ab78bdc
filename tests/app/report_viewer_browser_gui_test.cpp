// The report viewer in the real embedded browser: the page loads the fixture's stand-in client
// script only with a matching integrity hash, embeds the report with its token unchanged, and a
// second embed in the same page leaves one report; disposing leaves an empty page and the view's
// profile writes nothing to disk.
#include "app_team_support_gui_tests_paths.h"

#include "actions/report_viewer.h"
#include "shell/views/embedded_web_view.h"
#include "support/fixture_server.h"

#include "../lists/wait_until.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

#include <gtest/gtest.h>

namespace report_viewer_browser_gui_test {

// Runs the viewer against the fixture server and judges it by what comes back from the page:
// console messages, its HTML and the files on disk. A viewer gets a token, an embed address and a
// script source that pairs the server's base address with a hash, here computed afresh from the
// script file. The engine's environment variables are set before a viewer exists, because the
// engine reads them when it starts. Results arrive asynchronously, so a check that something is
// absent comes after a wait for something that must be present.
QString stubIntegrity()
{
    QFile stub(QStringLiteral(MIRAVOLT_REPORT_CLIENT_STUB));
    // An unreadable script gives an empty string, which the first test asserts against before it
    // makes a viewer.
    if (!stub.open(QIODevice::ReadOnly))
        return {};
    // The integrity format is the algorithm's name, a dash and the base64 of the raw digest, not
    // of its hex text: 48 bytes become 64 characters without padding.
    return QStringLiteral("sha384-")
           + QString::fromLatin1(QCryptographicHash::hash(stub.readAll(), QCryptographicHash::Sha384).toBase64());
}

// Matches part of a message, since the browser words its own errors; QStringList::contains would
// need the whole text.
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
    // At run time this is tok'en\"</script>: quotes, a backslash and a closing tag, which would
    // end a script string or the script element if put into the page unescaped.
    const QString token = QStringLiteral("tok'en\\\"</script>");

    QStringList console;
    auto viewer = std::make_unique<actions::ReportViewer>(token, QStringLiteral("https://reports.test/embed?id=3&x='y'"),
                                                          actions::ReportScriptSource{host, integrity});
    // The callback holds the list by reference, so the list is declared first and outlives the
    // viewer.
    viewer->setConsoleCallback([&](int, const QString &message) { console << message; });
    viewer->resize(800, 600);
    viewer->show();
    // Counts whole messages equal to the text, one for each of the two embeds; the long limit
    // leaves room for the engine to start.
    ASSERT_TRUE(lists_testing::waitUntil([&] { return console.count(QStringLiteral("Report loaded")) == 2; }, 90'000))
        << console.join(" | ").toStdString();
    // Both embeds must report one report; had the second been added beside the first, one message
    // would say 2.
    EXPECT_EQ(console.count(QStringLiteral("Reports in container: 1")), 2) << console.join(" | ").toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("Embedded with token ") + token)) << console.join(" | ").toStdString();
    viewer.reset();

    QStringList refused;
    auto tampered = std::make_unique<actions::ReportViewer>(
        token, QStringLiteral("https://reports.test/embed"),
        actions::ReportScriptSource{host, QStringLiteral("sha384-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")});
    tampered->setConsoleCallback([&](int, const QString &message) { refused << message; });
    tampered->show();
    // Waits for the browser's refusal first; on a still empty list the check below would pass
    // without proving anything.
    ASSERT_TRUE(lists_testing::waitUntil([&] { return anyContains(refused, QStringLiteral("integrity")); }, 90'000))
        << refused.join(" | ").toStdString();
    EXPECT_FALSE(refused.contains(QStringLiteral("Report loaded")));
}

TEST(ReportViewerBrowser, DisposingLeavesAnEmptyPageAndTheProfileWritesNothingToDisk)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Where an engine profile on the record would keep its cache and its data.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Each variable gets a directory of its own under the temporary home, named after it, before
    // the viewer is made.
    for (const char *variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qputenv(variable, (home.path() + QLatin1Char('/') + QLatin1String(variable)).toUtf8());
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    QStringList console;
    actions::ReportViewer viewer(QStringLiteral("token-7"), QStringLiteral("https://reports.test/embed?id=7"),
                                 actions::ReportScriptSource{server.baseUrl().toString(), stubIntegrity()});
    viewer.setConsoleCallback([&](int, const QString &message) { console << message; });
    viewer.resize(800, 600);
    viewer.show();
    ASSERT_TRUE(lists_testing::waitUntil([&] { return console.contains(QStringLiteral("Report loaded")); }, 90'000))
        << console.join(" | ").toStdString();

    viewer.dispose();
    // One read at a time; a read answered after the wait writes into what it shares.
    auto shown = std::make_shared<std::pair<bool, QString>>(false, QString());
    ASSERT_TRUE(lists_testing::waitUntil(
        [&] {
            if (shown->second.contains(QStringLiteral("<body></body>")))
                return true;
            if (!shown->first) {
                // Set before the call, so that the answer's reset to false comes last even if it
                // arrives at once.
                shown->first = true;
                // The HTML may predate the emptied page; clearing the flag lets the next poll read
                // again.
                viewer.webView()->toHtml([shown](const QString &html) { *shown = {false, html}; });
            }
            return false;
        },
        90'000))
        << shown->second.toStdString();
    EXPECT_FALSE(shown->second.contains(QStringLiteral("token-7")));
    EXPECT_FALSE(shown->second.contains(QStringLiteral("reportContainer")));

    QStringList written;
    // Hidden files and subdirectories are searched too, but directories are not listed, so empty
    // ones do not fail the test.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        written << files.next();
    EXPECT_TRUE(written.isEmpty()) << written.join(", ").toStdString();
}

} // namespace report_viewer_browser_gui_test
