/*
 * Builds the command that deletes one function, using the shared helper for named nodes and its
 * rule for an editable knowledge base.
 */
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "api/function_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/functions.pb.h"

namespace commands {

RecordCommandPtr newDeleteFunctionCommand()
{
    using miravolt_api::DeleteFunctionCommand;
    // This helper is given only the phrase "this Function", not a full sentence as plainMember is,
    // so keep it a fragment.
    return deletion::namedNodeMember(deletion::PlainMember<DeleteFunctionCommand>{
        .id = "delete_function",
        .objectType = miravolt_api::ObjectType_Function,
        .confirmation = "this Function",
        .setId = &DeleteFunctionCommand::set_functionid,
        .call = [](DeleteFunctionCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.function().deleteFunction(command); });
        },
        .available = deletion::knowledgeBaseEditable,
    });
}

} // namespace commands
