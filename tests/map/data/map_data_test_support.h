#pragma once

// What the map data tests share: offline mode switched by the test, the log searched for a
// text, and the notices the user would read.

#include "api/helpers/info_notification.h"
#include "api/session/session_dependencies.h"
#include "meta/log/log_entry.h"
#include "meta/log/logging_client.h"
#include "store/record_repository.h"
#include "store/record_store.h"

#include "support/run_task.h"

#include "miravolt_software/api_v4/offline_data.pb.h"

#include <string>
#include <vector>

namespace map_testing {

// Offline mode as the test sets it, for the test's lifetime.
class ScopedOfflineMode {
public:
    ScopedOfflineMode()
    {
        api::SessionDependencies::install({.offlineModeActive = [this] { return offline; }});
    }
    ~ScopedOfflineMode() { api::SessionDependencies::install({}); }
    ScopedOfflineMode(const ScopedOfflineMode &) = delete;
    ScopedOfflineMode &operator=(const ScopedOfflineMode &) = delete;

    bool offline = false;
};

// The information notices posted while the object lives.
class RecordedNotices {
public:
    RecordedNotices()
        : m_previous(api::setInfoNotificationPoster(
              [this](const api::InfoNotification &notice) { messages.push_back(notice.message.toStdString()); }))
    {
    }
    ~RecordedNotices() { api::setInfoNotificationPoster(std::move(m_previous)); }
    RecordedNotices(const RecordedNotices &) = delete;
    RecordedNotices &operator=(const RecordedNotices &) = delete;

    std::vector<std::string> messages;

private:
    api::InfoNotificationPoster m_previous;
};

// A record store in force for the object's lifetime whose offline copy holds `chunk`, as the
// offline download would have stored it.
class StoredOfflineCopy {
public:
    explicit StoredOfflineCopy(const miravolt_api::DownloadOfflineStreamDataResult &chunk)
    {
        testing_support::runTask(m_records.store().repository().init());
        testing_support::runTask(m_records.store().repository().checkInOfflineData(chunk));
    }

private:
    store::ScopedRecordStore m_records{"records.db"};
};

// Whether an entry of the log holds `text` in its message or its error.
inline bool logged(const std::string &text)
{
    for (const meta::LogEntry &entry : meta::loggingClient().view()) {
        if (entry.message() && entry.message()->find(text) != std::string::npos)
            return true;
        if (entry.toConsoleString().find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace map_testing
