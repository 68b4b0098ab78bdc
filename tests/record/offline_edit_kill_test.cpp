// An edit saved while the server cannot be reached survives the client being killed anywhere
// on the save, stash and sync path, and reaches the server exactly once. Each round runs the
// headless client (offline_edit_driver) on a fresh data folder: the edit with the network
// down, then the sync with the server back, each killed with SIGKILL at a point picked by a
// seeded generator, and started again until the sync ends. MIRAVOLT_KILL_ROUNDS (20) and
// MIRAVOLT_KILL_SEED (80) change the run; tests/record/offline_edit_rounds.sh runs 200 rounds.
// The stash-pass rounds (three records open while the pass writes them and one is saved) run
// once per kill plan, MIRAVOLT_PASS_ROUNDS when set. The command rounds (Tag as Inspected
// stashed offline, then sent by the sync) and the download rounds (an offline download killed
// inside a chunk's check-in) run MIRAVOLT_KILL_ROUNDS as well.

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

namespace offline_edit_kill_test {

using testing_support::FixtureServer;

// Where a run is killed: by itself right after printing a step, or from here as soon as a step
// line is read (the kill then lands wherever the client has got to meanwhile: inside the stash
// transaction, the call, or the clear).
struct KillPlan {
    QString selfAt;
    QString externalAfter;
    // Killed from here as soon as this whole line is read (an external kill on a line that is
    // not a step).
    QByteArray externalOnLine;

    bool kills() const { return !selfAt.isEmpty() || !externalAfter.isEmpty() || !externalOnLine.isEmpty(); }
    std::string describe() const
    {
        if (!selfAt.isEmpty())
            return "killed at " + selfAt.toStdString();
        if (!externalAfter.isEmpty())
            return "killed after " + externalAfter.toStdString();
        if (!externalOnLine.isEmpty())
            return "killed on \"" + externalOnLine.toStdString() + "\"";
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
    const QByteArray trigger = plan.externalOnLine.isEmpty() ? ("step " + plan.externalAfter + "\n").toUtf8()
                                                             : "\n" + plan.externalOnLine + "\n";
    const bool external = !plan.externalAfter.isEmpty() || !plan.externalOnLine.isEmpty();
    for (;;) {
        const bool more = driver.waitForReadyRead(60000);
        run.output += driver.readAllStandardOutput();
        run.console += driver.readAllStandardError();
        if (external && ("\n" + run.output).contains(trigger)) {
            ::kill(pid_t(driver.processId()), SIGKILL);
            break;
        }
        if (!more)
            break;
    }
    driver.waitForFinished(60000);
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

// Whether a run's output passed `first` and did not get to `last` (a kill landed between).
bool killedBetween(const DriverRun &run, const QString &first, const QString &last)
{
    return run.killed && run.passed(first) && !run.passed(last);
}

// Tag as Inspected of asset 3 kept in the stash offline, then sent again by the sync, the
// client killed on the stash path and on the submission (between the server's answer and the
// clear of the stash row as well): the command reaches the server at most once, and one whose
// stash row was committed is never lost: sent once, or, when a kill left the outcome of its
// sending unknown, kept in the stash for the user to check, with later runs leaving it alone.
TEST_F(OfflineEditKillTest, ACommandStashedOfflineSurvivesKillsAndIsSentOnceOrKeptNeverTwice)
{
    ASSERT_TRUE(s_preparedOk) << "asset 3 could not be put into the offline copy";
    const std::vector<KillPlan> stashPlans{
        {}, {QStringLiteral("cmd-stashing"), {}}, {QStringLiteral("cmd-stashed"), {}}, {{}, QStringLiteral("cmd-stashing")},
    };
    const std::vector<KillPlan> syncPlans{
        {},
        {QStringLiteral("listed"), {}},
        {QStringLiteral("cmd-sending"), {}},
        {QStringLiteral("cmd-clearing"), {}},
        {{}, QStringLiteral("cmd-sending")},
        {{}, QStringLiteral("cmd-clearing")},
    };
    const int rounds = fromEnvironment("MIRAVOLT_KILL_ROUNDS", 20);
    const int seed = fromEnvironment("MIRAVOLT_KILL_SEED", 80);
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed + 1));
    int stashKills = 0;
    int submissionKills = 0;
    int sentRounds = 0;
    int keptRounds = 0;
    for (int round = 0; round < rounds; ++round) {
        // The first rounds go through the stash plans, then the sync plans, each with the other
        // phase unkilled; the rest are drawn.
        const int stashes = int(stashPlans.size());
        const int syncing = int(syncPlans.size());
        const KillPlan stashPlan = round < stashes ? stashPlans[round]
                                   : round < stashes + syncing ? KillPlan{}
                                                               : stashPlans[generator() % stashPlans.size()];
        const KillPlan syncPlan = round < stashes ? KillPlan{}
                                  : round < stashes + syncing ? syncPlans[round - stashes]
                                                              : syncPlans[generator() % syncPlans.size()];
        SCOPED_TRACE("seed " + std::to_string(seed) + ", command round " + std::to_string(round) + ": stash " +
                     stashPlan.describe() + ", sync " + syncPlan.describe());
        server.reset();
        QTemporaryDir folder;
        copyFolder(s_prepared->path(), folder.path());
        const QString notes = QStringLiteral("Offline tagging %1").arg(round);

        const DriverRun stash = runDriver(folder.path(), arguments(QStringLiteral("command"), true) << notes, stashPlan);
        const QByteArray stashSaid = stash.output + stash.console;
        // A kill from here may come after a quick run has ended.
        if (stashPlan.kills() && !(stashPlan.selfAt.isEmpty() && stash.exitCode == 0))
            ASSERT_TRUE(stash.killed) << stashSaid.constData();
        else
            ASSERT_EQ(stash.exitCode, 0) << stashSaid.constData();
        EXPECT_TRUE(stash.linesStarting("failure ").empty()) << stashSaid.constData();
        stashKills += stash.killed && stash.passed(QStringLiteral("cmd-stashing")) ? 1 : 0;
        EXPECT_TRUE(server.journal(QStringLiteral("AssetService/TagAsInspected")).isEmpty()) << "nothing is sent offline";

        // Started again with the server back, killed by the plan, then until a run ends.
        std::vector<DriverRun> syncs{runDriver(folder.path(), arguments(QStringLiteral("sync"), false), syncPlan)};
        const bool listed = !syncs[0].linesStarting("pending ").empty();
        if (stash.passed(QStringLiteral("cmd-stashed"))) {
            ASSERT_TRUE(listed) << "a committed command is not lost: " << (syncs[0].output + syncs[0].console).constData();
        }
        for (int restart = 0; syncs.back().killed && restart < 3; ++restart)
            syncs.push_back(runDriver(folder.path(), arguments(QStringLiteral("sync"), false)));
        const DriverRun &last = syncs.back();
        const QByteArray lastSaid = last.output + last.console;
        ASSERT_EQ(last.exitCode, 0) << lastSaid.constData();
        EXPECT_TRUE(last.linesStarting("uncaught ").empty()) << lastSaid.constData();
        const bool interrupted = std::any_of(syncs.begin(), syncs.end(), [](const DriverRun &run) {
            return killedBetween(run, QStringLiteral("cmd-sending"), QStringLiteral("cmd-done true"));
        });
        submissionKills += interrupted ? 1 : 0;

        int sent = 0;
        for (const QJsonValue &call : server.journal(QStringLiteral("AssetService/TagAsInspected")))
            sent += QJsonDocument(call.toObject()).toJson().contains(notes.toUtf8()) ? 1 : 0;
        const std::vector<QByteArray> left = last.linesStarting("pending ");
        const bool kept = last.output.contains("left 1\n");
        EXPECT_LE(sent, 1) << "never sent twice";
        if (listed) {
            // Sent once, or kept when the outcome of a sending is unknown (it may have landed).
            EXPECT_TRUE(kept || sent == 1) << "not lost: " << lastSaid.constData();
        } else {
            EXPECT_EQ(sent, 0);
        }
        if (kept) {
            // Kept only when a kill left the outcome of a sending unknown, for the user to check.
            EXPECT_TRUE(interrupted) << lastSaid.constData();
            ASSERT_EQ(left.size(), 1u) << lastSaid.constData();
            EXPECT_TRUE(left[0].contains("tag_asset_as_inspected")) << left[0].constData();
            // A later run leaves it to the user as well.
            const DriverRun again = runDriver(folder.path(), arguments(QStringLiteral("sync"), false));
            ASSERT_EQ(again.exitCode, 0) << (again.output + again.console).constData();
            EXPECT_FALSE(again.passed(QStringLiteral("cmd-sending"))) << (again.output + again.console).constData();
        } else {
            EXPECT_TRUE(last.output.contains("left 0\n")) << lastSaid.constData();
        }
        sentRounds += sent;
        keptRounds += kept ? 1 : 0;
    }
    EXPECT_GT(sentRounds, 0);
    std::printf("%d command rounds: %d kills on the stash path, %d in a submission; %d sent (once each), %d kept for the user\n",
                rounds, stashKills, submissionKills, sentRounds, keptRounds);
}

// An inspection of a data folder by the driver: the integrity check's answer, the assets of
// the offline copy by whether a download stored them, the header count and the pending rows.
struct CopyInspection {
    QByteArray integrity;
    std::vector<int> newAssets;
    std::vector<int> oldAssets;
    int headers = -1;
    std::vector<QByteArray> pending;
};

CopyInspection inspected(const DriverRun &run)
{
    CopyInspection copy;
    for (const QByteArray &line : run.linesStarting("integrity "))
        copy.integrity += line;
    for (const QByteArray &line : run.linesStarting("entity ")) {
        const QList<QByteArray> words = line.split(' ');
        (words.value(1) == "new" ? copy.newAssets : copy.oldAssets).push_back(words.value(0).toInt());
    }
    std::sort(copy.newAssets.begin(), copy.newAssets.end());
    std::sort(copy.oldAssets.begin(), copy.oldAssets.end());
    for (const QByteArray &line : run.linesStarting("headers "))
        copy.headers = line.toInt();
    copy.pending = run.linesStarting("pending ");
    return copy;
}

// An offline download fetched over the prepared offline copy (assets 3, 4 and 6 as read one by
// one) with an edit of asset 3 in the stash, the client killed inside a chunk's check-in (or
// on a chunk's commit line): after the restart the database passes its integrity check, each
// chunk of the copy is the previous one or the new one whole (the new assets and headers are
// whole chunks of the download, the previous assets all kept), and the stashed edit is kept
// and sent once.
TEST_F(OfflineEditKillTest, ADownloadKilledInItsCheckInLeavesEachPartOfTheCopyOldOrNewAndTheEditSentOnce)
{
    ASSERT_TRUE(s_preparedOk) << "the assets could not be put into the offline copy";
    static constexpr int chunkSize = 2;
    const auto downloadJob = [this] {
        server.updateSettings({{"offlineChunkSize", chunkSize}});
        return server
            .control("POST", QStringLiteral("jobs"),
                     QJsonObject{{"jobType", "JobType_DownloadOfflineData"},
                                 {"steps", QJsonArray{QJsonObject{{"status", "JobStatus_SyncPending"}}}}})
            .toObject()["jobKey"]
            .toObject()["jobId"]
            .toString();
    };
    // The whole new copy, from a download that is not killed.
    server.reset();
    QTemporaryDir whole;
    copyFolder(s_prepared->path(), whole.path());
    const DriverRun full = runDriver(whole.path(), arguments(QStringLiteral("download"), false) << downloadJob() << "0");
    ASSERT_EQ(full.exitCode, 0) << (full.output + full.console).constData();
    ASSERT_TRUE(full.output.contains("done complete\n")) << full.output.constData();
    const int chunks = int(full.linesStarting("committed ").size());
    const CopyInspection fresh = inspected(runDriver(whole.path(), arguments(QStringLiteral("inspect"), false)));
    ASSERT_EQ(fresh.integrity, "ok");
    ASSERT_TRUE(fresh.oldAssets.empty()) << "the download replaces every asset of the previous copy";
    ASSERT_GT(fresh.newAssets.size(), 3u * chunkSize) << "the assets come in several chunks";
    ASSERT_GT(fresh.headers, chunkSize);

    const int rounds = fromEnvironment("MIRAVOLT_KILL_ROUNDS", 20);
    const int seed = fromEnvironment("MIRAVOLT_KILL_SEED", 80);
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed + 2));
    int checkInKills = 0;
    int otherKills = 0;
    for (int round = 0; round < rounds; ++round) {
        // Armed after a chunk drawn from the stream; odd rounds kill from here on its commit line.
        const int after = 1 + int(generator() % unsigned(chunks - 1));
        const bool external = round % 2 == 1;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", download round " + std::to_string(round) + ": after chunk " +
                     std::to_string(after) + (external ? ", killed from outside" : ", killed inside a check-in"));
        server.reset();
        QTemporaryDir folder;
        copyFolder(s_prepared->path(), folder.path());
        const QString value = QStringLiteral("Edit before download %1").arg(round);
        const DriverRun edit = runDriver(folder.path(), arguments(QStringLiteral("edit"), true) << value);
        ASSERT_EQ(edit.exitCode, 0) << (edit.output + edit.console).constData();

        const QStringList downloading = arguments(QStringLiteral("download"), false)
                                        << downloadJob() << QString::number(external ? 0 : after);
        KillPlan onLine;
        if (external)
            onLine.externalOnLine = [&] {
                // The whole line: "committed <n> <rows>"; the rows are read off the full run.
                for (const QByteArray &line : full.linesStarting("committed "))
                    if (line.startsWith(QByteArray::number(after) + " "))
                        return "committed " + line;
                return QByteArray();
            }();
        const DriverRun download = runDriver(folder.path(), downloading, onLine);
        const QByteArray said = download.output + download.console;
        EXPECT_TRUE(download.linesStarting("failure ").empty()) << said.constData();
        if (!download.killed) {
            // Armed after the last chunk that writes: nothing left to kill in.
            EXPECT_TRUE(download.output.contains("done complete\n")) << said.constData();
        }
        checkInKills += download.passed(QStringLiteral("check-in-killed")) ? 1 : 0;
        otherKills += download.killed && !download.passed(QStringLiteral("check-in-killed")) ? 1 : 0;

        const DriverRun look = runDriver(folder.path(), arguments(QStringLiteral("inspect"), false));
        ASSERT_EQ(look.exitCode, 0) << (look.output + look.console).constData();
        const CopyInspection copy = inspected(look);
        EXPECT_EQ(copy.integrity, "ok");
        // The new assets are the first whole chunks of the download; the previous ones not yet
        // replaced are kept.
        const std::size_t replaced = copy.newAssets.size();
        EXPECT_TRUE(replaced % chunkSize == 0 || replaced == fresh.newAssets.size()) << replaced;
        EXPECT_EQ(copy.newAssets, std::vector<int>(fresh.newAssets.begin(), fresh.newAssets.begin() + qsizetype(replaced)));
        std::vector<int> previous;
        for (const int id : {3, 4, 6})
            if (!std::binary_search(copy.newAssets.begin(), copy.newAssets.end(), id))
                previous.push_back(id);
        EXPECT_EQ(copy.oldAssets, previous) << "the previous copy's assets are kept until replaced";
        EXPECT_TRUE(copy.headers == 0 || copy.headers % chunkSize == 0 || copy.headers == fresh.headers) << copy.headers;
        ASSERT_EQ(copy.pending.size(), 1u) << look.output.constData();
        EXPECT_TRUE(copy.pending[0].contains(value.toUtf8() + " unmarked offline")) << copy.pending[0].constData();

        const DriverRun sync = runDriver(folder.path(), arguments(QStringLiteral("sync"), false));
        ASSERT_EQ(sync.exitCode, 0) << (sync.output + sync.console).constData();
        EXPECT_TRUE(sync.output.contains("left 0\n")) << (sync.output + sync.console).constData();
        const QJsonArray updates = server.journal(QStringLiteral("AssetService/UpdateAsset"));
        ASSERT_EQ(updates.size(), 1) << QJsonDocument(updates).toJson().constData();
        EXPECT_TRUE(QJsonDocument(updates[0].toObject()).toJson().contains(value.toUtf8()));
    }
    EXPECT_GT(checkInKills, 0);
    std::printf("%d download rounds over %d chunks: %d kills inside a check-in, %d on a commit line\n", rounds, chunks,
                checkInKills, otherKills);
}

} // namespace offline_edit_kill_test

