#pragma once

// What the job monitor's tests share: a session on the fixture server where offline work is
// available, the fake clock, a record store on a temporary database, a fresh job monitor, the
// notifications posted, and the scripted jobs of the fixture.

#include "jobs/downloaded_data_fetch.h"
#include "jobs/job_monitor_store.h"

#include "api/helpers/info_notification.h"
#include "api/signin/session_store.h"
#include "meta/future/future_value_store.h"
#include "meta/records/record_error_sender.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/notifications.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/unknown_error_notification.h"
#include "store/offline_shared.h"
#include "store/record_store.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "offline_session.h"
#include "recording_launcher.h"

#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jobs_testing {

using testing_support::FixtureServer;

// The system's temporary folder of this test process: a folder of its own, named before the
// client's folders under it are first computed, so processes that run side by side do not share
// their error files.
inline const QString &processTemporaryFolder()
{
    static QTemporaryDir own;
    static const bool named = [] {
        qputenv("TMPDIR", own.path().toUtf8());
        return true;
    }();
    (void)named;
    static const QString path = own.path();
    return path;
}

inline api::SessionModel sessionOn(FixtureServer &server, std::string apiVersion = "4.4.3", bool offlineFeature = true,
    bool featuresInDevelopment = true)
{
    return offlineSession(
        server.baseUrl(), server.apiToken(), std::move(apiVersion), offlineFeature, featuresInDevelopment);
}

// Every notification posted while it lives, by kind.
class RecordedNotifications {
public:
    struct Unknown {
        std::string text;
        bool alwaysShow = false;
    };
    struct ForRecord {
        std::string recordKey;
        std::string text;
        bool alwaysShow = false;
    };

    RecordedNotifications()
    {
        m_unknown = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) {
            unknown.push_back({n.error ? n.error->message().value_or("") : std::string(), n.alwaysShow});
        });
        m_record = meta::setRecordErrorSender([this](const meta::RecordKey &key, const meta::FailurePtr &error) {
            records.push_back({key.storageKey(), error->message().value_or(""), false});
        });
        m_always
            = meta::setAlwaysShownRecordErrorSender([this](const meta::RecordKey &key, const meta::FailurePtr &error) {
                  records.push_back({key.storageKey(), error->message().value_or(""), true});
              });
        m_info = api::setInfoNotificationPoster(
            [this](const api::InfoNotification &n) { infos.push_back(n.message.toStdString()); });
    }
    ~RecordedNotifications()
    {
        meta::setNotificationPoster(std::move(m_unknown));
        meta::setRecordErrorSender(std::move(m_record));
        meta::setAlwaysShownRecordErrorSender(std::move(m_always));
        api::setInfoNotificationPoster(std::move(m_info));
    }

    RecordedNotifications(const RecordedNotifications &) = delete;
    RecordedNotifications &operator=(const RecordedNotifications &) = delete;

    std::size_t count() const { return unknown.size() + records.size() + infos.size(); }
    void clear()
    {
        unknown.clear();
        records.clear();
        infos.clear();
    }

    std::vector<Unknown> unknown;
    std::vector<ForRecord> records;
    std::vector<std::string> infos;

private:
    meta::NotificationPoster m_unknown;
    meta::RecordErrorSender m_record;
    meta::RecordErrorSender m_always;
    api::InfoNotificationPoster m_info;
};

inline miravolt_api::JobKey jobKeyOf(const QJsonObject &json)
{
    miravolt_api::JobKey key;
    key.set_job_id(json["jobId"].toString().toStdString());
    miravolt_api::JobType type = miravolt_api::JobType_Unknown;
    miravolt_api::JobType_Parse(json["jobType"].toString().toStdString(), &type);
    key.set_job_type(type);
    return key;
}

// One step of a job's script.
inline QJsonObject step(const char *status, double workDone = 0, const QJsonObject &result = {})
{
    QJsonObject s{{"status", status}, {"workDone", workDone}};
    if (!result.isEmpty())
        s["result"] = result;
    return s;
}
inline QJsonObject failedWith(const char *text)
{
    return QJsonObject{{"error", QJsonObject{{"error", text}}}};
}
inline QJsonObject succeeded()
{
    return QJsonObject{{"empty", QJsonObject {}}};
}

inline meta::RecordKey assetRecord(int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_int32value(id);
    return meta::RecordKey(meta::RecordType::Object, key);
}

class JobMonitorTest : public ::testing::Test {
protected:
    JobMonitorTest()
    {
        server.reset();
        jobs::syncJobKeyList().clear();
        // The fixture's job ids start again after a reset: no copy of an earlier test is incomplete.
        const auto incomplete = jobs::downloadFetches().incomplete();
        for (const auto &entry : incomplete)
            jobs::downloadFetches().markComplete(entry.first);
        m_previousContext = store::setContextObjectType([](const std::string &context) {
            return context == "Assets" ? miravolt_api::ObjectType_Asset : miravolt_api::ObjectType_None;
        });
        changes = 0;
        QObject::connect(&monitor.store(), &meta::StoreBase::changed, &monitor.store(), [this] {
            ++changes;
            for (const miravolt_api::JobKey &key : m_followed) {
                if (const std::optional<miravolt_api::JobState> state = store().get(key))
                    reached[key.job_id()] = state->progress().status();
            }
        });
    }
    ~JobMonitorTest() override
    {
        // The jobs' ends are finished (the clearing of a success is due 100 ms after its result
        // is stored) before the database's folder goes.
        try {
            testing_support::waitFor([&] {
                clock.advance(jobs::kClearDelay);
                return store().finishing() == 0 && !store().polling();
            });
        } catch (const std::exception &) {
            ADD_FAILURE() << "jobs still finishing at the end of the test: " << store().finishing();
        }
        testing_support::processPendingEvents();
        store::setContextObjectType(std::move(m_previousContext));
    }

    jobs::JobMonitorStore &store() { return monitor.store(); }

    // Notes in `reached` the status the job has each time the store tells its listeners. A job
    // that ended is dropped once its record's state is cleared, which may come before the test
    // looks at the store.
    void follow(const miravolt_api::JobKey &key) { m_followed.push_back(key); }

    // Adds a scripted job to the fixture and answers its key.
    miravolt_api::JobKey addJob(const char *jobType, const QJsonArray &steps, const QString &title = {},
        const QJsonObject &creationDetails = {})
    {
        QJsonObject script{{"jobType", jobType}, {"steps", steps}};
        if (!title.isEmpty())
            script["title"] = title;
        if (!creationDetails.isEmpty())
            script["creationDetails"] = creationDetails;
        return jobKeyOf(server.control("POST", QStringLiteral("jobs"), script).toObject()["jobKey"].toObject());
    }

    // Monitors the job and waits until the store has taken it and its first poll is answered.
    void monitorAndSettle(
        const miravolt_api::JobKey &key, const meta::RecordKey &record, jobs::JobCompletion onCompleted = {})
    {
        testing_support::runTask(jobs::monitorJob(key, record, std::move(onCompleted)).wait());
        settle();
    }

    // Waits for the poll in flight, then lets what it started run.
    void settle()
    {
        testing_support::waitFor([&] { return !store().polling(); });
        testing_support::processPendingEvents();
    }

    // One tick of the poll timer, and its answer.
    void tick()
    {
        clock.advance(jobs::kPollInterval);
        settle();
    }

    // The job ids of each GetJobState call received, in order.
    std::vector<std::vector<std::string>> polls()
    {
        std::vector<std::vector<std::string>> calls;
        for (const QJsonValue &call : server.journal(QStringLiteral("JobsService/GetJobState"))) {
            std::vector<std::string> ids;
            for (const QJsonValue &key : call.toObject()["request"].toObject()["jobKeys"].toArray())
                ids.push_back(key.toObject()["jobId"].toString().toStdString());
            calls.push_back(ids);
        }
        return calls;
    }

    // Makes `state` the record store's active copy.
    void activate(const meta::RecordStatePtr &state)
    {
        testing_support::runTask(store::setRecordState.dispatch(state).wait());
    }

    FixtureServer &server = FixtureServer::shared();
    testing_support::FakeClock clock;
    testing_support::TempAppData appData;
    meta::InMemoryPreferenceStore settingsPreferences;
    meta::ScopedSettingsStore settings{settingsPreferences};
    meta::ScopedFutureValueStore futures;
    testing_support::ScopedSession session{sessionOn(server)};
    store::ScopedRecordStore records{std::string("jobs.db")};
    jobs::ScopedJobMonitorStore monitor;
    RecordedNotifications told;
    int changes = 0;
    // Job id to the status of the job when the store last told its listeners (see follow).
    std::map<std::string, miravolt_api::JobStatus> reached;

private:
    store::ContextObjectType m_previousContext;
    std::vector<miravolt_api::JobKey> m_followed;
};

} // namespace jobs_testing
