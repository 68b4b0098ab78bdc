/*
 * Defines three record commands that differ in where their work happens. The two integration
 * commands build a message from the record key and send it through the current API client, while
 * the network toggle acts on the local network status in its prepare step and sends nothing. The
 * predicates at the top read the session or the selection each time they are asked, so the offer
 * follows the current state.
 */
#include "commands/integration_commands.h"

#include "commands/record_command_spec.h"

#include "api/extension_service_client.h"
#include "api/f1_service_client.h"
#include "api/helpers/info_notification.h"
#include "api/network/network_status.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QString>

#include <chrono>

namespace commands {

namespace {

using google::protobuf::Empty;

bool f1Announced(const CallerParameters &)
{
    // The version is checked before the feature flags. A missing session or one without announced
    // features also counts as not available.
    if (!api::equalOrNewerThanApiVersion("4.1.8"))
        return false;
    const auto &session = api::sessionStore().model().apiSession();
    return session && session->availableFeatures() && session->availableFeatures()->sendactiontof1();
}

// Keeps the command disabled for a key that yields no selected ids, so that a selection without
// assets is not sent.
bool holdsSelectedAssetIds(const CallerParameters &caller)
{
    return !meta::getSelectedIds(caller.recordKey.objectKey()).empty();
}

// Both conditions are needed: the development switch alone does not reveal the command outside a
// developer environment.
bool developerSessionWithFeaturesInDevelopment(const CallerParameters &)
{
    const api::SessionModel &model = api::sessionStore().model();
    return model.enableFeaturesInDevelopment() && model.isDeveloperEnvironment();
}

} // namespace

RecordCommandPtr newSendActionToF1Command()
{
    using miravolt_api::SendActionToF1Command;
    return makeRecordCommand(RecordCommandSpec<SendActionToF1Command, Empty>{
        .caption = "Send Action To F1",
        .objectTypes = {miravolt_api::ObjectType_Action},
        .id = "send_action_to_f1",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> SendActionToF1Command {
            SendActionToF1Command command;
            command.set_actionid(key.objectKey().int32value());
            return command;
        },
        .sendCommand = [](FormState, SendActionToF1Command command) {
            // Posted before the call is made, so the user sees the notice while the request is
            // still under way.
            api::sendInfoNotification({QStringLiteral("Sending action to F1")});
            // The message is copied into the request lambda because the parameter ends when this
            // function returns, and the returned task can still be running then.
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.financeOne().sendActionToF1(command); },
                std::chrono::seconds(60));
        },
        .commandAvailable = f1Announced,
    });
}

RecordCommandPtr newWriteToUserInterfaceCommand()
{
    using miravolt_api::UserInterfaceIds;
    return makeRecordCommand(RecordCommandSpec<UserInterfaceIds, Empty>{
        .caption = "Write to User Interface",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "write_user_assets",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> UserInterfaceIds {
            UserInterfaceIds ids;
            const miravolt_api::ObjectKey &object = key.objectKey();
            // Id 0 together with a multiple selection means the key stands for a set. With assets
            // 4 and 9 selected the message holds 4 and 9; a plain key with id 7 gives just 7.
            // Testing both parts keeps a key with a real id on the single path.
            if (object.int32value() == 0 && meta::hasMultipleSelection(object)) {
                for (const std::int64_t id : meta::getSelectedIds(object))
                    ids.add_items(std::int32_t(id));
            } else {
                ids.add_items(object.int32value());
            }
            return ids;
        },
        .sendCommand = [](FormState, UserInterfaceIds ids) {
            return api::currentApiClient().call(
                [ids](const api::Api &api) { return api.extensionService().writeToUserInterface(ids); });
        },
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xE939, .fontFamily = "MaterialIcons"},
                                     .color = meta::Color::fromArgb(0xFF9E9E9E),
                                     .size = 15}},
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandEnabled = holdsSelectedAssetIds,
    });
}

// The empty message exists only to satisfy the command specification. No send function is set, so
// the prepare step must not call the one it is handed.
RecordCommandPtr newToggleNetworkConnectivity()
{
    return makeRecordCommand(RecordCommandSpec<Empty, Empty>{
        .caption = "Toggle network connectivity",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "toggle_network_connectivity",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> Empty { return Empty{}; },
        .prepareCommand = [](QObject *, FormState, SendFunction) -> QCoro::Task<void> {
            api::NetworkStatus &status = api::networkStatus();
            // Writes the inverse of the state just read, so running the command twice restores the
            // connection setting.
            status.setNetworkSwitchedOff(!status.networkSwitchedOff());
            co_return;
        },
        .commandAvailable = developerSessionWithFeaturesInDevelopment,
    });
}

} // namespace commands
