// The resource-type creations of the resource explorer: a resource type under the selected one
// or, for the top-level members, under the root of its type. Hidden from every record's tasks:
// the explorer's action bar runs them by id. A success reloads the type's hierarchy and makes
// the new type the list editor's current record.
#include "commands/creation_commands.h"
#include "commands/creation_support.h"
#include "commands/hierarchy_refresh.h"
#include "commands/record_command_spec.h"

#include "api/resource_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"

#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/resources.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

namespace commands {

namespace new_resource_type_detail {

using miravolt_api::NewResourceTypeCommand;
using google::protobuf::Int32Value;
using miravolt_api::ObjectType;

// One row of the table further down, holding all that sets the seven commands apart. The builder's
// lambdas capture it by value, so each command works on its own copy.
struct ResourceTypeMember {
    std::string id;
    std::string caption;
    ObjectType type;
    std::string resourceName;
    // Picks the parent. False keeps the caller's key that `createAtOnce` stored; true makes
    // `prepareCommand` replace it with the root key of `type` and lifts the deleted-record check.
    bool topLevel;
};

// The caller's record must be of the member's own type, so a ResourceM member is not available on
// a ResourceL record.
bool resourceTypeAvailable(const ResourceTypeMember &member, const CallerParameters &caller)
{
    if (caller.recordKey.objectKey().objecttype() != member.type)
        return false;
    // A deleted record cannot take a child. A top-level member does not use the caller's record as
    // the parent, so there its deletion does not matter.
    if (!member.topLevel && creation::isDeleted(caller.record))
        return false;
    return api::canEditResources();
}

// Turns one table row into a command. `createAtOnce` fills the message from the caller's key,
// `prepareCommand` corrects the parent if needed and sends, and `sendCommand` makes the API call.
RecordCommandPtr newResourceTypeCommandBuilder(const ResourceTypeMember &member)
{
    return makeRecordCommand(RecordCommandSpec<NewResourceTypeCommand, Int32Value>{
        .caption = member.caption,
        .objectTypes = {member.type},
        .id = member.id,
        .createAtOnce = [member](const meta::RecordKey &key, const CallerParameters &) -> NewResourceTypeCommand {
            NewResourceTypeCommand command;
            *command.mutable_parentresourceobjectkey() = key.objectKey();
            command.set_resourcename(member.resourceName);
            return command;
        },
        .prepareCommand = [member](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
            // The context can be destroyed while the send is awaited. The QPointer then reads
            // null, so `refreshHierarchy` gets a null pointer instead of a dangling one.
            const QPointer<QObject> guarded = context;
            if (member.topLevel) {
                // Edits a copy, because the form holds its command as shared and const. A type
                // without a root key ends up with an empty parent key.
                NewResourceTypeCommand command = commandOf<NewResourceTypeCommand>(form);
                *command.mutable_parentresourceobjectkey() =
                    meta::rootObjectKeyForType(member.type).value_or(miravolt_api::ObjectKey());
                form = form.update(std::make_shared<const NewResourceTypeCommand>(std::move(command)));
            }
            // Must come after the form update above; an earlier send would carry the caller's key
            // as the parent of a top-level type.
            QCoro::Task<SendResult> sending = send(form);
            const SendResult result = co_await std::move(sending);
            // A result without a created id leaves the hierarchy and the current record as they
            // are.
            if (const std::optional<std::int32_t> id = creation::createdId(result))
                refreshHierarchy(form.recordKey(), guarded.data(), *id);
        },
        .sendCommand = [](FormState, NewResourceTypeCommand command) {
            // The inner lambda captures the message by value, since the outer lambda's parameter
            // is gone once that lambda returns.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.resources().newResourceType(command); });
        },
        .commandAvailable = [member](const CallerParameters &caller) { return resourceTypeAvailable(member, caller); },
        .commandHidden = commandAlwaysMatches,
    });
}

// These rows hold strings and are built during static initialization, so the functions below must
// not be called from another file's static initializers.
const ResourceTypeMember contractorRate{"new_contractor_rate_command", "Contractor Rate", miravolt_api::ObjectType_ResourceC,
                                        "New Contractor Rate", false};
const ResourceTypeMember material{"new_material_command", "Material", miravolt_api::ObjectType_ResourceM, "New Materials",
                                  false};
const ResourceTypeMember equipment{"new_equipment_command", "Equipment", miravolt_api::ObjectType_ResourceE,
                                   "New Equipment", false};
const ResourceTypeMember labour{"new_labour_command", "Labour", miravolt_api::ObjectType_ResourceL, "New Labour", false};
// Shares type and resource name with `material`; the id, the caption and the flag tell the two
// apart.
const ResourceTypeMember topLevelMaterial{"new_top_level_material_command", "Top Level Material",
                                          miravolt_api::ObjectType_ResourceM, "New Materials", true};
const ResourceTypeMember topLevelEquipment{"new_top_level_equipment_command", "Top Level Equipment",
                                           miravolt_api::ObjectType_ResourceE, "New Equipment", true};
const ResourceTypeMember topLevelLabour{"new_top_level_labour_command", "Top Level Labour",
                                        miravolt_api::ObjectType_ResourceL, "New Labour", true};

} // namespace new_resource_type_detail

RecordCommandPtr newContractorCommand()
{
    using namespace new_resource_type_detail;
    return newResourceTypeCommandBuilder(contractorRate);
}

RecordCommandPtr newMaterialCommand()
{
    using namespace new_resource_type_detail;
    return newResourceTypeCommandBuilder(material);
}

RecordCommandPtr newEquipmentCommand()
{
    using namespace new_resource_type_detail;
    return newResourceTypeCommandBuilder(equipment);
}

RecordCommandPtr newLabourCommand()
{
    using namespace new_resource_type_detail;
    return newResourceTypeCommandBuilder(labour);
}

// Needs a ResourceM caller, even a deleted one, but uses only its type: the new record goes under
// that type's root.
RecordCommandPtr newTopLevelMaterialCommand()
{
    using namespace new_resource_type_detail;
    return newResourceTypeCommandBuilder(topLevelMaterial);
}

RecordCommandPtr newTopLevelEquipmentCommand()
{
    using namespace new_resource_type_detail;
    return newResourceTypeCommandBuilder(topLevelEquipment);
}

RecordCommandPtr newTopLevelLabourCommand()
{
    using namespace new_resource_type_detail;
    return newResourceTypeCommandBuilder(topLevelLabour);
}

} // namespace commands
