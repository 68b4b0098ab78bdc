#pragma once

// The start of the "send_email" record command for an object, and the runner hook through
// which code without widgets reaches the record command registry.

#include "meta/keys/record_key.h"
#include "meta/records/record.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>

#include <functional>
#include <string>

class QObject;

namespace api {

// A record command to run for a page: its id and caption, and the caller's record key and
// record.
struct RecordCommandRun {
    std::string id;
    std::string caption;
    meta::RecordKey recordKey;
    meta::Record record;
    // The calling page.
    QObject *context = nullptr;
};

// Runs the first registered command of the run's id and caption; false when there is none.
// The command framework installs it; without one nothing runs.
using RecordCommandRunner = std::function<bool(const RecordCommandRun &run)>;
RecordCommandRunner setRecordCommandRunner(RecordCommandRunner runner);
bool runRecordCommand(const RecordCommandRun &run);

// The caller parameters of the e-mail command for `objectKey`: the command key with the type
// parameter "send_email", and a record holding only "ReportDataResult", an empty object
// value, under an empty key and a new revision.
RecordCommandRun sendEmailCommandRun(const miravolt_api::ObjectKey &objectKey, QObject *context);

// Runs the command "send_email" captioned "Send Email" for the object and the calling page;
// does nothing when it is not registered. Completes once the command was started.
QCoro::Task<void> sendEmailForActionOrRequestOrReport(miravolt_api::ObjectKey objectKey, QObject *context);

} // namespace api
