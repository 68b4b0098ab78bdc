/*
 * Completes an action from a set of completion details, online through the action service or
 * offline from stored or locally built data. The caller's record decides whether the command is
 * offered and enabled; createCommand then obtains the details, and their number picks the single
 * form or the bulk one. Submitting the completion page runs submitActionCompletion, in which one
 * question may rewrite the command, two checks may stop it, and after that the page is closed and
 * the command sent. The details travel inside FormState as a const message, so a step that changes
 * them edits a copy and puts that into the form. Offline mode is asked for anew in enabled,
 * createCommand and send, and not carried from one to the next.
 */
#include "commands/complete_action.h"
#include "commands/complete_action_record_model.h"
#include "commands/completion_commands.h"

#include "commands/caller_rules.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/completion_support.h"
#include "commands/record_command_spec.h"

#include "api/action_service_client.h"
#include "api/helpers/command_helpers.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/records/proto_data.h"
#include "meta/values/exact_decimal_big.h"
#include "record/header_service.h"
#include "record/offline_data.h"
#include "wire/forms/numbered_json.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/api_decimal.h"
#include "record/controller_seams.h"
#include "record/record_model.h"

#include "miravolt_software/api_v4/value.pb.h"

#include "miravolt_software/api_v4/action_completion.pb.h"
#include "miravolt_software/api_v4/actions.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <algorithm>

namespace commands {

namespace {

// -1, 0 or 1 as a is below, equal to or above b (both exact, any scale).
int compareDecimals(const meta::ExactDecimal &a, const meta::ExactDecimal &b)
{
    // Both unscaled integers are brought to the larger of the two scales, so the comparison
    // involves no rounding. For 1.5 against 1.50 the inputs are 15 at scale 1 and 150 at scale 2;
    // one step turns 15 into 150 and the result is 0.
    const std::int32_t scale = std::max(a.scale(), b.scale());
    meta::BigInt left = a.unscaled().value;
    meta::BigInt right = b.unscaled().value;
    // Counting starts at the number's own scale, so the side that already has the larger scale
    // runs no step and keeps its value.
    for (std::int32_t step = a.scale(); step < scale; ++step)
        left *= 10;
    for (std::int32_t step = b.scale(); step < scale; ++step)
        right *= 10;
    return left < right ? -1 : (left > right ? 1 : 0);
}

using miravolt_api::ActionCompletionOptions;
using miravolt_api::GetActionCompletionDetailsResponse;

// The completable action types.
constexpr miravolt_api::ActionType kCompletable[] = {
    miravolt_api::ActionType_Planned,  miravolt_api::ActionType_Unscheduled, miravolt_api::ActionType_Scheduled,
    miravolt_api::ActionType_Master,   miravolt_api::ActionType_Cyclic,      miravolt_api::ActionType_Disposal,
    miravolt_api::ActionType_Purchase, miravolt_api::ActionType_NewWorks,    miravolt_api::ActionType_LogBook,
};

// The caller's "AssetID" as an asset key: an object key value as it stands, an id as a key;
// none when unset (an id of 0 names no asset, as an unset wrapper of the source reads).
std::optional<miravolt_api::ObjectKey> assetKeyOf(const meta::Record &record)
{
    // The value may be an ObjectKey message, a wrapped Int32 or a plain value that integerOf can
    // read. A message of some other type leaves the id unset and so ends in none.
    const meta::LooseValue value = actionCallerValue(record, "AssetID");
    std::optional<int> id;
    if (const auto *message = std::get_if<meta::WireMessage>(&value)) {
        // Returned ahead of the zero test below, which applies to plain and wrapped ids and not to
        // a complete key.
        if (const auto *key = dynamic_cast<const miravolt_api::ObjectKey *>(message->get()))
            return *key;
        if (const auto *wrapped = dynamic_cast<const google::protobuf::Int32Value *>(message->get()))
            id = wrapped->value();
    } else {
        id = integerOf(value);
    }
    if (!id || *id == 0)
        return std::nullopt;
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = *id});
}

// The caller's decimal `name`; the empty Decimal when unset.
miravolt_api::Decimal callerDecimal(const meta::Record &record, const std::string &name)
{
    // The empty Decimal is the result both when the record has no such value and when the
    // converted payload is not a Decimal message.
    if (const meta::ValuePtr value = record.currentValue(name)) {
        const meta::ProtoData data = meta::toProtoData(value->loosePayload());
        if (const auto *message = std::get_if<std::shared_ptr<const google::protobuf::Message>>(&data))
            if (const auto *decimal = dynamic_cast<const miravolt_api::Decimal *>(message->get()))
                return *decimal;
    }
    return meta::ApiDecimal::empty();
}

// Options naming the action: its id below API 4.3.0, its key from then on.
ActionCompletionOptions optionsNaming(const meta::RecordKey &key)
{
    ActionCompletionOptions options;
    // One of the two identifiers is set, not both. CompleteActionRecordModel::actionId reads the
    // key when there is one and the plain id otherwise, so either form leads back to the same
    // action.
    if (api::olderThanApiVersion("4.3.0"))
        options.set_actionid(key.objectKey().int32value());
    else
        *options.mutable_actionobjectkey() = key.objectKey();
    return options;
}

// Offline without the offline copy's details: one Unscheduled detail built from the caller's
// record and the headers of the action and its asset. Without an asset header no detail is
// built (the form then reports that no details were found).
QCoro::Task<GetActionCompletionDetailsResponse> builtOffline(meta::RecordKey key, CallerParameters caller)
{
    const miravolt_api::ObjectKey actionKey = key.objectKey();
    GetActionCompletionDetailsResponse details;
    // The same options go into the command as a whole and into its first sub-action entry, because
    // unchangedMeasurementActionId prefers a sub-action entry when the command has one.
    ActionCompletionOptions options;
    *options.mutable_actionobjectkey() = actionKey;
    *details.mutable_command()->mutable_completionoptions() = options;
    *details.mutable_command()->add_subactioncompletionoptions() = options;

    std::optional<miravolt_api::ObjectHeader> asset;
    if (const std::optional<miravolt_api::ObjectKey> assetKey = assetKeyOf(caller.record)) {
        // A new asset takes its header from the stash data, looked up by the whole key; other
        // assets are fetched by their number.
        if (meta::isNewItem(*assetKey)) {
            QCoro::Task<std::optional<miravolt_api::ObjectHeader>> stashed =
                record::offlineData().getStashItemObjectHeaderData(*assetKey);
            asset = co_await std::move(stashed);
        } else {
            QCoro::Task<std::optional<miravolt_api::ObjectHeader>> fetched =
                record::fetchHeader(miravolt_api::ObjectType_Asset, assetKey->int32value());
            asset = co_await std::move(fetched);
        }
    }
    // The command is already filled in at this point, but the list of details stays empty.
    // prepareCommand treats an empty list like a single detail and opens the single form, whose
    // model then finds no position to show.
    if (!asset) {
        meta::consolePrint("complete_action: no header of the asset of " + key.toString() + "; no completion detail built");
        co_return details;
    }

    std::optional<miravolt_api::ObjectHeader> action;
    // A new action is not fetched, and a fetch may also bring nothing. Either way a header is made
    // up below from the caller's record, so a missing action header, unlike a missing asset
    // header, does not prevent the detail.
    if (!meta::isNewItem(actionKey)) {
        QCoro::Task<std::optional<miravolt_api::ObjectHeader>> fetched =
            record::fetchHeader(miravolt_api::ObjectType_Action, actionKey.int32value());
        action = co_await std::move(fetched);
    }
    if (!action) {
        // The key has to be set on the made-up header, since detailPosition finds the detail by
        // comparing this key's number with the one in the command's options.
        action = miravolt_api::ObjectHeader();
        *action->mutable_objectkey() = actionKey;
        action->set_objectname(fieldText(caller.record, "ActionDescription").value_or("New Action"));
    }

    miravolt_api::ActionCompletionDetails *detail = details.add_details();
    *detail->mutable_action() = *action;
    *detail->mutable_asset() = *asset;
    // The type is fixed here. The form therefore adds neither log-book nor disposal fields for
    // this detail, and with it as the sole detail none of the three questions of the submit
    // sequence is asked.
    detail->set_actiontype(miravolt_api::ActionType_Unscheduled);
    *detail->mutable_estimatedcost() = callerDecimal(caller.record, "EstimatedCost");
    *detail->mutable_actualcost() = callerDecimal(caller.record, "ActualCost");
    // A missing cost type and a number the CostType enum does not define both become Other, so the
    // cast does not produce an undefined enum value.
    const std::optional<int> costType = integerOf(caller.record["CostType"]);
    detail->set_costtype(costType && miravolt_api::CostType_IsValid(*costType) ? static_cast<miravolt_api::CostType>(*costType)
                                                                              : miravolt_api::CostType_Other);
    co_return details;
}

// The signed-in user completes the action, when the session names one.
void setCompletedBy(GetActionCompletionDetailsResponse &details)
{
    // A session, a summary in it and a non-empty user name are all needed. If one is missing,
    // CompletedBy stays as the details brought it.
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    if (!session || !session->summary() || session->summary()->applicationusername().empty())
        return;
    // Written to the general options, which the form's "Completed By" field shows; the sub-action
    // entries are left alone.
    details.mutable_command()->mutable_completionoptions()->mutable_completedby()->set_value(
        session->summary()->applicationusername());
}

} // namespace

namespace complete_action {

bool available(const CallerParameters &caller)
{
    // A value that is not a bool counts as false, so a record without the flag does not offer the
    // command, nor does one holding a number or a text there.
    const meta::LooseValue canComplete = actionCallerValue(caller.record, "CanComplete");
    const auto *flag = std::get_if<bool>(&canComplete);
    return flag && *flag && assetKeyOf(caller.record).has_value();
}

bool enabled(const CallerParameters &caller)
{
    // The type is tested before the mode, so a missing or unlisted type disables the command
    // offline as well. Pending changes matter just for a type that has passed.
    const std::optional<int> type = integerOf(actionCallerValue(caller.record, "ActionType"));
    if (!type || std::ranges::find(kCompletable, static_cast<miravolt_api::ActionType>(*type)) == std::end(kCompletable))
        return false;
    return caller.record.changes().empty() || record::offlineModeActive();
}

QCoro::Task<GetActionCompletionDetailsResponse> createCommand(meta::RecordKey key, CallerParameters caller)
{
    const std::int32_t id = key.objectKey().int32value();
    GetActionCompletionDetailsResponse details;
    if (record::offlineModeActive()) {
        QCoro::Task<std::optional<std::string>> reading =
            record::offlineData().getLocalObjectData(meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id}));
        const std::optional<std::string> stored = co_await std::move(reading);
        miravolt_api::ActionEntity entity;
        // Missing data and text that does not parse both lead to the locally built details. The
        // stored text describes a whole action, of which the completion details alone are kept.
        if (stored && wire::mergeFromNumberedJson(*stored, entity)) {
            details.CopyFrom(entity.actioncompletiondetailsresponse());
        } else {
            QCoro::Task<GetActionCompletionDetailsResponse> building = builtOffline(key, std::move(caller));
            details = co_await std::move(building);
        }
    } else {
        miravolt_api::GetActionCompletionDetailsRequest request;
        request.set_actionid(id);
        // The lambda holds its own copy of the request, so it does not depend on this coroutine's
        // local variable.
        QCoro::Task<meta::Result<GetActionCompletionDetailsResponse>> loading = api::currentApiClient().call(
            [request](const api::Api &api) { return api.action().getActionCompletionDetails(request); });
        const meta::Result<GetActionCompletionDetailsResponse> reply = co_await std::move(loading);
        // Success alone is not enough, because a Result can succeed without holding a value, as
        // send shows offline. Such a reply takes the same path as a failed call.
        if (reply.isSuccess() && reply.value()) {
            details.CopyFrom(*reply.value());
        } else {
            // Told by the form's own load, which asks again.
            const ActionCompletionOptions options = optionsNaming(key);
            *details.mutable_command()->mutable_completionoptions() = options;
            *details.mutable_command()->add_subactioncompletionoptions() = options;
        }
    }
    // Has to come after the branches: CopyFrom and the assignments in them replace the whole
    // message or its options, and a user name set earlier would be lost.
    setCompletedBy(details);
    co_return details;
}

QCoro::Task<meta::Result<miravolt_api::JobKey>> send(GetActionCompletionDetailsResponse command)
{
    using Result = meta::Result<miravolt_api::JobKey>;
    // Decided when the command is sent, not when it was created, so a form opened online and
    // submitted offline takes this path.
    if (record::offlineModeActive()) {
        // The stash operation tells the user; the send succeeds without a job key.
        static_cast<void>(api::saveCommandInStashForOffline(true));
        co_return Result::empty();
    }
    // The list of details served the form and stays behind; the server gets the command with its
    // options.
    const miravolt_api::CompleteActionCommand request = command.command();
    QCoro::Task<meta::Result<miravolt_api::CompleteActionResult>> sending = api::currentApiClient().call(
        [request](const api::Api &api) { return api.action().completeAction(request); });
    const meta::Result<miravolt_api::CompleteActionResult> reply = co_await std::move(sending);
    if (reply.isFailure())
        co_return Result(reply.error());
    // A success without a value becomes a default JobKey, so an online success holds a key value
    // either way, while the offline success above holds none.
    co_return Result::success(reply.value() ? reply.value()->job_key() : miravolt_api::JobKey());
}

bool needsMasterActionDialog(const GetActionCompletionDetailsResponse &details)
{
    bool master = false;
    bool repeatable = false;
    for (const miravolt_api::ActionCompletionDetails &detail : details.details()) {
        // Because of the else, a master detail does not count as repeatable itself. One Master
        // detail flagged repeatable gives false; a Master detail together with a repeatable Cyclic
        // one gives true, in whatever order they come.
        if (detail.actiontype() == miravolt_api::ActionType_Master)
            master = true;
        else if (detail.isrepeatable())
            repeatable = true;
    }
    return master && repeatable;
}

void applyMasterActionTicks(GetActionCompletionDetailsResponse &details, const MasterActionTicks &ticks)
{
    miravolt_api::MasterActionCompletionProcess process;
    // Set without a tick of its own, because this function runs after a "Yes" and that answer is
    // the choice. The ticks supply the other two values.
    process.mutable_createmasterforrepeatablesubactions()->set_value(true);
    process.mutable_copyuserfieldstosucceedingactions()->set_value(ticks.copyUserFields);
    process.mutable_copydocumentstosucceedingactions()->set_value(ticks.copyDocumentLinks);
    // Both copy choices are stored twice, in the options and in the nested master process. Whoever
    // changes one place must change the other too, or the command contradicts itself.
    ActionCompletionOptions *options = details.mutable_command()->mutable_completionoptions();
    options->mutable_copydocumentstosucceedingactions()->set_value(ticks.copyDocumentLinks);
    options->mutable_copyuserfieldstosucceedingactions()->set_value(ticks.copyUserFields);
    *options->mutable_masterprocess() = process;
}

std::optional<std::int32_t> unchangedMeasurementActionId(const GetActionCompletionDetailsResponse &details)
{
    const bool disposal = std::ranges::any_of(details.details(), [](const miravolt_api::ActionCompletionDetails &detail) {
        return detail.actiontype() == miravolt_api::ActionType_Disposal;
    });
    if (!disposal)
        return std::nullopt;
    const miravolt_api::CompleteActionCommand &command = details.command();
    // The first sub-action's options take precedence; the general ones serve when the command
    // lists no sub-action.
    const ActionCompletionOptions &options =
        command.subactioncompletionoptions_size() > 0 ? command.subactioncompletionoptions(0) : command.completionoptions();
    // An action already flagged as completed, or one saved without being marked as completed,
    // raises no question.
    if (options.completed() || !options.markascompleted())
        return std::nullopt;
    // The exact values, whatever scale each carries; a current measurement of 0 never asks.
    const meta::ExactDecimal current = meta::ApiDecimal::toDecimal(options.disposalprocess().currentmeasurement());
    if (compareDecimals(current, meta::ExactDecimal()) == 0)
        return std::nullopt;
    const meta::ExactDecimal after = meta::ApiDecimal::toDecimal(options.disposalprocess().measurementafterdisposal());
    if (compareDecimals(after, current) != 0)
        return std::nullopt;
    return options.actionid();
}

} // namespace complete_action

QCoro::Task<FormState> createMasterActionDialogBox(QObject *context, FormState form)
{
    QCoro::Task<std::optional<MasterActionTicks>> asking = CommandDependencies::current().masterActionDialog(context);
    const std::optional<MasterActionTicks> ticks = co_await std::move(asking);
    // Without ticks the form goes on unchanged and the completion continues. This question cannot
    // stop the sequence, unlike the two checks after it.
    if (!ticks)
        co_return form;
    // The message in the form is const and may be shared, so a copy is edited and put into the
    // form through update.
    GetActionCompletionDetailsResponse details = commandOf<GetActionCompletionDetailsResponse>(form);
    complete_action::applyMasterActionTicks(details, *ticks);
    co_return form.update(std::make_shared<const GetActionCompletionDetailsResponse>(std::move(details)));
}

QCoro::Task<bool> confirmUnchangedMeasurement(QObject *context, FormState form)
{
    const std::optional<std::int32_t> id =
        complete_action::unchangedMeasurementActionId(commandOf<GetActionCompletionDetailsResponse>(form));
    // With nothing to ask the check passes, so callers can run it on any form without testing
    // first.
    if (!id)
        co_return true;
    QCoro::Task<std::optional<bool>> asking = CommandDependencies::current().confirmationDialog(
        context, "Confirm Disposal Action Completion",
        "The new asset measurement is the same as the old measurement for " + std::to_string(*id) +
            ".\nDo you wish to continue?");
    const std::optional<bool> answer = co_await std::move(asking);
    // A dialog that ends without an answer counts as "No", so the completion goes on just after an
    // explicit "Yes".
    co_return answer.value_or(false);
}

QCoro::Task<void> buildBulkActionCompletionForm(QObject *context, FormState form, SendFunction send)
{
    QCoro::Task<void> showing = CommandDependencies::current().bulkActionCompletionForm(context, std::move(form), std::move(send));
    co_await std::move(showing);
}

QCoro::Task<void> submitActionCompletion(QObject *context, FormState form, SendFunction send)
{
    // This question comes first because its answer replaces the form, and the steps below must
    // work on the updated one.
    if (complete_action::needsMasterActionDialog(commandOf<GetActionCompletionDetailsResponse>(form))) {
        QCoro::Task<FormState> asking = createMasterActionDialogBox(context, form);
        form = co_await std::move(asking);
    }
    // A refusal in this check or the next returns before the page is closed, so the page stays
    // open and the entries can be corrected.
    QCoro::Task<bool> checking = confirmUnchangedMeasurement(context, form);
    if (!co_await std::move(checking))
        co_return;
    QCoro::Task<bool> residual = confirmChangeOfManualResidual(context, form);
    if (!co_await std::move(residual))
        co_return;
    // popRoute may be unset, in which case no page is closed. As closing comes before the send, a
    // failure is told by a notification and not on the page.
    if (const auto &pop = CommandDependencies::current().popRoute)
        pop(context);
    // Taken out beforehand because the form is moved into send on the next line, while monitorJob
    // still needs the key.
    const meta::RecordKey key = form.recordKey();
    QCoro::Task<SendResult> sending = send(std::move(form));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return;
    }
    // The result may hold no value, or a null message pointer, or a message that is not a JobKey.
    // In these cases the sequence ends without following a job.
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
            // A null command or one of another type gives an empty response, so the code below has
            // a message to work with in each case.
            const auto *details = dynamic_cast<const miravolt_api::GetActionCompletionDetailsResponse *>(command.get());
            const miravolt_api::GetActionCompletionDetailsResponse given =
                details ? *details : miravolt_api::GetActionCompletionDetailsResponse();
            // A builder that returns null falls through to the single-action model, so the page
            // receives a model whichever way it goes.
            if (multi)
                if (std::unique_ptr<record::RecordModel> model = multi(key, given))
                    return model;
            // The model gets a fresh copy that it may alter: its load replaces the list of
            // details, and the message held by the page must not change with it.
            return std::make_unique<CompleteActionRecordModel>(
                key, std::make_shared<miravolt_api::GetActionCompletionDetailsResponse>(given));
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
    // Ties the functions of this namespace into one command. The two predicates judge the caller's
    // record, createCommand supplies the message, prepareCommand shows it in a form, and
    // sendCommand is the send step. sendCommand ignores the FormState, as everything to be sent is
    // in the command.
    return makeRecordCommand(RecordCommandSpec<GetActionCompletionDetailsResponse, miravolt_api::JobKey>{
        .caption = "Complete Action",
        .objectTypes = {miravolt_api::ObjectType_Action},
        .id = "complete_action",
        .createCommand = &complete_action::createCommand,
        .prepareCommand = [](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
            // No details at all also leads to the single form. That happens after a failed server
            // call, where the form's model asks again, and offline without an asset header, where
            // the model reports the lack.
            if (commandOf<GetActionCompletionDetailsResponse>(form).details_size() <= 1) {
                QCoro::Task<void> single = buildSingleActionCompletionForm(context, std::move(form), std::move(send));
                co_await std::move(single);
                co_return;
            }
            QCoro::Task<void> showing = buildBulkActionCompletionForm(context, std::move(form), std::move(send));
            co_await std::move(showing);
        },
        .sendCommand = [](FormState, GetActionCompletionDetailsResponse command) {
            return complete_action::send(std::move(command));
        },
        .icon = {.imageAsset = "images/icons/action_completed.png"},
        .commandAvailable = &complete_action::available,
        .commandEnabled = &complete_action::enabled,
    });
}

// True for a disposal with a manually calculated residual that removes part of the asset. With a
// current measurement of 10, a remaining 4 asks; a remaining 0, which disposes of the whole, does
// not, and neither does an unchanged 10.
bool needsManualResidualConfirmation(const miravolt_api::GetActionCompletionDetailsResponse &details)
{
    for (const miravolt_api::ActionCompletionDetails &detail : details.details()) {
        if (detail.actiontype() != miravolt_api::ActionType_Disposal || !detail.mancalcres() || !detail.has_disposalprocess())
            continue;
        const miravolt_api::DisposalActionCompletionProcess &disposal = detail.disposalprocess();
        // A measurement that was not given is passed over here, so it does not enter the
        // comparison as a number.
        if (!disposal.has_measurementafterdisposal() || meta::ApiDecimal::isEmpty(disposal.measurementafterdisposal()))
            continue;
        const meta::ExactDecimal after = meta::ApiDecimal::toDecimal(disposal.measurementafterdisposal());
        const meta::ExactDecimal current = meta::ApiDecimal::toDecimal(disposal.currentmeasurement());
        // Both bounds are strict. One matching detail is enough, and the remaining ones are not
        // examined.
        if (compareDecimals(after, meta::ExactDecimal()) > 0 && compareDecimals(after, current) < 0)
            return true;
    }
    return false;
}

QCoro::Task<bool> confirmChangeOfManualResidual(QObject *context, FormState form)
{
    // A reference into the form, which this coroutine holds by value, so the message stays alive
    // while it is read.
    const auto &details = commandOf<miravolt_api::GetActionCompletionDetailsResponse>(form);
    if (!needsManualResidualConfirmation(details))
        co_return true;
    QCoro::Task<std::optional<bool>> asking = CommandDependencies::current().confirmationDialog(
        context, "Confirm Completion",
        "The residual value of the Asset for which you are doing this disposal has been set to be manually calculated.\n"
        "You may need to adjust the residual value of this Asset as a result of completing this Action.");
    const std::optional<bool> answer = co_await std::move(asking);
    // The text reads like a notice, yet the answer counts: submitActionCompletion goes on to the
    // send after a "Yes" and stops otherwise.
    co_return answer.value_or(false);
}

} // namespace commands
