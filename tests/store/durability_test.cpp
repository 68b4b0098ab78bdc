/*
 * Runs the stash writer as a process of its own, kills it with SIGKILL after it has printed a
 * given number of lines, and opens the database it left. A printed line stands for one returned
 * check-in, so records 1 up to the line count must read back complete. The record after them may
 * be missing but not partial, and SQLite's integrity check must answer ok. Both sides meet in the
 * temporary folder whose path the writer gets as its argument.
 */
#include "store/sql_record_repository.h"

#include "store_tests_paths.h"

#include "record/object_state.h"

#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "meta/keys/object_key.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace store;
using testing_support::runTask;

namespace {

// Kills the stash writer after it reported `lines` check-ins, then reads the file back.
TEST(StashDurabilityTest, ReturnedCheckInsSurviveAKilledProcess)
{
    for (const int lines : {1, 4, 9}) {
        SCOPED_TRACE(lines);
        testing_support::TempAppData appData;
        QProcess writer;
        writer.start(QStringLiteral(MIRAVOLT_STASH_WRITER), {appData.path()});
        ASSERT_TRUE(writer.waitForStarted());
        int printed = 0;
        QByteArray output;
        while (printed < lines && writer.waitForReadyRead(10000)) {
            output += writer.readAllStandardOutput();
            // Counted over the whole output, since one read may hold several lines or end inside
            // one.
            printed = int(output.count('\n'));
        }
        ::kill(pid_t(writer.processId()), SIGKILL);
        // Lines printed between the last read and the kill count as reported too, so the pipe is
        // emptied after the process has ended and printed is counted again.
        writer.waitForFinished();
        output += writer.readAllStandardOutput();
        printed = int(output.count('\n'));
        ASSERT_GE(printed, lines);

        SqlRecordRepository repository("records.db");
        runTask(repository.init());
        for (int id = 1; id <= printed; ++id) {
            const meta::RecordKey key(meta::RecordType::Object,
                                      meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
            const auto json = runTask(repository.checkout(key));
            ASSERT_TRUE(json.has_value()) << id;
            const auto state = record::ObjectRecordState::fromJson(*json);
            EXPECT_EQ(state->i(), id);
            EXPECT_EQ(std::get<std::string>(state->record()["AssetDescription"]), "edit " + std::to_string(id));
        }
        // The interrupted one: absent, or whole.
        const meta::RecordKey next(meta::RecordType::Object,
                                   meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = printed + 1}));
        if (const auto json = runTask(repository.checkout(next))) {
            EXPECT_EQ(record::ObjectRecordState::fromJson(*json)->i(), printed + 1);
        }
        auto check = std::make_shared<std::vector<SqlRow>>();
        const SqliteWorker::Job integrity = [check](std::unique_ptr<SqliteConnection> &connection) {
            *check = connection->query("PRAGMA integrity_check");
        };
        runTask(repository.database().run(integrity));
        ASSERT_FALSE(check->empty());
        EXPECT_EQ(sqlText(check->front().begin()->second), "ok");
        runTask(repository.database().close());
    }
}

} // namespace
