/*
 * Builds the Copy Down command and carries out its whole exchange with the server inside the
 * prepare step. newCopyDownCommand joins a starting command that holds the object key,
 * copyDownAvailable as the test for offering it, and copyDown as the step that does the work.
 * copyDown asks for the field definitions, lets the user tick some, sends the ticked names and
 * reports the outcome, stopping early on a failure, a childless object or an empty choice.
 */
#include "commands/copy_down_command.h"

#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"

#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/log/logging_client.h"
#include "meta/results/errors.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>

namespace commands {

namespace {

using miravolt_api::CopyDownFieldDefinition;
using miravolt_api::GetCopyDownFieldNamesResponse;
using miravolt_api::SetCopyDownFieldNamesCommand;

// Shown alone when the reply reports no children, and as the first line of the message when the
// request for field names fails.
constexpr auto noChildren = "No children found";

// Finishes only when the displayOptions task does, so a caller that awaits it holds its own flow
// until then. The button's action is empty because the dialog only informs.
QCoro::Task<void> showMessage(QObject *context, std::string message)
{
    QCoro::Task<void> shown = CommandDependencies::current().displayOptions(
        context, MessageDialogRequest{.message = std::move(message), .actions = {{"Ok", [] {}}}});
    co_await std::move(shown);
}

// "Asset" for an asset, "AssetType" for an asset type.
std::string typeName(miravolt_api::ObjectType type)
{
    std::string name = miravolt_api::ObjectType_Name(type);
    const std::string prefix = "ObjectType_";
    // The test leaves a name without the prefix as it is, including the empty string protobuf
    // gives for a value it does not know.
    if (name.starts_with(prefix))
        name.erase(0, prefix.size());
    return name;
}

// The send function is left unnamed because this step never calls it; both requests go straight
// through the API client.
QCoro::Task<void> copyDown(QObject *context, FormState form, SendFunction)
{
    // The context can be destroyed while the coroutine is suspended. The guard then yields null
    // instead of a dangling pointer, so every later use goes through guard.data().
    const QPointer<QObject> guard(context);
    const miravolt_api::ObjectKey object = form.recordKey().objectKey();
    miravolt_api::GetCopyDownFieldNamesRequest request;
    *request.mutable_objectkey() = object;
    QCoro::Task<meta::Result<GetCopyDownFieldNamesResponse>> asking = api::currentApiClient().call(
        [request](const api::Api &api) { return api.knowledgeBase().getCopyDownFieldNames(request); });
    const meta::Result<GetCopyDownFieldNamesResponse> names = co_await std::move(asking);
    if (names.isFailure() || !names.value()) {
        // The server's reason follows, so that a lost connection does not read as a childless
        // object.
        std::string message = noChildren;
        // A reply that succeeded but carries no value also gets here. It has no error to
        // dereference, so the plain message stands alone.
        if (names.isFailure())
            message += "\n\n" + meta::Errors::displayValue(*names.error());
        QCoro::Task<void> shown = showMessage(guard.data(), std::move(message));
        co_await std::move(shown);
        co_return;
    }
    const GetCopyDownFieldNamesResponse &response = *names.value();
    if (!response.haschildren()) {
        QCoro::Task<void> shown = showMessage(guard.data(), noChildren);
        co_await std::move(shown);
        co_return;
    }
    std::vector<CopyDownFieldDefinition> definitions(response.fielddefinitions().begin(), response.fielddefinitions().end());
    QCoro::Task<std::optional<std::vector<CopyDownFieldDefinition>>> choosing =
        CommandDependencies::current().selectCopyDownFields(guard.data(), "Copy Down", std::move(definitions));
    const std::optional<std::vector<CopyDownFieldDefinition>> ticked = co_await std::move(choosing);
    // No answer and an answer with nothing ticked both end here silently, so the set request is
    // never sent without names.
    if (!ticked || ticked->empty())
        co_return;
    // Starts from the form's command, which createAtOnce gave its object key. Clearing the names
    // first means that only the ticked ones are sent, even if the form already held some.
    SetCopyDownFieldNamesCommand command = commandOf<SetCopyDownFieldNamesCommand>(form);
    command.clear_fieldnames();
    for (const CopyDownFieldDefinition &definition : *ticked)
        command.add_fieldnames(definition.fieldname());
    QCoro::Task<meta::Result<google::protobuf::Empty>> setting = api::currentApiClient().call(
        [command](const api::Api &api) { return api.knowledgeBase().setCopyDownFieldNames(command); });
    const meta::Result<google::protobuf::Empty> done = co_await std::move(setting);
    if (done.isFailure()) {
        meta::debugLog()(done);
        QCoro::Task<void> shown = showMessage(guard.data(), meta::Errors::displayValue(*done.error()));
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<void> shown = showMessage(guard.data(), typeName(object.objecttype()) + " Copy Down completed");
    co_await std::move(shown);
}

// The version gate comes first and applies to both types. After that an asset type depends on the
// knowledge permission, while an asset depends on its own record.
bool copyDownAvailable(const CallerParameters &caller)
{
    if (api::olderThanApiVersion("4.0.2"))
        return false;
    switch (caller.recordKey.objectKey().objecttype()) {
    case miravolt_api::ObjectType_AssetType:
        return api::canEditKnowledge();
    case miravolt_api::ObjectType_Asset:
        // A record with no status text compares unequal to "Disposed", so it passes this half and
        // the edit permission decides.
        return fieldText(caller.record, "Status") != std::optional<std::string>("Disposed") &&
               fieldIsEditPermission(caller.record);
    default:
        return false;
    }
}

} // namespace

RecordCommandPtr newCopyDownCommand()
{
    // Built on the first call and shared afterwards, so each call returns a pointer to the same
    // command object.
    static const RecordCommandPtr command =
        makeRecordCommand(RecordCommandSpec<SetCopyDownFieldNamesCommand, GetCopyDownFieldNamesResponse>{
            .caption = "Copy Down",
            .objectTypes = {miravolt_api::ObjectType_Asset, miravolt_api::ObjectType_AssetType},
            .id = "new_copy_down",
            .initKey = initEntityKey,
            .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> SetCopyDownFieldNamesCommand {
                SetCopyDownFieldNamesCommand command;
                *command.mutable_objectkey() = key.objectKey();
                return command;
            },
            .prepareCommand = copyDown,
            .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xE581, .fontFamily = "FontAwesomeSolid"},
                                         .size = 15}},
            .commandAvailable = copyDownAvailable,
        });
    return command;
}

} // namespace commands
