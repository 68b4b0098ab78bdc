// An edit saved while the server cannot be reached survives the client being killed anywhere
// on the save, stash and sync path, and reaches the server exactly once. Each round runs the
// headless client (offline_edit_driver) on a fresh data folder: the edit with the network
// down, then the sync with the server back, each killed with SIGKILL at a point picked by a
// seeded generator, and started again until the sync ends. MIRAVOLT_KILL_ROUNDS (20) and
// MIRAVOLT_KILL_SEED (80) change the run; tests/record/offline_edit_rounds.sh runs 200 rounds.
// The stash-pass rounds (three records open while the pass writes them and one is saved) run
// once per kill plan, MIRAVOLT_PASS_ROUNDS when set.

#include "offline_edit_kill_tests_paths.h"
#include "support/fixture_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::FixtureServer;

// Where a run is killed: by itself right after printing a step, or from here as soon as a step
// line is read (the kill then lands wherever the client has got to meanwhile: inside the stash
// transaction, the call, or the clear).
struct KillPlan {
    QString selfAt;
    QString externalAfter;

    std::string describe() const
    {
        if (!selfAt.isEmpty())
            return "killed at " + selfAt.toStdString();
        if (!externalAfter.isEmpty())
            return "killed after " + externalAfter.toStdString();
        return "not killed";
    }
};

struct DriverRun {
    QByteArray output;
    // The client's console (standard error), shown with a failure only.
    QByteArray console;
    bool killed = false;
    int exitCode = -1;

    bool passed(const QString &stepName) const { return output.contains(("step " + stepName + "\n").toUtf8()); }
    std::vector<QByteArray> linesStarting(const QByteArray &prefix) const
    {
        std::vector<QByteArray> lines;
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith(prefix))
                lines.push_back(line.mid(prefix.size()));
        }
        return lines;
    }
};

DriverRun runDriver(const QString &folder, const QStringList &arguments, const KillPlan &plan = {})
{
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!plan.selfAt.isEmpty())
        environment.insert(QStringLiteral("MIRAVOLT_KILL_AT"), plan.selfAt);
    driver.setProcessEnvironment(environment);
    driver.start(QStringLiteral(MIRAVOLT_OFFLINE_EDIT_DRIVER), QStringList{folder} + arguments);
    DriverRun run;
    if (!driver.waitForStarted())
        return run;
    const QByteArray trigger = ("step " + plan.externalAfter + "\n").toUtf8();
    for (;;) {
        const bool more = driver.waitForReadyRead(30000);
        run.output += driver.readAllStandardOutput();
        run.console += driver.readAllStandardError();
        if (!plan.externalAfter.isEmpty() && run.output.contains(trigger)) {
            ::kill(pid_t(driver.processId()), SIGKILL);
            break;
        }
        if (!more)
            break;
    }
    driver.waitForFinished(20000);
    run.output += driver.readAllStandardOutput();
    run.console += driver.readAllStandardError();
    run.killed = driver.exitStatus() == QProcess::CrashExit;
    run.exitCode = run.killed ? -1 : driver.exitCode();
    return run;
}

void copyFolder(const QString &from, const QString &to)
{
    QDir source(from);
    QDir().mkpath(to);
    for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            copyFolder(entry.filePath(), target);
        else
            QFile::copy(entry.filePath(), target);
    }
}

int fromEnvironment(const char *name, int fallback)
{
    const char *text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

class OfflineEditKillTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FixtureServer &server = FixtureServer::shared();
        server.reset();
        s_prepared = new QTemporaryDir;
        const DriverRun prepared = runDriver(s_prepared->path(), {QStringLiteral("prepare"), server.baseUrl().toString(),
                                                                  server.apiToken()});
        s_preparedOk = prepared.exitCode == 0 && prepared.passed(QStringLiteral("prepared"));
        if (!s_preparedOk)
            std::fprintf(stderr, "%s\n", prepared.output.constData());
    }
    static void TearDownTestSuite()
    {
        delete s_prepared;
        s_prepared = nullptr;
    }

    QStringList arguments(const QString &mode, bool serverGone) const
    {
        // With the server gone the client is pointed at a closed port as well.
        const QString address = serverGone ? QStringLiteral("http://127.0.0.1:1") : server.baseUrl().toString();
        return {mode, address, token};
    }

    FixtureServer &server = FixtureServer::shared();
    QString token = server.apiToken();
    static inline QTemporaryDir *s_prepared = nullptr;
    static inline bool s_preparedOk = false;
};

TEST_F(OfflineEditKillTest, AnOfflineEditSurvivesKillsAndReachesTheServerOnce)
{
    ASSERT_TRUE(s_preparedOk) << "asset 3 could not be put into the offline copy";
    const std::vector<KillPlan> editPlans{
        {}, {QStringLiteral("opened"), {}}, {QStringLiteral("edited"), {}}, {QStringLiteral("stash-written"), {}},
        {QStringLiteral("told"), {}}, {{}, QStringLiteral("edited")},
    };
    const std::vector<KillPlan> syncPlans{
        {}, {QStringLiteral("listed"), {}}, {QStringLiteral("sending"), {}}, {QStringLiteral("sent"), {}},
        {{}, QStringLiteral("sending")}, {{}, QStringLiteral("listed")},
    };
    const int rounds = fromEnvironment("MIRAVOLT_KILL_ROUNDS", 20);
    const int seed = fromEnvironment("MIRAVOLT_KILL_SEED", 80);
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
    int pendingRounds = 0;
    int resentRounds = 0;
    for (int round = 0; round < rounds; ++round) {
        // The first rounds go through every plan once; the rest are drawn.
        const KillPlan editPlan = round < int(editPlans.size()) ? editPlans[round] : editPlans[generator() % editPlans.size()];
        const KillPlan syncPlan = round < int(syncPlans.size()) ? syncPlans[round] : syncPlans[generator() % syncPlans.size()];
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ": edit " +
                     editPlan.describe() + ", sync " + syncPlan.describe());
        server.reset();
        QTemporaryDir folder;
        copyFolder(s_prepared->path(), folder.path());
        const QString value = QStringLiteral("Offline edit %1").arg(round);

        const DriverRun edit = runDriver(folder.path(), arguments(QStringLiteral("edit"), true) << value, editPlan);
        if (editPlan.selfAt.isEmpty() && editPlan.externalAfter.isEmpty()) {
            ASSERT_EQ(edit.exitCode, 0) << (edit.output + edit.console).constData();
            EXPECT_TRUE(edit.output.contains("told Data successfully saved in stash")) << "the page says so";
        } else {
            ASSERT_TRUE(edit.killed) << (edit.output + edit.console).constData();
        }
        EXPECT_TRUE(edit.linesStarting("failure ").empty()) << (edit.output + edit.console).constData();
        EXPECT_TRUE(edit.linesStarting("record error ").empty()) << (edit.output + edit.console).constData();
        // "saved in stash" is told only after the stash row is committed.
        if (edit.passed(QStringLiteral("told"))) {
            EXPECT_TRUE(edit.passed(QStringLiteral("stash-written"))) << (edit.output + edit.console).constData();
        }
        EXPECT_EQ(server.journal(QStringLiteral("AssetService/UpdateAsset")).size(), 0) << "nothing is sent offline";

        // Started again with the server back: the pending edit is listed, then sent.
        DriverRun sync = runDriver(folder.path(), arguments(QStringLiteral("sync"), false), syncPlan);
        const std::vector<QByteArray> pending = sync.linesStarting("pending ");
        const bool written = edit.passed(QStringLiteral("stash-written"));
        if (written) {
            ASSERT_EQ(pending.size(), 1u) << (sync.output + sync.console).constData();
            EXPECT_TRUE(pending[0].contains(value.toUtf8() + " unmarked offline")) << pending[0].constData();
        } else if (!pending.empty()) {
            // Killed between the commit and the report: the edit was kept whole all the same.
            ASSERT_EQ(pending.size(), 1u) << (sync.output + sync.console).constData();
            EXPECT_TRUE(pending[0].contains(value.toUtf8() + " unmarked offline")) << pending[0].constData();
        }
        const bool expectSent = !pending.empty();
        pendingRounds += expectSent ? 1 : 0;
        for (int restart = 0; sync.killed && restart < 3; ++restart) {
            sync = runDriver(folder.path(), arguments(QStringLiteral("sync"), false));
            if (!sync.linesStarting("pending ").empty() && sync.linesStarting("pending ")[0].contains(" marked"))
                ++resentRounds;
        }
        ASSERT_EQ(sync.exitCode, 0) << (sync.output + sync.console).constData();
        EXPECT_TRUE(sync.output.contains("left 0\n")) << (sync.output + sync.console).constData();
        EXPECT_TRUE(sync.linesStarting("failure ").empty()) << (sync.output + sync.console).constData();
        EXPECT_TRUE(sync.linesStarting("uncaught ").empty()) << (sync.output + sync.console).constData();

        const QJsonArray updates = server.journal(QStringLiteral("AssetService/UpdateAsset"));
        ASSERT_EQ(updates.size(), expectSent ? 1 : 0) << QJsonDocument(updates).toJson().constData();
        if (expectSent) {
            const QJsonObject request = updates[0].toObject()[QStringLiteral("request")].toObject();
            EXPECT_EQ(request[QStringLiteral("Changes")].toArray(), QJsonArray{QStringLiteral("AssetDescription")});
            EXPECT_TRUE(QJsonDocument(request).toJson().contains(value.toUtf8()))
                << QJsonDocument(request).toJson().constData();
        }
    }
    // The plans reach both outcomes of a restart: an interrupted sending found on the server,
    // and one sent again.
    EXPECT_GT(pendingRounds, 0);
    std::printf("%d rounds, %d with a pending edit, %d restarts over a marked entry\n", rounds, pendingRounds,
                resentRounds);
}

// The edit number n of a description "<tag> r<id> e<n>"; -1 for another text.
int editNumber(const QByteArray &description)
{
    const int at = description.lastIndexOf(" e");
    bool ok = false;
    const int n = at < 0 ? -1 : description.mid(at + 2).toInt(&ok);
    return ok ? n : -1;
}

// The asset id of a description "<tag> r<id> e<n>"; 0 for another text.
int editedAsset(const QByteArray &description)
{
    const int at = description.lastIndexOf(" r");
    const int end = description.lastIndexOf(" e");
    return at < 0 || end < at ? 0 : description.mid(at + 2, end - at - 2).toInt();
}

// "<id> <description>" lines of `run` starting with `prefix`, by asset, in order.
std::map<int, std::vector<int>> editsByAsset(const DriverRun &run, const QByteArray &prefix)
{
    std::map<int, std::vector<int>> byAsset;
    for (const QByteArray &line : run.linesStarting(prefix)) {
        const int space = line.indexOf(' ');
        byAsset[line.left(space).toInt()].push_back(editNumber(line.mid(space + 1)));
    }
    return byAsset;
}

// Three records open while the stash pass writes them and one of them is saved meanwhile,
// the client killed anywhere along: after the restart each record's stash row is its newest
// committed edit or a later one, never an older one, and the sync sends each record once.
TEST_F(OfflineEditKillTest, AStashPassKilledWithThreeRecordsOpenNeverLeavesAnOlderEdit)
{
    ASSERT_TRUE(s_preparedOk) << "the assets could not be put into the offline copy";
    const std::vector<KillPlan> plans{
        {},
        {QStringLiteral("pass-1"), {}},
        {QStringLiteral("saved-1"), {}},
        {QStringLiteral("passed-1"), {}},
        {QStringLiteral("pass-2"), {}},
        {{}, QStringLiteral("pass-2")},
        {{}, QStringLiteral("saved-3")},
    };
    const int rounds = fromEnvironment("MIRAVOLT_PASS_ROUNDS", int(plans.size()));
    const int seed = fromEnvironment("MIRAVOLT_KILL_SEED", 80);
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
    for (int round = 0; round < rounds; ++round) {
        const KillPlan plan = round < int(plans.size()) ? plans[round] : plans[generator() % plans.size()];
        SCOPED_TRACE("seed " + std::to_string(seed) + ", pass round " + std::to_string(round) + ": " + plan.describe());
        server.reset();
        QTemporaryDir folder;
        copyFolder(s_prepared->path(), folder.path());
        const QString tag = QStringLiteral("Pass %1").arg(round);

        const DriverRun passes = runDriver(folder.path(), arguments(QStringLiteral("passes"), true) << tag, plan);
        const QByteArray said = passes.output + passes.console;
        if (plan.selfAt.isEmpty() && plan.externalAfter.isEmpty())
            ASSERT_EQ(passes.exitCode, 0) << said.constData();
        else
            ASSERT_TRUE(passes.killed) << said.constData();
        EXPECT_TRUE(passes.linesStarting("failure ").empty()) << said.constData();
        EXPECT_TRUE(passes.linesStarting("record error ").empty()) << said.constData();

        // While it ran: no row went back to an older edit, nor below a committed save.
        const std::map<int, std::vector<int>> made = editsByAsset(passes, "edit ");
        std::map<int, int> committed;
        std::map<int, int> newestRow;
        for (const QByteArray &line : passes.output.split('\n')) {
            const bool isRow = line.startsWith("row ");
            if (!isRow && !line.startsWith("committed "))
                continue;
            const QByteArray description = line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1);
            const int asset = editedAsset(description);
            const int n = editNumber(description);
            int &floor = isRow ? newestRow[asset] : committed[asset];
            EXPECT_GE(n, std::max(newestRow[asset], committed[asset])) << line.constData() << "\n" << said.constData();
            floor = std::max(floor, n);
        }
        if (passes.exitCode == 0) {
            for (const auto &[asset, numbers] : made)
                EXPECT_EQ(newestRow[asset], numbers.back()) << "asset " << asset << ": the last pass wrote the newest edit";
        }

        // Started again with the server back: each row is at least what was committed, then sent once.
        const DriverRun sync = runDriver(folder.path(), arguments(QStringLiteral("sync"), false));
        ASSERT_EQ(sync.exitCode, 0) << (sync.output + sync.console).constData();
        std::map<int, QByteArray> pending;
        for (const QByteArray &line : sync.linesStarting("pending ")) {
            const QByteArray rest = line.mid(line.indexOf(' ') + 1);
            const QByteArray description = rest.left(rest.lastIndexOf(' ', rest.lastIndexOf(' ') - 1));
            const int asset = editedAsset(description);
            ASSERT_NE(asset, 0) << line.constData();
            EXPECT_FALSE(pending.contains(asset)) << "one row per record";
            pending[asset] = description;
            const int n = editNumber(description);
            EXPECT_GE(n, std::max(newestRow[asset], committed[asset])) << "asset " << asset << ": " << line.constData();
            EXPECT_LE(n, made.contains(asset) ? made.at(asset).back() : 0) << line.constData();
        }
        for (const auto &[asset, n] : newestRow) {
            if (n > 0) {
                EXPECT_TRUE(pending.contains(asset)) << "asset " << asset << ": a committed edit is not lost";
            }
        }
        EXPECT_TRUE(sync.output.contains("left 0\n")) << (sync.output + sync.console).constData();
        const QJsonArray updates = server.journal(QStringLiteral("AssetService/UpdateAsset"));
        ASSERT_EQ(updates.size(), qsizetype(pending.size())) << QJsonDocument(updates).toJson().constData();
        for (const QJsonValue &update : updates) {
            const QByteArray request = QJsonDocument(update.toObject()[QStringLiteral("request")].toObject()).toJson();
            bool sent = false;
            for (const auto &[asset, description] : pending)
                sent = sent || request.contains(description);
            EXPECT_TRUE(sent) << "each record's stashed edit is what is sent: " << request.constData();
        }
    }
}

} // namespace
