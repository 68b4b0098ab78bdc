// A fetch of a download's data killed with SIGKILL inside a chunk's transaction leaves a
// database that opens as it is, passes its integrity check, keeps its stash, and holds every
// chunk committed before the kill and nothing of the one it interrupted. The headless fetch
// (offline_fetch_driver) runs on a data folder whose stash holds one edit.

#include "offline_fetch_kill_tests_paths.h"

#include "store/sql_record_repository.h"

#include "record/object_state.h"

#include "meta/keys/object_key.h"
#include "meta/settings/unknown_error_notification.h"

#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using testing_support::runTask;

// The same key writes the edit before the kill and looks it up afterwards, so a change here moves
// both sides together.
meta::RecordKey stashedKey()
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
}

// The edit has an empty field map and a default revision. What identifies it is i = 4, which the
// test reads back at its end to show that this state survived.
meta::RecordStatePtr stashedEdit()
{
    const meta::Record record(
        stashedKey(), std::make_shared<const meta::RecordValue>(meta::RecordFieldMap {}, ""), meta::Revision());
    return std::make_shared<const record::ObjectRecordState>(
        meta::RecordStateFields{.i = 4, .status = meta::StashItemStatus::SavedModifiedForLater}, record);
}

// Runs the count as a job on the repository's database worker and hands the rows back through a
// shared vector, which the job's copy of the pointer keeps alive. An aggregate without GROUP BY
// yields one row even on an empty table, so front() is valid. The table name is joined into the
// SQL unquoted: pass plain literal names.
std::int64_t countOf(store::SqlRecordRepository &repository, const std::string &table)
{
    auto rows = std::make_shared<std::vector<store::SqlRow>>();
    const store::SqliteWorker::Job counting = [rows, table](std::unique_ptr<store::SqliteConnection> &connection) {
        *rows = connection->query("SELECT count(*) AS n FROM " + table);
    };
    runTask(repository.database().run(counting));
    return std::get<std::int64_t>(rows->front().at("n"));
}

TEST(OfflineFetchKillTest, AFetchKilledInsideAChunksTransactionLeavesEveryCommittedChunkAndNothingOfTheInterruptedOne)
{
    // 6,008 assets in headers of 1,500: chunks 7 to 11. The kill is armed once chunk 8 is in.
    constexpr int firstHeaderChunk = 7;
    // 6,008 rows fill four chunks of 1,500 and leave 8 for a fifth, so the headers end at 7 + 5 -
    // 1 = 11. Changing the asset count or the chunk size moves this bound.
    constexpr int lastHeaderChunk = 11;
    const auto server = testing_support::FixtureServer::startWithAssets(6000);
    server->updateSettings({{"offlineChunkSize", 1500}});
    const QJsonObject job
        = server
              ->control("POST", QStringLiteral("jobs"),
                  QJsonObject{{"jobType", "JobType_DownloadOfflineData"},
                      {"steps", QJsonArray{QJsonObject{{"status", "JobStatus_SyncPending"}}}}})
              .toObject()["jobKey"]
              .toObject();

    testing_support::TempAppData appData;
    {
        // The stash is written and the database closed before the driver starts, because the
        // driver opens the same file from its own process.
        store::SqlRecordRepository repository("offline.db");
        runTask(repository.init());
        runTask(repository.checkin(stashedEdit()));
        runTask(repository.database().close());
    }

    QProcess driver;
    // Standard output is parsed below, so standard error stays apart and serves just the failure
    // message.
    driver.setProcessChannelMode(QProcess::SeparateChannels);
    driver.start(QStringLiteral(MIRAVOLT_OFFLINE_FETCH_DRIVER),
        { appData.path(), server->baseUrl().toString(), server->apiToken(), job["jobId"].toString(),
            QString::number(firstHeaderChunk + 1) });
    ASSERT_TRUE(driver.waitForStarted());
    ASSERT_TRUE(driver.waitForFinished(120000));
    const QByteArray output = driver.readAllStandardOutput();
    // A death by SIGKILL is reported as CrashExit. A normal exit means that the fetch ended or
    // failed before the watcher struck, and then there is nothing to check.
    ASSERT_EQ(driver.exitStatus(), QProcess::CrashExit)
        << output.toStdString() << driver.readAllStandardError().toStdString();

    std::map<int, int> committed;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "committed")
            committed[words[1].toInt()] = words[2].toInt();
    }
    ASSERT_FALSE(committed.empty()) << output.toStdString();
    // The map is ordered by chunk number, so its last key is the newest commit reported: after
    // "committed 8 1500" the interrupted chunk is 9.
    const int interrupted = committed.rbegin()->first + 1;
    EXPECT_GE(interrupted, firstHeaderChunk + 2);
    // Past chunk 11 the header count below could no longer reveal rows left over from the
    // interrupted transaction.
    EXPECT_LE(interrupted, lastHeaderChunk) << "killed inside a header chunk's transaction";
    std::int64_t headers = 0;
    for (const auto &[number, rows] : committed) {
        if (number >= firstHeaderChunk && number <= lastHeaderChunk)
            headers += rows;
    }

    std::vector<std::string> told;
    // The poster is replaced before the database is reopened, so that a notification raised during
    // init is collected.
    const meta::NotificationPoster previous = meta::setNotificationPoster(
        [&](const meta::UnknownErrorNotification &n) { told.push_back(n.error ? n.error->toString() : ""); });
    {
        store::SqlRecordRepository repository("offline.db");
        runTask(repository.init());
        EXPECT_TRUE(told.empty()) << "opened as it is, not set aside";

        // SQLite answers a sound database with a single row "ok". The value is taken by position,
        // whatever the column is called.
        auto check = std::make_shared<std::vector<store::SqlRow>>();
        const store::SqliteWorker::Job integrity = [check](std::unique_ptr<store::SqliteConnection> &connection) {
            *check = connection->query("PRAGMA integrity_check");
        };
        runTask(repository.database().run(integrity));
        ASSERT_FALSE(check->empty());
        EXPECT_EQ(store::sqlText(check->front().begin()->second), "ok");
        for (const QString &file : QDir(appData.path()).entryList(QDir::Files))
            EXPECT_TRUE(file == "offline.db" || file == "offline.db-journal") << "set aside: " << file.toStdString();

        const auto stashed = runTask(repository.checkout(stashedKey()));
        ASSERT_TRUE(stashed.has_value()) << "the stash is kept";
        EXPECT_EQ(record::ObjectRecordState::fromJson(*stashed)->i(), 4);

        EXPECT_EQ(countOf(repository, "asset_types"), 5) << "chunk 1";
        // Equality checks both directions: with chunks 7 and 8 reported at 1,500 rows, fewer than
        // 3,000 means a lost commit and more means a partial chunk that stayed.
        EXPECT_EQ(countOf(repository, "object_header_list_data"), headers)
            << "the committed header chunks whole, nothing of chunk " << interrupted;
        runTask(repository.database().close());
    }
    meta::setNotificationPoster(previous);
}

} // namespace
