/*
 * Builds relate commands from small parameter sets and carries out the pick, the merge and the
 * send behind them. A new form starts with one relation that holds just the record's own key as
 * `a`; the object search supplies the other side, and the filled form then goes to the send
 * function or, offline, into the command store. The builders at the end differ in availability
 * test, id, caption and the two object types. The id also keys the stash lookup, so changing one
 * would cut a command off from relations stashed under the old id.
 */
#include "commands/relate_objects_command.h"

#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/record_command_spec.h"
#include "commands/relation_icons.h"

#include "record/command_state.h"
#include "record/offline_data.h"

#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/context_query.h"

#include "api/relations_service_client.h"

#include "miravolt_software/api_v4/relations.pb.h"

#include <QPointer>

namespace commands {

namespace {

using miravolt_api::ObjectType;
using miravolt_api::RelateCommand;
using miravolt_api::RelateResult;

// `ownType` is the type of the record the command runs on, `relatedType` the type the user
// searches for. Swapping the two turns "relate an action to a request" into "relate a request to
// an action".
struct RelateParameters {
    CallerTest available;
    std::string id;
    std::string caption;
    ObjectType ownType;
    ObjectType relatedType;
};

miravolt_api::ObjectKey keyOfType(ObjectType type, std::int64_t id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(static_cast<std::int32_t>(id));
    return key;
}

// The form's relations with the chosen key: one relation per id when the key lists several,
// else the chosen key as the first relation's related object.
RelateCommand withChosen(RelateCommand command, const miravolt_api::ObjectKey &chosen)
{
    // Makes sure `added(0)` exists, both for the read below and for the single-key branch.
    if (command.added().empty())
        command.add_added();
    // A copy, not a reference, because `clear_added` below empties the relation it comes from.
    // With request 7 as `a` and a key listing actions 3 and 5, the result is two relations, 7 with
    // 3 and 7 with 5.
    const miravolt_api::ObjectKey a = command.added(0).a();
    if (chosen.has_stringvalue() && !chosen.stringvalue().empty()) {
        command.clear_added();
        for (const std::int64_t id : meta::getSelectedIds(chosen)) {
            miravolt_api::ObjectRelation *relation = command.add_added();
            *relation->mutable_a() = a;
            *relation->mutable_b() = keyOfType(chosen.objecttype(), id);
        }
    } else {
        *command.mutable_added(0)->mutable_b() = chosen;
    }
    return command;
}

// Parameters, form and send function are taken by value so that they live in the coroutine frame
// while the search and the later steps are awaited.
QCoro::Task<void> pickAndRelate(RelateParameters parameters, QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guard(context);
    QCoro::Task<std::optional<miravolt_api::ObjectKey>> selecting = CommandDependencies::current().selectObjectWithSearch(
        context, query::ContextQuery::forObjectType(parameters.relatedType), parameters.caption);
    const std::optional<miravolt_api::ObjectKey> chosen = co_await std::move(selecting);
    // Without a choice the command ends before the form is updated, so nothing is stashed or sent.
    if (!chosen)
        co_return;
    const FormState picked = form.update(std::make_shared<const RelateCommand>(withChosen(commandOf<RelateCommand>(form), *chosen)));
    // Offline the form is only stashed; the return keeps this path away from the send and from the
    // clearing of the record's state below.
    if (record::offlineModeActive()) {
        QCoro::Task<void> stashing = getRelatedObjectDataFromStashAndAddInViewModelState(parameters.id, picked, *chosen);
        co_await std::move(stashing);
        co_return;
    }
    QCoro::Task<SendResult> sending = send(picked);
    co_await std::move(sending);
    // The record's stored state is cleared only after the send has completed.
    QCoro::Task<void> clearing = commandStore().clearRecordState(picked.recordKey());
    co_await std::move(clearing);
}

RecordCommandPtr buildRelateCommand(RelateParameters parameters)
{
    const ObjectType related = parameters.relatedType;
    record::RecordCommandIcon icon{.glyph = relationIcon(true, related)};
    RecordCommandSpec<RelateCommand, RelateResult> spec{
        .caption = parameters.caption,
        .objectTypes = {parameters.ownType},
        .id = parameters.id,
        .initKey = initEntityKey,
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> RelateCommand {
            // Only `a` is set here; `b` stays unset until `withChosen` fills it after the pick.
            RelateCommand command;
            *command.add_added()->mutable_a() = key.objectKey();
            return command;
        },
        .prepareCommand = [parameters](QObject *context, FormState form, SendFunction send) {
            return pickAndRelate(parameters, context, std::move(form), std::move(send));
        },
        .sendCommand = relateSend,
        .icon = std::move(icon),
        .commandAvailable = parameters.available,
    };
    return makeRecordCommand(std::move(spec));
}

} // namespace

QCoro::Task<meta::Result<RelateResult>> relateSend(FormState, RelateCommand command)
{
    // The request depends on the command alone, and the lambda carries its own copy of it.
    QCoro::Task<meta::Result<RelateResult>> call =
        api::currentApiClient().call([command](const api::Api &api) { return api.relations().relateObjects(command); });
    co_return co_await std::move(call);
}

QCoro::Task<void> getRelatedObjectDataFromStashAndAddInViewModelState(std::string id, FormState form,
                                                                      miravolt_api::ObjectKey chosen)
{
    RelateCommand command = commandOf<RelateCommand>(form);
    // The form's first relation gives the own side; a form without relations falls back to the
    // record's key.
    const miravolt_api::ObjectKey a = command.added().empty() ? form.recordKey().objectKey() : command.added(0).a();
    QCoro::Task<std::optional<RelateCommand>> reading = commandStore().getRelatedStashItemData(std::move(id), a);
    const std::optional<RelateCommand> stored = co_await std::move(reading);
    if (stored)
        for (const miravolt_api::ObjectRelation &earlier : stored->added()) {
            // Stashed relations go after the new ones: a form with 7-9 and a stash of 7-3 and 7-5
            // give 7-9, 7-3, 7-5. Only the integer id of the earlier `b` is carried over.
            miravolt_api::ObjectRelation *relation = command.add_added();
            *relation->mutable_a() = a;
            *relation->mutable_b() = keyOfType(chosen.objecttype(), earlier.b().int32value());
        }
    const FormState merged = form.update(std::make_shared<const RelateCommand>(std::move(command)));
    commandStore().setRecordState(merged.toRecordState()->stashWorkingCopy());
}

RecordCommandPtr newRelateActionToRequestCommand()
{
    // Built on the first call and shared by later ones; the availability test still runs afresh
    // whenever it is called.
    static const RecordCommandPtr command = buildRelateCommand({
        .available = [](const CallerParameters &caller) {
            // An unset setting counts as off, which leaves the decision to the completed request
            // rule.
            if (meta::getSetting(&meta::enableRequestMode).value_or(false))
                return false;
            return completedRequestRule(caller);
        },
        .id = "relate_action_to_request",
        .caption = "Relate Action",
        .ownType = miravolt_api::ObjectType_Request,
        .relatedType = miravolt_api::ObjectType_Action,
    });
    return command;
}

RecordCommandPtr newRelateRequestToActionCommand()
{
    static const RecordCommandPtr command = buildRelateCommand({
        .available = commands::hasEditPermission,
        .id = "relate_request_to_action",
        .caption = "Relate Request",
        .ownType = miravolt_api::ObjectType_Action,
        .relatedType = miravolt_api::ObjectType_Request,
    });
    return command;
}

RecordCommandPtr newRelateDefectToActionCommand()
{
    static const RecordCommandPtr command = buildRelateCommand({
        .available = [](const CallerParameters &caller) {
            if (!hasEditPermission(caller))
                return false;
            // A caller without a state passes; one with a state passes only if that state has no
            // lock.
            const auto state = caller.getState();
            return !state || !state->lock();
        },
        .id = "relate_defect_to_action",
        .caption = "Relate Defect",
        .ownType = miravolt_api::ObjectType_Action,
        .relatedType = miravolt_api::ObjectType_Defect,
    });
    return command;
}

RecordCommandPtr newRelateActionToDefectCommand()
{
    static const RecordCommandPtr command = buildRelateCommand({
        .available = [](const CallerParameters &caller) {
            // Both conditions must hold, so a defect with a completion date is refused even to a
            // caller with edit permission.
            return fieldIsNull(caller.record, "CompletionDate") && hasEditPermission(caller);
        },
        .id = "relate_action_to_defect",
        .caption = "Relate Action",
        .ownType = miravolt_api::ObjectType_Defect,
        .relatedType = miravolt_api::ObjectType_Action,
    });
    return command;
}

RecordCommandPtr newRelateRequestToAssetInspection()
{
    static const RecordCommandPtr command = buildRelateCommand({
        .available = [](const CallerParameters &caller) {
            if (caller.recordKey.objectKey().objecttype() != miravolt_api::ObjectType_AssetInspection)
                return false;
            // Offline needs the newer API: at version 4.3.4 the command is available online but
            // not offline.
            return api::equalOrNewerThanApiVersion(record::offlineModeActive() ? "4.3.7" : "4.3.1");
        },
        .id = "relate_request_to_asset_inspection",
        .caption = "Relate Request",
        .ownType = miravolt_api::ObjectType_AssetInspection,
        .relatedType = miravolt_api::ObjectType_Request,
    });
    return command;
}

} // namespace commands
