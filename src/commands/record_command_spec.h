#pragma once

// The typed form of a record command's fields: a factory names the command message `Command`
// and the result message `Result` and writes its functions on them; makeRecordCommand erases
// the types into a RecordCommand.
//
//     return makeRecordCommand<CreateAssetCommand, google::protobuf::Int32Value>({
//         .caption = "New Asset",
//         .objectTypes = {ObjectType_Asset},
//         .id = "new_asset",
//         .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &caller) -> CreateAssetCommand {…},
//         .sendCommand = [](FormState form, CreateAssetCommand command) -> QCoro::Task<meta::Result<Int32Value>> {…},
//     });

#include "commands/record_command.h"

#include <google/protobuf/message.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace commands {

namespace detail {

// The typed createCommand and createAtOnce, erased where they are given (below).
template <typename Command>
struct AwaitedCreate;
template <typename Command>
struct CreateAtOnce;

} // namespace detail

template <typename Command, typename Result>
struct RecordCommandSpec {
    std::string caption;
    std::vector<miravolt_api::ObjectType> objectTypes;
    std::string id;
    // Default: initEntityKey.
    InitKey initKey;
    // Either createCommand, a coroutine for a message that needs awaiting, or createAtOnce, a
    // plain function for one made at once, which costs no coroutine of its own (a coroutine's
    // frame, resume and destroy code is generated for every lambda written as one). Both are
    // called inside the run's task, so what they throw is its failure; createCommand is taken
    // where both are given.
    detail::AwaitedCreate<Command> createCommand;
    detail::CreateAtOnce<Command> createAtOnce;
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

// A command message being created, awaited through one coroutine for every command type
// (createThrough): a coroutine's code is generated for every type it is written for, while an
// awaiter of each type is three small functions.
class CreatingMessage {
public:
    virtual ~CreatingMessage() = default;
    virtual bool await_ready() = 0;
    virtual void await_suspend(std::coroutine_handle<> awaiting) = 0;
    // The created message; rethrows what the creating task threw.
    virtual meta::MessagePtr await_resume() = 0;
};

template <typename Command>
class CreatingTypedMessage final : public CreatingMessage {
public:
    explicit CreatingTypedMessage(QCoro::Task<Command> task) : m_task(std::move(task)), m_awaiter(m_task.operator co_await()) {}

    bool await_ready() override { return m_awaiter.await_ready(); }
    void await_suspend(std::coroutine_handle<> awaiting) override { m_awaiter.await_suspend(awaiting); }
    meta::MessagePtr await_resume() override { return std::make_shared<const Command>(m_awaiter.await_resume()); }

private:
    QCoro::Task<Command> m_task;
    decltype(std::declval<const QCoro::Task<Command> &>().operator co_await()) m_awaiter;
};

// The erased createCommand of a typed one: `start` (called inside the task, so that what it
// throws is the task's failure) answers the awaiter of the typed task.
using StartCreating = std::function<std::unique_ptr<CreatingMessage>(meta::RecordKey key, CallerParameters parameters)>;
CreateCommand createThrough(StartCreating start);

// A createCommand for a message made at once (called inside the task): one coroutine for every
// command type, where a typed createCommand costs a coroutine of its own.
CreateCommand createdAtOnce(std::function<meta::MessagePtr(const meta::RecordKey &key, const CallerParameters &parameters)> create);

// A typed createCommand or createAtOnce, erased where it is given: the erasing code is generated
// for each function given, and not for every command type both ways.
template <typename Command>
struct AwaitedCreate {
    AwaitedCreate() = default;
    template <typename Create>
        requires std::is_invocable_r_v<QCoro::Task<Command>, const Create &, meta::RecordKey, CallerParameters>
    AwaitedCreate(Create create)
        : erased(createThrough([create = std::move(create)](meta::RecordKey key, CallerParameters parameters) {
              return std::unique_ptr<CreatingMessage>(
                  std::make_unique<CreatingTypedMessage<Command>>(create(std::move(key), std::move(parameters))));
          }))
    {
    }
    explicit operator bool() const { return static_cast<bool>(erased); }

    CreateCommand erased;
};

template <typename Command>
struct CreateAtOnce {
    CreateAtOnce() = default;
    template <typename Create>
        requires std::is_invocable_r_v<Command, const Create &, const meta::RecordKey &, const CallerParameters &>
    CreateAtOnce(Create create)
        : erased(createdAtOnce([create = std::move(create)](const meta::RecordKey &key, const CallerParameters &parameters) {
              return meta::MessagePtr(std::make_shared<const Command>(create(key, parameters)));
          }))
    {
    }
    explicit operator bool() const { return static_cast<bool>(erased); }

    CreateCommand erased;
};

// The erased send of a typed call that takes the form (the command read from it inside the
// task, so that a form of another type is the task's failure): a failure as it came, a success
// without a value as empty, else the value as the result message. One coroutine for each result
// type, not for each command type.
template <typename Result>
QCoro::Task<SendResult> sendTypedCall(std::function<QCoro::Task<meta::Result<Result>>(FormState form)> call, FormState form)
{
    QCoro::Task<meta::Result<Result>> sending = call(std::move(form));
    const meta::Result<Result> result = co_await std::move(sending);
    if (result.isFailure())
        co_return SendResult(result.error());
    if (!result.value())
        co_return SendResult::empty();
    co_return SendResult::success(std::make_shared<const Result>(*result.value()));
}

template <typename Result>
SendFunction typedCallSend(std::function<QCoro::Task<meta::Result<Result>>(FormState form)> call)
{
    return [call = std::move(call)](FormState form) { return sendTypedCall<Result>(call, std::move(form)); };
}

// The fields of a command of these message types: its caption, object types, id and the two
// prototypes.
template <typename Command, typename Result>
RecordCommandFields typedCommandFields(std::string caption, std::vector<miravolt_api::ObjectType> objectTypes, std::string id)
{
    static_assert(std::is_base_of_v<google::protobuf::Message, Command>);
    static_assert(std::is_base_of_v<google::protobuf::Message, Result>);
    RecordCommandFields fields;
    fields.caption = std::move(caption);
    fields.resultPrototype = std::make_unique<Result>();
    fields.commandPrototype = std::make_unique<Command>();
    fields.objectTypes = std::move(objectTypes);
    fields.id = std::move(id);
    return fields;
}

} // namespace detail

template <typename Command, typename Result>
RecordCommandPtr makeRecordCommand(RecordCommandSpec<Command, Result> spec)
{
    RecordCommandFields fields =
        detail::typedCommandFields<Command, Result>(std::move(spec.caption), std::move(spec.objectTypes), std::move(spec.id));
    fields.initKey = spec.initKey ? std::move(spec.initKey) : InitKey(initEntityKey);
    fields.createCommand = spec.createCommand ? std::move(spec.createCommand.erased) : std::move(spec.createAtOnce.erased);
    fields.prepareCommand = std::move(spec.prepareCommand);
    if (spec.sendCommand)
        fields.sendCommand = detail::typedCallSend<Result>([send = std::move(spec.sendCommand)](FormState form) {
            Command command = commandOf<Command>(form);
            return send(std::move(form), std::move(command));
        });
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
