// A headless fetch of a download job's data for the kill test: the real record store on the
// database "offline.db" of a data folder, fetching from the fixture server.
//
//   offline_fetch_driver <folder> <server> <token> <jobId> <chunk>
//
// Prints "committed <number> <rows>" as each chunk is committed. Once chunk <chunk> is
// committed, a watcher kills the process with SIGKILL as soon as the database's rollback
// journal exists: inside the transaction of a later chunk. Prints "done <complete|incomplete>"
// when the fetch ends without being killed. Exit code 0 then, 1 on a failure.

#include "jobs/downloaded_data_fetch.h"

#include "offline_session.h"

#include "api/helpers/offline_mode.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_actions.h"
#include "meta/settings/unknown_error_notification.h"
#include "platform/app_paths.h"
#include "store/offline_shared.h"
#include "store/record_store.h"

#include "support/fake_preference_store.h"
#include "support/kill_on_file.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

namespace {

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 6) {
        say("usage: offline_fetch_driver <folder> <server> <token> <jobId> <chunk>");
        return 2;
    }
    platform::setApplicationDataFolder(QString::fromLocal8Bit(argv[1]));
    const std::string jobId = argv[4];
    const int armAfter = std::atoi(argv[5]);
    const std::string journal = (QString::fromLocal8Bit(argv[1]) + QStringLiteral("/offline.db-journal")).toStdString();

    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore sessions(preferences);
    meta::setNotificationPoster([](const meta::UnknownErrorNotification &notification) {
        say("told " + (notification.error ? notification.error->toString() : std::string()));
    });
    store::setContextObjectType([](const std::string &context) {
        return context == "Assets" ? miravolt_api::ObjectType_Asset : miravolt_api::ObjectType_None;
    });
    store::ScopedRecordStore records(std::string("offline.db"));

    // Armed once the chunk is committed (the journal of its transaction is gone by then): the
    // next transaction's journal kills.
    QObject::connect(&jobs::downloadFetches(), &jobs::DownloadFetches::chunkStored, &application,
        [&](const QString &, int number, int rows) {
            say("committed " + std::to_string(number) + " " + std::to_string(rows));
            if (number == armAfter)
                testing_support::killWhenFileAppears(journal);
        });

    int code = 0;
    try {
        testing_support::runTask(api::setSession
                                     .dispatch(jobs_testing::offlineSession(
                                         QUrl(QString::fromLocal8Bit(argv[2])), QString::fromLocal8Bit(argv[3])))
                                     .wait());
        miravolt_api::JobState state;
        state.mutable_job_key()->set_job_id(jobId);
        state.mutable_job_key()->set_job_type(miravolt_api::JobType_DownloadOfflineData);
        state.mutable_progress()->set_status(miravolt_api::JobStatus_SyncPending);
        testing_support::runTask(jobs::startToFetchDownloadedData(state), std::chrono::seconds(120));
        say(std::string("done ") + (jobs::downloadFetches().isIncomplete(jobId) ? "incomplete" : "complete"));
    } catch (const std::exception &error) {
        say(std::string("failure ") + error.what());
        code = 1;
    }
    std::_Exit(code);
}
