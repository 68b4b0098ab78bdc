#include "commands/complete_action.h"
#include "commands/completion_commands.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/completion_support.h"
#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/api_decimal.h"
#include "record/controller_seams.h"
#include "record/record_model.h"

#include "miravolt_software/api_v4/value.pb.h"

#include "miravolt_software/api_v4/action_completion.pb.h"
#include "miravolt_software/api_v4/actions.pb.h"

namespace commands {

namespace {

// -1, 0 or 1 as a is below, equal to or above b (both exact, any scale).
int compareDecimals(const meta::ExactDecimal &a, const meta::ExactDecimal &b)
{
    using BigInt = meta::ExactDecimal::BigInt;
    const std::int32_t scale = std::max(a.scale(), b.scale());
    BigInt left = a.unscaled();
    BigInt right = b.unscaled();
    for (std::int32_t step = a.scale(); step < scale; ++step)
        left *= 10;
    for (std::int32_t step = b.scale(); step < scale; ++step)
        right *= 10;
    return left < right ? -1 : (left > right ? 1 : 0);
}

ActionCompletionParts completionPartsWithDefaults(ActionCompletionParts parts)
{
    if (!parts.createCommand)
        parts.createCommand = [](meta::RecordKey key,
                                 CallerParameters) -> QCoro::Task<miravolt_api::GetActionCompletionDetailsResponse> {
            miravolt_api::GetActionCompletionDetailsRequest request;
            request.set_actionid(key.objectKey().int32value());
            QCoro::Task<meta::Result<miravolt_api::GetActionCompletionDetailsResponse>> loading = api::currentApiClient().call(
                [request](const api::Api &api) { return api.action().getActionCompletionDetails(request); });
            const auto details = co_await std::move(loading);
            if (details.isFailure())
                throw std::runtime_error(details.error() && details.error()->message() ? *details.error()->message()
                                                                                       : "The completion details could not be loaded");
            co_return details.value() ? *details.value() : miravolt_api::GetActionCompletionDetailsResponse();
        };
    if (!parts.available)
        parts.available = commandNeverMatches;
    if (!parts.enabled)
        parts.enabled = commandAlwaysMatches;
    if (!parts.send)
        parts.send = [](FormState, miravolt_api::GetActionCompletionDetailsResponse)
            -> QCoro::Task<meta::Result<miravolt_api::JobKey>> {
            co_return meta::Result<miravolt_api::JobKey>(
                std::make_shared<const meta::Err>(meta::ErrStatusCode::unimplemented, "The action completion cannot be sent yet."));
        };
    return parts;
}

ActionCompletionParts &installedCompletionParts()
{
    static ActionCompletionParts parts = completionPartsWithDefaults({});
    return parts;
}

bool needsRepeatableDialog(const miravolt_api::GetActionCompletionDetailsResponse &details)
{
    bool master = false;
    bool repeatable = false;
    for (const miravolt_api::ActionCompletionDetails &detail : details.details()) {
        if (detail.actiontype() == miravolt_api::ActionType_Master)
            master = true;
        else if (detail.isrepeatable())
            repeatable = true;
    }
    return master && repeatable;
}

} // namespace

const ActionCompletionParts &ActionCompletionParts::current()
{
    return installedCompletionParts();
}

void ActionCompletionParts::install(ActionCompletionParts parts)
{
    installedCompletionParts() = completionPartsWithDefaults(std::move(parts));
}

QCoro::Task<void> submitActionCompletion(QObject *context, FormState form, SendFunction send)
{
    const ActionCompletionParts &parts = ActionCompletionParts::current();
    if (parts.repeatableSubActionsDialog &&
        needsRepeatableDialog(commandOf<miravolt_api::GetActionCompletionDetailsResponse>(form))) {
        QCoro::Task<FormState> asking = parts.repeatableSubActionsDialog(context, form);
        form = co_await std::move(asking);
    }
    if (parts.confirmUnchangedMeasurement) {
        QCoro::Task<bool> checking = parts.confirmUnchangedMeasurement(context, form);
        if (!co_await std::move(checking))
            co_return;
    }
    QCoro::Task<bool> residual = confirmChangeOfManualResidual(context, form);
    if (!co_await std::move(residual))
        co_return;
    if (const auto &pop = CommandDependencies::current().popRoute)
        pop(context);
    const meta::RecordKey key = form.recordKey();
    QCoro::Task<SendResult> sending = send(std::move(form));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return;
    }
    if (result.value() && *result.value())
        if (const auto *job = dynamic_cast<const miravolt_api::JobKey *>(result.value()->get()))
            record::monitorJob(*job, key);
}

std::shared_ptr<const CommandForRecordModelPage> commandForRecordModelPage(FormState form, SendFunction send,
                                                                           QObject *context,
                                                                           CompletionRecordModel buildMultiCompleteModel)
{
    return std::make_shared<const CommandForRecordModelPage>(CommandForRecordModelPage::Fields{
        .title = "Complete Action",
        .model = form,
        .buildRecordModel = [multi = std::move(buildMultiCompleteModel)](
                                const meta::RecordKey &key, meta::MessagePtr command) -> std::unique_ptr<record::RecordModel> {
            const auto *details = dynamic_cast<const miravolt_api::GetActionCompletionDetailsResponse *>(command.get());
            const miravolt_api::GetActionCompletionDetailsResponse given =
                details ? *details : miravolt_api::GetActionCompletionDetailsResponse();
            if (multi)
                if (std::unique_ptr<record::RecordModel> model = multi(key, given))
                    return model;
            const CompletionRecordModel &single = ActionCompletionParts::current().completeActionRecordModel;
            return single ? single(key, given) : nullptr;
        },
        .send = send,
        .context = context,
        .onSubmit = [send](QObject *pageContext, FormState updated) {
            // Started, not awaited: the sequence reports its own outcome.
            static_cast<void>(submitActionCompletion(pageContext, std::move(updated), send));
        },
    });
}

QCoro::Task<void> buildSingleActionCompletionForm(QObject *context, FormState form, SendFunction send)
{
    QCoro::Task<void> showing = CommandDependencies::current().showCommandPageInDialog(
        context, commandForRecordModelPage(std::move(form), std::move(send), context),
        CommandPageDialog{.barrierDismissible = true, .widthFraction = 1.0, .heightFraction = 1.0});
    co_await std::move(showing);
}

RecordCommandPtr newCompleteActionCommand()
{
    using miravolt_api::GetActionCompletionDetailsResponse;
    return makeRecordCommand(RecordCommandSpec<GetActionCompletionDetailsResponse, miravolt_api::JobKey>{
        .caption = "Complete Action",
        .objectTypes = {miravolt_api::ObjectType_Action},
        .id = "complete_action",
        .createCommand = [](meta::RecordKey key, CallerParameters parameters) {
            return ActionCompletionParts::current().createCommand(std::move(key), std::move(parameters));
        },
        .prepareCommand = [](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
            if (commandOf<GetActionCompletionDetailsResponse>(form).details_size() <= 1) {
                QCoro::Task<void> single = buildSingleActionCompletionForm(context, std::move(form), std::move(send));
                co_await std::move(single);
                co_return;
            }
            const auto &bulk = ActionCompletionParts::current().bulkActionCompletionForm;
            if (!bulk) {
                MessageDialogRequest notice{.message = "The completion form for several actions is not available yet."};
                QCoro::Task<void> telling = CommandDependencies::current().displayOptions(context, std::move(notice));
                co_await std::move(telling);
                co_return;
            }
            QCoro::Task<void> showing = bulk(context, std::move(form), std::move(send));
            co_await std::move(showing);
        },
        .sendCommand = [](FormState form, GetActionCompletionDetailsResponse command) {
            return ActionCompletionParts::current().send(std::move(form), std::move(command));
        },
        .icon = {.imageAsset = "images/icons/action_completed.png"},
        .commandAvailable = [](const CallerParameters &caller) { return ActionCompletionParts::current().available(caller); },
        .commandEnabled = [](const CallerParameters &caller) { return ActionCompletionParts::current().enabled(caller); },
    });
}

bool needsManualResidualConfirmation(const miravolt_api::GetActionCompletionDetailsResponse &details)
{
    for (const miravolt_api::ActionCompletionDetails &detail : details.details()) {
        if (detail.actiontype() != miravolt_api::ActionType_Disposal || !detail.mancalcres() || !detail.has_disposalprocess())
            continue;
        const miravolt_api::DisposalActionCompletionProcess &disposal = detail.disposalprocess();
        if (!disposal.has_measurementafterdisposal() || meta::ApiDecimal::isEmpty(disposal.measurementafterdisposal()))
            continue;
        const meta::ExactDecimal after = meta::ApiDecimal::toDecimal(disposal.measurementafterdisposal());
        const meta::ExactDecimal current = meta::ApiDecimal::toDecimal(disposal.currentmeasurement());
        if (compareDecimals(after, meta::ExactDecimal()) > 0 && compareDecimals(after, current) < 0)
            return true;
    }
    return false;
}

QCoro::Task<bool> confirmChangeOfManualResidual(QObject *context, FormState form)
{
    const auto &details = commandOf<miravolt_api::GetActionCompletionDetailsResponse>(form);
    if (!needsManualResidualConfirmation(details))
        co_return true;
    QCoro::Task<std::optional<bool>> asking = CommandDependencies::current().confirmationDialog(
        context, "Confirm Completion",
        "The residual value of the Asset for which you are doing this disposal has been set to be manually calculated.\n"
        "You may need to adjust the residual value of this Asset as a result of completing this Action.");
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

} // namespace commands
