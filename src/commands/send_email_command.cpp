/*
 * Sends the e-mail of an action or a request and hands the job that comes back to the job monitor.
 * Creating the command stores the caller's report in the shared service, preparing it runs the
 * installed function or else sendEmailAsBuilt, and sending picks the server call by object type.
 * The report lives in the one service instance, so it is set at each creation, also to none;
 * otherwise a run could pick up the report of an earlier one.
 */
#include "commands/send_email_command.h"
#include "commands/workflow_commands.h"

#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/report_service_client.h"
#include "api/request_service_client.h"
#include "api/signin/current_api_client.h"
#include "record/controller_seams.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <variant>

namespace commands {

namespace {

using miravolt_api::ReportDataResult;
using miravolt_api::SendEmailCommand;
using miravolt_api::SendEmailResult;

// Sends the command as it was built and follows the e-mail's job for the command's record.
QCoro::Task<void> sendEmailAsBuilt(QObject *, FormState form, SendFunction send)
{
    // Copied first: the form is moved into `send`, and the key is needed afterwards to follow the
    // job.
    const meta::RecordKey key = form.recordKey();
    QCoro::Task<SendResult> sending = send(std::move(form));
    const SendResult result = co_await std::move(sending);
    // A success may still carry no value or a null pointer; both are ruled out before the
    // dereference below.
    if (result.isFailure() || !result.value() || !*result.value())
        co_return;
    // An answer of another type or without a job key leaves nothing to follow.
    if (const auto *sent = dynamic_cast<const SendEmailResult *>(result.value()->get()); sent && sent->has_job_key())
        record::monitorJob(sent->job_key(), key);
}

// The caller's "ReportDataResult" when it holds a report; a value without content is none, so
// that an e-mail offer's empty value attaches no report.
std::optional<ReportDataResult> offeredEmailReport(const meta::Record &record)
{
    const meta::LooseValue value = record["ReportDataResult"];
    // get_if gives null when the value holds another kind. The descriptor must match because
    // CopyFrom needs a source of the same message type. A message with nothing set serializes to 0
    // bytes, which is how an empty offer is told from a report.
    const auto *message = std::get_if<meta::WireMessage>(&value);
    if (!message || !*message || (*message)->GetDescriptor() != ReportDataResult::descriptor() || (*message)->ByteSizeLong() == 0)
        return std::nullopt;
    ReportDataResult report;
    report.CopyFrom(**message);
    return report;
}

bool isEmailedActionOrRequest(const CallerParameters &caller)
{
    const miravolt_api::ObjectType type = caller.recordKey.objectKey().objecttype();
    return type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Request;
}

} // namespace

EmailCommandService &EmailCommandService::shared()
{
    static EmailCommandService service;
    return service;
}

// Only the chosen branch is evaluated, so `form` and `send` are moved once.
QCoro::Task<void> EmailCommandService::prepare(QObject *context, FormState form, SendFunction send) const
{
    QCoro::Task<void> preparing =
        m_prepare ? m_prepare(context, std::move(form), std::move(send)) : sendEmailAsBuilt(context, std::move(form), std::move(send));
    co_await std::move(preparing);
}

// The exchange hands back the old function, so a caller can put it back later.
EmailCommandService::Prepare EmailCommandService::installPrepare(Prepare prepare)
{
    return std::exchange(m_prepare, std::move(prepare));
}

// Not a coroutine itself: it returns the task of the chosen call. Each lambda keeps its own copy
// of the command, because the parameter ends with this function while the task may still be
// running.
QCoro::Task<meta::Result<SendEmailResult>> EmailCommandService::sendEmailApi(SendEmailCommand command)
{
    switch (command.objecttype()) {
    case miravolt_api::ObjectType_Action:
        return api::currentApiClient().call(
            [command](const api::Api &api) { return api.action().sendEmailForAction(command); });
    case miravolt_api::ObjectType_Report:
        return api::currentApiClient().call(
            [command](const api::Api &api) { return api.reports().sendEmailForReport(command); });
    default:
        return api::currentApiClient().call(
            [command](const api::Api &api) { return api.request().sendEmailForRequest(command); });
    }
}

RecordCommandPtr newSendEmailCommand()
{
    return makeRecordCommand(RecordCommandSpec<SendEmailCommand, SendEmailResult>{
        .caption = "Send Email",
        .objectTypes = {miravolt_api::ObjectType_Action, miravolt_api::ObjectType_Request},
        .id = "send_email",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &caller) -> SendEmailCommand {
            // The service is shared: a report handed to an earlier run goes with that run.
            EmailCommandService::shared().setReportDataResult(offeredEmailReport(caller.record));
            SendEmailCommand command;
            command.set_objecttype(key.objectKey().objecttype());
            command.set_objectid(key.objectKey().int32value());
            return command;
        },
        .prepareCommand = [](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
            QCoro::Task<void> preparing = EmailCommandService::shared().prepare(context, std::move(form), std::move(send));
            co_await std::move(preparing);
        },
        .sendCommand = [](FormState, SendEmailCommand command) { return EmailCommandService::sendEmailApi(std::move(command)); },
        .icon = {.materialName = "email"},
        .commandHidden = [](const CallerParameters &caller) { return !isEmailedActionOrRequest(caller); },
    });
}

} // namespace commands
