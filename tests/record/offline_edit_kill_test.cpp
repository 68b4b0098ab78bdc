// An edit saved while the server cannot be reached survives the client being killed anywhere
// on the save, stash and sync path, and reaches the server exactly once. Each round runs the
// headless client (offline_edit_driver) on a fresh data folder: the edit with the network
// down, then the sync with the server back, each killed with SIGKILL at a point picked by a
// seeded generator, and started again until the sync ends. MIRAVOLT_KILL_ROUNDS (20) and
// MIRAVOLT_KILL_SEED (80) change the run; tests/record/offline_edit_rounds.sh runs 200 rounds.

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

#include <csignal>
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

} // namespace
