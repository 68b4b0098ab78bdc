// New Attribute Set: a set of the same kind as the caller's, sent at once; the new set's page
// opens.
#include "commands/creation_commands.h"
#include "commands/creation_support.h"
#include "commands/hierarchy_refresh.h"
#include "commands/record_command_spec.h"

#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"

#include "meta/records/record.h"
#include "meta/values/attribute_set_value.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <stdexcept>

namespace commands {

namespace new_attribute_set_detail {

using miravolt_api::AttributeSet;
using google::protobuf::Int32Value;

// Types other than the three named ones, inspections among them, fall to the default word.
std::string kindWord(miravolt_api::ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Asset: return "Asset";
    case miravolt_api::ObjectType_Defect: return "Defect";
    case miravolt_api::ObjectType_Action: return "Action";
    default: return "Inspection";
    }
}

// Takes over just the kind of the caller's set, not its attributes: a defect set gives an empty
// set described as "New Defect Attribute Set".
AttributeSet create(const meta::RecordKey &key, const CallerParameters &caller)
{
    // Reads the original value, so a pending edit of the field does not count. The cast gives null
    // when the field is absent or holds another kind of value.
    const auto stored =
        std::dynamic_pointer_cast<const meta::AttributeSetValue>(caller.record.originalValue("AttributeSet"));
    // Without the stored set its kind is unknown, and kindWord's default would label it an
    // inspection set, so the run stops with an error.
    if (!stored || !stored->hasValue())
        throw std::runtime_error("The attribute set of " + key.toString() + " is not loaded");
    AttributeSet command;
    command.set_attributetype(stored->value()->attributetype());
    command.set_attributedescription("New " + kindWord(command.attributetype()) + " Attribute Set");
    return command;
}

} // namespace new_attribute_set_detail

RecordCommandPtr newAttributeSetCommand()
{
    using namespace new_attribute_set_detail;
    // The prepare step comes from a shared helper that is given the function to open the new set's
    // page by its id.
    return makeRecordCommand(RecordCommandSpec<AttributeSet, Int32Value>{
        .caption = "New Attribute Set",
        .objectTypes = {miravolt_api::ObjectType_AttributeSet},
        .id = "new_attribute_set",
        .createAtOnce = create,
        .prepareCommand = creation::sendOnceThenOpen(
            [](QObject *context, FormState, std::int32_t id) { return showAttributeSet(context, id); }),
        .sendCommand = [](FormState, AttributeSet command) {
            // The command is captured by copy because the task outlives this lambda's parameter.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.knowledgeBase().createAttributeSet(command); });
        },
        .commandAvailable =
            [](const CallerParameters &caller) {
                // Checks the key's object type as well as the right to edit knowledge; both must
                // hold.
                return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_AttributeSet &&
                       api::canEditKnowledge();
            },
    });
}

} // namespace commands
