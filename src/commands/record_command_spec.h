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

// The typed createCommand, createAtOnce and sendCommand, erased where they are given (below).
template <typename Command>
struct AwaitedCreate;
template <typename Command>
struct CreateAtOnce;
template <typename Command, typename Result>
struct TypedSend;

// A function pointer of no particular type: a typed one cast to it and back to its own type
// calls the same function.
using AnyFunctionPointer = void (*)();

// A function field of the spec, a std::function `Function`: a callable without captures (most
// of the factories' lambdas) is kept as its function pointer, so that std::function's wrapper
// (its constructor, manager and invoker) is generated once for each signature, not once for
// every lambda given.
template <typename Function>
struct FunctionField;

template <typename Return, typename... Arguments>
struct FunctionField<std::function<Return(Arguments...)>> {
    using Function = std::function<Return(Arguments...)>;
    using Pointer = Return (*)(Arguments...);

    FunctionField() = default;
    template <typename Given>
        requires(!std::is_same_v<std::remove_cvref_t<Given>, FunctionField> && std::is_constructible_v<Function, Given>)
    FunctionField(Given &&given)
    {
        if constexpr (std::is_convertible_v<Given, Pointer>)
            function = static_cast<Pointer>(given);
        else
            function = Function(std::forward<Given>(given));
    }
    explicit operator bool() const { return static_cast<bool>(function); }

    Function function;
};

} // namespace detail

template <typename Command, typename Result>
struct RecordCommandSpec {
    std::string caption;
    std::vector<miravolt_api::ObjectType> objectTypes;
    std::string id;
    // Default: initEntityKey.
    detail::FunctionField<InitKey> initKey;
    // Either createCommand, a coroutine for a message that needs awaiting, or createAtOnce, a
    // plain function for one made at once, which costs no coroutine of its own (a coroutine's
    // frame, resume and destroy code is generated for every lambda written as one). Both are
    // called inside the run's task, so what they throw is its failure; createCommand is taken
    // where both are given.
    detail::AwaitedCreate<Command> createCommand;
    detail::CreateAtOnce<Command> createAtOnce;
    detail::FunctionField<PrepareCommand> prepareCommand;
    // Default: a success without a value.
    detail::TypedSend<Command, Result> sendCommand;
    record::RecordCommandIcon icon;
    detail::FunctionField<RecordTabTest> isCommandAvailableOnRecordTab;
    detail::FunctionField<CallerTest> commandSupportsMultipleSelection;
    detail::FunctionField<CallerTest> commandAvailable;
    detail::FunctionField<CallerTest> commandEnabled;
    detail::FunctionField<CallerTest> commandHidden;
    detail::FunctionField<DynamicCaption> dynamicCaption;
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

// The message made shared: the control block is generated once for all message types, where
// std::make_shared generates one for every type it makes.
meta::MessagePtr sharedMessage(std::unique_ptr<const google::protobuf::Message> message);

template <typename Message>
meta::MessagePtr sharedMessageOf(Message message)
{
    return sharedMessage(std::make_unique<const Message>(std::move(message)));
}

template <typename Command>
class CreatingTypedMessage final : public CreatingMessage {
public:
    explicit CreatingTypedMessage(QCoro::Task<Command> task) : m_task(std::move(task)), m_awaiter(m_task.operator co_await()) {}

    bool await_ready() override { return m_awaiter.await_ready(); }
    void await_suspend(std::coroutine_handle<> awaiting) override { m_awaiter.await_suspend(awaiting); }
    meta::MessagePtr await_resume() override { return sharedMessageOf<Command>(m_awaiter.await_resume()); }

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
// The same for a function pointer `create` of the command's type, called through `made`, one
// function for each command type (madeAtOnce): no wrapper for each function given.
using MadeAtOnce = meta::MessagePtr (*)(AnyFunctionPointer create, const meta::RecordKey &key, const CallerParameters &parameters);
CreateCommand createdAtOnce(MadeAtOnce made, AnyFunctionPointer create);

template <typename Command>
using CreateAtOncePointer = Command (*)(const meta::RecordKey &key, const CallerParameters &parameters);

template <typename Command>
meta::MessagePtr madeAtOnce(AnyFunctionPointer create, const meta::RecordKey &key, const CallerParameters &parameters)
{
    return sharedMessageOf<Command>(reinterpret_cast<CreateAtOncePointer<Command>>(create)(key, parameters));
}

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
    {
        if constexpr (std::is_convertible_v<Create, CreateAtOncePointer<Command>>)
            erased = createdAtOnce(&madeAtOnce<Command>,
                                   reinterpret_cast<AnyFunctionPointer>(static_cast<CreateAtOncePointer<Command>>(create)));
        else
            erased = createdAtOnce([create = std::move(create)](const meta::RecordKey &key, const CallerParameters &parameters) {
                return sharedMessageOf<Command>(create(key, parameters));
            });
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

// A typed call of the form, `function` called through `typed` (one function for each command
// type): one wrapper for each result type, none for each function.
template <typename Result>
using FormCall = std::function<QCoro::Task<meta::Result<Result>>(FormState form)>;
template <typename Result>
using FormCallThrough = QCoro::Task<meta::Result<Result>> (*)(AnyFunctionPointer function, FormState form);

template <typename Result>
FormCall<Result> formCallThrough(FormCallThrough<Result> typed, AnyFunctionPointer function)
{
    return [typed, function](FormState form) { return typed(function, std::move(form)); };
}

template <typename Command, typename Result>
using SendPointer = QCoro::Task<meta::Result<Result>> (*)(FormState form, Command command);

// The typed send's call of a function pointer `send` of its types, with the command read from
// the form.
template <typename Command, typename Result>
QCoro::Task<meta::Result<Result>> sendWithCommand(AnyFunctionPointer send, FormState form)
{
    Command command = commandOf<Command>(form);
    return reinterpret_cast<SendPointer<Command, Result>>(send)(std::move(form), std::move(command));
}

template <typename Command, typename Result>
using CallPointer = QCoro::Task<meta::Result<Result>> (*)(Command command);

// A call of the form's command through a function pointer `call` of its types.
template <typename Command, typename Result>
QCoro::Task<meta::Result<Result>> callWithCommand(AnyFunctionPointer call, FormState form)
{
    return reinterpret_cast<CallPointer<Command, Result>>(call)(commandOf<Command>(form));
}

// A typed call of the form's command (`Result(Command)`, a member's `call`), erased where it is
// given as a call of the form (a function without captures through callWithCommand).
template <typename Command, typename Result>
struct CommandCall {
    CommandCall() = default;
    template <typename Call>
        requires(!std::is_same_v<std::remove_cvref_t<Call>, CommandCall> &&
                 std::is_constructible_v<std::function<QCoro::Task<meta::Result<Result>>(Command command)>, Call>)
    CommandCall(Call &&call)
    {
        if constexpr (std::is_convertible_v<Call, CallPointer<Command, Result>>) {
            if (const auto pointer = static_cast<CallPointer<Command, Result>>(call))
                erased = formCallThrough<Result>(&callWithCommand<Command, Result>, reinterpret_cast<AnyFunctionPointer>(pointer));
        } else {
            std::function<QCoro::Task<meta::Result<Result>>(Command command)> typed(std::forward<Call>(call));
            if (typed)
                erased = [typed = std::move(typed)](FormState form) { return typed(commandOf<Command>(form)); };
        }
    }
    explicit operator bool() const { return static_cast<bool>(erased); }

    FormCall<Result> erased;
};

// A typed sendCommand, erased where it is given (a function without captures through
// sendWithCommand, no wrapper of its own).
template <typename Command, typename Result>
struct TypedSend {
    TypedSend() = default;
    template <typename Send>
        requires(!std::is_same_v<std::remove_cvref_t<Send>, TypedSend> &&
                 std::is_constructible_v<std::function<QCoro::Task<meta::Result<Result>>(FormState form, Command command)>, Send>)
    TypedSend(Send &&send)
    {
        if constexpr (std::is_convertible_v<Send, SendPointer<Command, Result>>) {
            if (const auto pointer = static_cast<SendPointer<Command, Result>>(send))
                erased = typedCallSend<Result>(
                    formCallThrough<Result>(&sendWithCommand<Command, Result>, reinterpret_cast<AnyFunctionPointer>(pointer)));
        } else {
            std::function<QCoro::Task<meta::Result<Result>>(FormState form, Command command)> typed(std::forward<Send>(send));
            if (typed)
                erased = typedCallSend<Result>([typed = std::move(typed)](FormState form) {
                    Command command = commandOf<Command>(form);
                    return typed(std::move(form), std::move(command));
                });
        }
    }
    explicit operator bool() const { return static_cast<bool>(erased); }

    SendFunction erased;
};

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
    fields.initKey = spec.initKey ? std::move(spec.initKey.function) : InitKey(initEntityKey);
    fields.createCommand = spec.createCommand ? std::move(spec.createCommand.erased) : std::move(spec.createAtOnce.erased);
    fields.prepareCommand = std::move(spec.prepareCommand.function);
    fields.sendCommand = std::move(spec.sendCommand.erased);
    fields.icon = std::move(spec.icon);
    fields.isCommandAvailableOnRecordTab = std::move(spec.isCommandAvailableOnRecordTab.function);
    fields.commandSupportsMultipleSelection = std::move(spec.commandSupportsMultipleSelection.function);
    fields.commandAvailable = std::move(spec.commandAvailable.function);
    fields.commandEnabled = std::move(spec.commandEnabled.function);
    fields.commandHidden = std::move(spec.commandHidden.function);
    fields.dynamicCaption = std::move(spec.dynamicCaption.function);
    return std::make_shared<const RecordCommand>(std::move(fields));
}

} // namespace commands
