#pragma once

// The shape the three standard items of an asset type share (standard action, defect and
// inspection): a command message of the asset type's id and a description, available from
// API 4.0.2 to whoever may edit the knowledge base, sent at once, the new item's page opened.

#include "commands/creation_support.h"
#include "commands/record_command_spec.h"

#include "api/session/version_gates.h"

#include <google/protobuf/wrappers.pb.h>

#include <string>

namespace commands::creation {

template <typename Command>
struct StandardItem {
    std::string id;
    std::string caption;
    std::string icon;
    // The page opened for the new item.
    miravolt_api::ObjectType itemType = miravolt_api::ObjectType_None;
    // The command's description field.
    std::string *(Command::*mutableDescription)();
    const std::string &(Command::*description)() const;
    std::function<QCoro::Task<meta::Result<google::protobuf::Int32Value>>(Command command)> call;
};

inline bool standardItemAvailable(const CallerParameters &)
{
    return !api::olderThanApiVersion("4.0.2") && api::canEditKnowledge();
}

template <typename Command>
RecordCommandPtr standardItemCommand(StandardItem<Command> item)
{
    const std::string description = item.caption;
    return makeRecordCommand(RecordCommandSpec<Command, google::protobuf::Int32Value>{
        .caption = item.caption,
        .objectTypes = {miravolt_api::ObjectType_AssetType},
        .id = item.id,
        .createAtOnce = [item, description](const meta::RecordKey &key, const CallerParameters &) -> Command {
            Command command;
            command.set_typeid_(key.objectKey().int32value());
            *(command.*item.mutableDescription)() = description;
            return command;
        },
        .prepareCommand = sendOnceThenOpen([item](QObject *context, FormState form, std::int32_t id) {
            return showCreated(context, item.itemType, (commandOf<Command>(form).*item.description)(), id);
        }),
        .sendCommand = [call = item.call](FormState, Command command) { return call(std::move(command)); },
        .icon = {.imageAsset = item.icon},
        .commandAvailable = standardItemAvailable,
    });
}

} // namespace commands::creation
