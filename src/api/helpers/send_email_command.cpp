/*
 * Builds the run of the "send_email" command for an object and hands it to the installed runner.
 * That runner is a single process-wide function which setRecordCommandRunner swaps and
 * runRecordCommand calls, so it has to be installed before a run is requested; otherwise the run
 * is reported on the console and dropped.
 */
#include "api/helpers/send_email_command.h"

#include "meta/log/console.h"
#include "meta/values/object_value.h"
#include "meta/values/record_value.h"

#include "miravolt_software/api_v4/report.pb.h"

#include <utility>

namespace api {

namespace {

RecordCommandRunner &installedRunner()
{
    static RecordCommandRunner runner;
    return runner;
}

} // namespace

RecordCommandRunner setRecordCommandRunner(RecordCommandRunner runner)
{
    return std::exchange(installedRunner(), std::move(runner));
}

bool runRecordCommand(const RecordCommandRun &run)
{
    // Calling an empty std::function would throw, so a missing runner is answered with false.
    if (!installedRunner()) {
        meta::consolePrint("runRecordCommand: no command registry installed for " + run.id);
        return false;
    }
    return installedRunner()(run);
}

RecordCommandRun sendEmailCommandRun(const miravolt_api::ObjectKey &objectKey, QObject *context)
{
    // The same key goes into the run and into its record, so both name the same object.
    meta::RecordKey key(meta::RecordType::Command, objectKey, std::nullopt, std::nullopt, "send_email");
    // The command fills the report data in; it starts out as an object value without a payload.
    auto reportData = std::make_shared<const meta::ObjectValue>(meta::WireMessage(),
                                                                miravolt_api::ReportDataResult::descriptor());
    auto fields = std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{{"ReportDataResult", reportData}}, "");
    return RecordCommandRun{.id = "send_email",
                            .caption = "Send Email",
                            .recordKey = key,
                            .record = meta::Record(key, std::move(fields), meta::Revision()),
                            .context = context};
}

QCoro::Task<void> sendEmailForActionOrRequestOrReport(miravolt_api::ObjectKey objectKey, QObject *context)
{
    // The result is dropped: the finished task does not tell the caller whether a command was
    // found.
    runRecordCommand(sendEmailCommandRun(objectKey, context));
    co_return;
}

} // namespace api
