#pragma once

// Which stored notifications a notification scope presents, and in which order: widget-free.

#include "widgets/notification_feed.h"

#include "meta/keys/record_key.h"

#include <optional>
#include <vector>

namespace widgets {

struct NotificationScopeFilter {
    // The record the scope is bound to: its errors, its informations and those about no record.
    std::optional<meta::RecordKey> recordKey;
    // Without a record: also every record's errors (not the informations about records).
    bool showRecordErrors = false;
};

// The errors the scope presents, oldest first (store order within one millisecond).
std::vector<meta::OpNotificationPtr> scopeErrors(const NotificationFeed &feed, const NotificationScopeFilter &filter);
// The informations the scope presents, oldest first.
std::vector<meta::OpNotificationPtr> scopeInformations(const NotificationFeed &feed, const NotificationScopeFilter &filter);

// The next one to present: the oldest pending error, else the oldest pending information;
// `skip` (the notifications being presented or already handled) are passed over.
meta::OpNotificationPtr nextNotification(const NotificationFeed &feed, const NotificationScopeFilter &filter,
                                         const std::vector<meta::OpNotificationPtr> &skip = {});

// The CSV file of a job's errors: "Logbook_Action-" + the time in milliseconds + "-" + the job
// id + ".errors.csv"; only letters, digits, "_" and "-" of the job id are kept.
QString jobErrorsFileName(std::int64_t milliseconds, const std::string &jobId);

} // namespace widgets
