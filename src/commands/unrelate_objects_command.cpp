/*
 * Builds five commands that break relations between a record and the objects selected in its
 * related-objects tab. The factories differ in types, ids and gates, and hand these to
 * buildUnrelateCommand. Its createAtOnce makes a message with one removed relation that names only
 * the record; unrelateSelection replaces that with one relation per usable selected object, sends
 * it and clears the command's stored state. The factories keep their command in a function-local
 * static, built on the first call and shared by later ones.
 */
#include "commands/unrelate_objects_command.h"

#include "commands/caller_rules.h"
#include "commands/command_store.h"
#include "commands/record_command_spec.h"
#include "commands/relate_objects_command.h"
#include "commands/relation_icons.h"

#include "record/controller_seams.h"

#include "api/session/version_gates.h"
#include "meta/log/console.h"
#include "meta/runtime/provider.h"

#include "wire/forms/text_form.h"

#include "miravolt_software/api_v4/relations.pb.h"

#include <stdexcept>

namespace commands {

namespace {

using miravolt_api::ObjectType;
using miravolt_api::RelateCommand;
using miravolt_api::RelateResult;

// The factories fill this with designated initializers, which must follow the order of the fields.
// `enabled` comes last and may be left out; it is then a default-constructed CallerTest.
struct UnrelateParameters {
    CallerTest available;
    std::string id;
    std::string caption;
    ObjectType ownType;
    ObjectType relatedType;
    CallerTest enabled;
};

// Takes the place of a dialog: the user has already chosen by selecting rows, so this goes from
// the selection straight to the send.
QCoro::Task<void> unrelateSelection(QObject *context, FormState form, SendFunction send)
{
    // Without a context, or without a selection source found from it, the coroutine ends in a
    // logic_error that reaches whoever awaits it, and nothing is sent.
    auto *selection = context ? meta::find<record::SelectionSource>(context) : nullptr;
    if (!selection)
        throw std::logic_error("no selection of a related-objects tab above the unrelate of " +
                               form.recordKey().toString());
    const ObjectType tabType = selection->currentPageObjectType();
    RelateCommand command = commandOf<RelateCommand>(form);
    // Copied by value, because clear_removed() below empties the relation this key sits in. If the
    // message carries no relation, the form's record key is used instead.
    const miravolt_api::ObjectKey a = command.removed().empty() ? form.recordKey().objectKey() : command.removed(0).a();
    command.clear_removed();
    // Keys of another type and keys without an int32 value are passed over. On a Defect tab with
    // two Defects and one Action selected, the message ends up with two relations that share the
    // same `a`.
    for (const miravolt_api::ObjectKey &key : selection->selectedObjectKeys()) {
        if (key.objecttype() != tabType || !key.has_int32value())
            continue;
        miravolt_api::ObjectRelation *relation = command.add_removed();
        *relation->mutable_a() = a;
        relation->mutable_b()->set_objecttype(tabType);
        relation->mutable_b()->set_int32value(key.int32value());
    }
    // A relation naming only the record would leave the server to guess what to break:
    // without a selected object of the tab's type nothing is sent.
    if (command.removed().empty()) {
        meta::consolePrint("Nothing selected to unrelate for " + form.recordKey().toString());
        co_return;
    }
    meta::consolePrint("Final Request to unrelate : " + wire::textForm(command));
    // The filled message goes into a new form state, whose record key is also the one cleared
    // after the send.
    const FormState chosen = form.update(std::make_shared<const RelateCommand>(std::move(command)));
    QCoro::Task<SendResult> sending = send(chosen);
    co_await std::move(sending);
    QCoro::Task<void> clearing = commandStore().clearRecordState(chosen.recordKey());
    co_await std::move(clearing);
}

RecordCommandPtr buildUnrelateCommand(UnrelateParameters parameters)
{
    // Copied out so that the tab test captures just the type and does not refer to `parameters`,
    // which ends with this call.
    const ObjectType related = parameters.relatedType;
    RecordCommandSpec<RelateCommand, RelateResult> spec{
        .caption = parameters.caption,
        .objectTypes = {parameters.ownType},
        .id = parameters.id,
        .initKey = initEntityKey,
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> RelateCommand {
            // Only side `a` is known at creation; unrelateSelection reads it back and supplies `b`
            // for the selected objects.
            RelateCommand command;
            *command.add_removed()->mutable_a() = key.objectKey();
            return command;
        },
        .prepareCommand = unrelateSelection,
        .sendCommand = relateSend,
        .icon = {.glyph = relationIcon(false, related)},
        .isCommandAvailableOnRecordTab = [related](ObjectType tab) {
            // Shared by all five commands: the tab has to show the related type and the API has to
            // be 4.2.0 or newer, whatever a factory's own test says.
            return tab == related && api::equalOrNewerThanApiVersion("4.2.0");
        },
        .commandAvailable = parameters.available,
        .commandEnabled = parameters.enabled,
    };
    return makeRecordCommand(std::move(spec));
}

// Puts the version limit into availability itself, so that it does not rest on the tab test alone.
bool api420WithEditPermission(const CallerParameters &caller)
{
    return api::equalOrNewerThanApiVersion("4.2.0") && hasEditPermission(caller);
}

} // namespace

RecordCommandPtr newUnrelateDefectToActionCommand()
{
    // This availability test has no version check of its own; the 4.2.0 limit comes from the tab
    // test in buildUnrelateCommand.
    static const RecordCommandPtr command = buildUnrelateCommand({
        .available = commands::hasEditPermission,
        .id = "unrelate_defect_to_action",
        .caption = "Unrelate Defect",
        .ownType = miravolt_api::ObjectType_Action,
        .relatedType = miravolt_api::ObjectType_Defect,
    });
    return command;
}

RecordCommandPtr newUnrelateRequestToActionCommand()
{
    static const RecordCommandPtr command = buildUnrelateCommand({
        .available = api420WithEditPermission,
        .id = "unrelate_request_to_action",
        .caption = "Unrelate Request",
        .ownType = miravolt_api::ObjectType_Action,
        .relatedType = miravolt_api::ObjectType_Request,
    });
    return command;
}

RecordCommandPtr newUnrelateActionToDefectCommand()
{
    static const RecordCommandPtr command = buildUnrelateCommand({
        .available = api420WithEditPermission,
        .id = "unrelate_action_to_defect",
        .caption = "Unrelate Action",
        .ownType = miravolt_api::ObjectType_Defect,
        .relatedType = miravolt_api::ObjectType_Action,
    });
    return command;
}

RecordCommandPtr newUnrelateActionToRequestCommand()
{
    // Edit permission plays no part in availability here. This is the one command of the five that
    // sets `enabled`, so completedRequestRule has a say in whether it can be used.
    static const RecordCommandPtr command = buildUnrelateCommand({
        .available = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.2.0"); },
        .id = "unrelate_action_to_request",
        .caption = "Unrelate Action",
        .ownType = miravolt_api::ObjectType_Request,
        .relatedType = miravolt_api::ObjectType_Action,
        .enabled = completedRequestRule,
    });
    return command;
}

RecordCommandPtr newUnrelateRequestToAssetInspection()
{
    // The stricter of two limits decides: on API 4.2.5 the tab test passes but this one fails, so
    // the command needs 4.3.1.
    static const RecordCommandPtr command = buildUnrelateCommand({
        .available = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.3.1"); },
        .id = "unrelate_request_to_asset_inspection",
        .caption = "Unrelate Request",
        .ownType = miravolt_api::ObjectType_AssetInspection,
        .relatedType = miravolt_api::ObjectType_Request,
    });
    return command;
}

} // namespace commands
