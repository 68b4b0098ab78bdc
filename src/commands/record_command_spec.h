#pragma once

// The typed form of a record command's fields: a factory names the command message `Command`
// and the result message `Result` and writes its functions on them; makeRecordCommand erases
// the types into a RecordCommand.
//
//     return makeRecordCommand<CreateAssetCommand, google::protobuf::Int32Value>({
//         .caption = "New Asset",
//         .objectTypes = {ObjectType_Asset},
//         .id = "new_asset",
//         .createCommand = [](meta::RecordKey key, CallerParameters caller) -> QCoro::Task<CreateAssetCommand> {…},
//         .sendCommand = [](FormState form, CreateAssetCommand command) -> QCoro::Task<meta::Result<Int32Value>> {…},
//     });

#include "commands/record_command.h"

#include <google/protobuf/message.h>

#include <memory>
#include <stdexcept>
#include <type_traits>

namespace commands {

template <typename Command, typename Result>
struct RecordCommandSpec {
    std::string caption;
    std::vector<miravolt_api::ObjectType> objectTypes;
    std::string id;
    // Default: initEntityKey.
    InitKey initKey;
    std::function<QCoro::Task<Command>(meta::RecordKey key, CallerParameters parameters)> createCommand;
    PrepareCommand prepareCommand;
    // Default: a success without a value.
    std::function<QCoro::Task<meta::Result<Result>>(FormState form, Command command)> sendCommand;
    record::RecordCommandIcon icon;
    RecordTabTest isCommandAvailableOnRecordTab;
    CallerTest commandSupportsMultipleSelection;
    CallerTest commandAvailable;
    CallerTest commandEnabled;
    CallerTest commandHidden;
    DynamicCaption dynamicCaption;
};

// The form's command as a `Command`: the form of a run, or one decoded for the command.
// Throws std::invalid_argument for a command of another type.
template <typename Command>
const Command &commandOf(const FormState &form)
{
    const auto *typed = dynamic_cast<const Command *>(form.command().get());
    if (!typed)
        throw std::invalid_argument("the form of " + form.recordKey().toString() + " holds no " +
                                    Command::descriptor()->full_name());
    return *typed;
}

namespace detail {

template <typename Command>
QCoro::Task<meta::MessagePtr> createErased(
    std::function<QCoro::Task<Command>(meta::RecordKey, CallerParameters)> create, meta::RecordKey key,
    CallerParameters parameters)
{
    QCoro::Task<Command> creating = create(std::move(key), std::move(parameters));
    Command command = co_await std::move(creating);
    co_return std::make_shared<const Command>(std::move(command));
}

template <typename Command, typename Result>
QCoro::Task<SendResult> sendErased(std::function<QCoro::Task<meta::Result<Result>>(FormState, Command)> send,
                                   FormState form)
{
    Command command = commandOf<Command>(form);
    QCoro::Task<meta::Result<Result>> sending = send(std::move(form), std::move(command));
    const meta::Result<Result> result = co_await std::move(sending);
    if (result.isFailure())
        co_return SendResult(result.error());
    if (!result.value())
        co_return SendResult::empty();
    co_return SendResult::success(std::make_shared<const Result>(*result.value()));
}

} // namespace detail

template <typename Command, typename Result>
RecordCommandPtr makeRecordCommand(RecordCommandSpec<Command, Result> spec)
{
    static_assert(std::is_base_of_v<google::protobuf::Message, Command>);
    static_assert(std::is_base_of_v<google::protobuf::Message, Result>);
    RecordCommandFields fields;
    fields.caption = std::move(spec.caption);
    fields.resultPrototype = std::make_unique<Result>();
    fields.commandPrototype = std::make_unique<Command>();
    fields.objectTypes = std::move(spec.objectTypes);
    fields.id = std::move(spec.id);
    fields.initKey = spec.initKey ? std::move(spec.initKey) : InitKey(initEntityKey);
    if (spec.createCommand)
        fields.createCommand = [create = std::move(spec.createCommand)](meta::RecordKey key, CallerParameters parameters) {
            return detail::createErased<Command>(create, std::move(key), std::move(parameters));
        };
    fields.prepareCommand = std::move(spec.prepareCommand);
    if (spec.sendCommand)
        fields.sendCommand = [send = std::move(spec.sendCommand)](FormState form) {
            return detail::sendErased<Command, Result>(send, std::move(form));
        };
    fields.icon = std::move(spec.icon);
    fields.isCommandAvailableOnRecordTab = std::move(spec.isCommandAvailableOnRecordTab);
    fields.commandSupportsMultipleSelection = std::move(spec.commandSupportsMultipleSelection);
    fields.commandAvailable = std::move(spec.commandAvailable);
    fields.commandEnabled = std::move(spec.commandEnabled);
    fields.commandHidden = std::move(spec.commandHidden);
    fields.dynamicCaption = std::move(spec.dynamicCaption);
    return std::make_shared<const RecordCommand>(std::move(fields));
}

} // namespace commands
