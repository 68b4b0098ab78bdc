/*
 * Turns a factory's function fields into an immutable command and runs it for a caller. The
 * constructor refuses incomplete fields and gives the optional ones defaults, then freezes them in
 * a shared block that copies of the command hold in common. A run goes through runOnCaller, which
 * awaits init for the checks, the key, the message and the prepare step, then posts a failure and
 * refreshes the record and the selection. Exceptions from the steps in init become a failed Result
 * there. The detail functions wrap the ways of building a message in one coroutine type.
 */
#include "commands/record_command.h"
#include "commands/record_command_fields.h"
#include "commands/record_command_spec.h"

#include "commands/command_page.h"
#include "commands/command_store.h"

#include "record/command_state.h"
#include "record/controller_seams.h"
#include "record/offline_data.h"
#include "record/record_command_registry.h"
#include "record/record_controller.h"

#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/errors.h"
#include "meta/results/exception_text.h"
#include "meta/runtime/provider.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/message.h>

#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <stdexcept>

namespace commands {

namespace {

bool servesEveryType(const std::vector<miravolt_api::ObjectType> &types)
{
    return std::ranges::find(types, miravolt_api::ObjectType_None) != types.end();
}

bool servesType(const std::vector<miravolt_api::ObjectType> &types, miravolt_api::ObjectType type)
{
    return std::ranges::find(types, type) != types.end();
}

meta::FailurePtr failureOf(meta::Err err)
{
    return std::make_shared<const meta::Err>(std::move(err));
}

meta::FailurePtr caughtFailure(std::exception_ptr caught)
{
    return failureOf(meta::Err::coerce(std::move(caught)));
}

// Runs a check of the factory, turning an exception into the check's Err.
std::optional<meta::FailurePtr> checked(const std::function<bool()> &test, const std::string &failedText,
                                        const std::string &refusedText)
{
    bool passed = false;
    try {
        passed = test();
    } catch (...) {
        // A test that throws gives unimplemented with the exception's text, one that answers false
        // gives not_found, so a broken test can be told from a refusal; nullopt means the test
        // passed.
        return failureOf(meta::Err(meta::ErrStatusCode::unimplemented,
                                   failedText + meta::exceptionText(std::current_exception()), {},
                                   meta::StackTrace::current()));
    }
    if (!passed)
        return failureOf(meta::Err(meta::ErrStatusCode::not_found, refusedText));
    return std::nullopt;
}

} // namespace

namespace detail {

CreateCommand createdAtOnce(std::function<meta::MessagePtr(const meta::RecordKey &key, const CallerParameters &parameters)> create)
{
    // QCoro tasks start at once and this body never suspends, so create runs within the call,
    // while the closure that holds it is still alive.
    return [create = std::move(create)](meta::RecordKey key, CallerParameters parameters) -> QCoro::Task<meta::MessagePtr> {
        co_return create(key, parameters);
    };
}

meta::MessagePtr sharedMessage(std::unique_ptr<const google::protobuf::Message> message)
{
    return meta::MessagePtr(std::move(message));
}

CreateCommand createdAtOnce(MadeAtOnce made, AnyFunctionPointer create)
{
    return createdAtOnce([made, create](const meta::RecordKey &key, const CallerParameters &parameters) {
        return made(create, key, parameters);
    });
}

namespace {

// The awaiter the coroutine holds by value (GCC keeps a copy of the awaiter, so not the abstract
// class itself).
struct AwaitedCreation {
    // Not owned: the unique_ptr in the createThrough coroutine keeps the object alive over the
    // suspension.
    CreatingMessage *creating;

    bool await_ready() { return creating->await_ready(); }
    void await_suspend(std::coroutine_handle<> awaiting) { creating->await_suspend(awaiting); }
    meta::MessagePtr await_resume() { return creating->await_resume(); }
};

} // namespace

CreateCommand createThrough(StartCreating start)
{
    return [start = std::move(start)](meta::RecordKey key, CallerParameters parameters) -> QCoro::Task<meta::MessagePtr> {
        // start is used only before the first suspension, so the closure may go away while the
        // creation is still running.
        const std::unique_ptr<CreatingMessage> creating = start(std::move(key), std::move(parameters));
        co_return co_await AwaitedCreation{creating.get()};
    };
}

} // namespace detail

bool commandAlwaysMatches(const CallerParameters &)
{
    return true;
}

bool commandNeverMatches(const CallerParameters &)
{
    return false;
}

bool commandNeverMatchesWithGroup(miravolt_api::ObjectType)
{
    return false;
}

QCoro::Task<void> sendImmediatelyPrepareRecordCommand(QObject *, FormState form, SendFunction send)
{
    // The result is dropped: a refused send is not a failure of the prepare step, while an
    // exception from send passes on to the awaiter.
    QCoro::Task<SendResult> sending = send(std::move(form));
    co_await std::move(sending);
}

QCoro::Task<SendResult> noopSendRecordCommand(FormState)
{
    co_return SendResult::empty();
}

meta::RecordKey initKey(const CallerParameters &parameters, const std::string &id,
                        std::optional<miravolt_api::ObjectType> subType)
{
    const meta::RecordKey &caller = parameters.recordKey;
    std::optional<miravolt_api::ObjectKey> second = caller.objectKey2();
    // A second key of the caller wins even when its type is not subType; with neither, the command
    // key has no second key.
    if (!second && subType)
        second = meta::objectKeyFor(*subType);
    return meta::RecordKey(meta::RecordType::Command, caller.objectKey(), std::move(second), caller.parentObjectKey(), id);
}

meta::RecordKey initEntityKey(const std::string &id, const CallerParameters &parameters)
{
    return initKey(parameters, id);
}

InitKey initSubEntityKey(miravolt_api::ObjectType subType)
{
    // objectKeyFor is reached on each call of the closure, not when the closure is made, so a
    // command built once still gets a new key for each run whose caller brings none.
    return [subType](const std::string &id, const CallerParameters &parameters) {
        return initKey(parameters, id, subType);
    };
}

RecordCommand::RecordCommand(RecordCommandFields fields)
{
    // The id is tested first because the messages below quote it.
    if (fields.id.empty())
        throw std::invalid_argument("a record command needs an id");
    const std::string of = " of the record command " + fields.id;
    if (fields.caption.empty())
        throw std::invalid_argument("no caption" + of);
    if (!fields.resultPrototype || !fields.commandPrototype)
        throw std::invalid_argument("no message prototypes" + of);
    if (fields.objectTypes.empty())
        throw std::invalid_argument("no object types" + of);
    if (!fields.initKey || !fields.createCommand)
        throw std::invalid_argument("no initKey or createCommand" + of);
    // From here on the optional functions get defaults, so the methods can call them without a
    // test, as an empty std::function would throw bad_function_call. dynamicCaption is the one
    // that may stay empty, and its method checks for that.
    if (!fields.prepareCommand)
        fields.prepareCommand = sendImmediatelyPrepareRecordCommand;
    if (!fields.sendCommand)
        fields.sendCommand = noopSendRecordCommand;
    if (!fields.isCommandAvailableOnRecordTab)
        fields.isCommandAvailableOnRecordTab = commandNeverMatchesWithGroup;
    if (!fields.commandSupportsMultipleSelection)
        fields.commandSupportsMultipleSelection = commandNeverMatches;
    if (!fields.commandAvailable)
        fields.commandAvailable = commandAlwaysMatches;
    if (!fields.commandEnabled)
        fields.commandEnabled = commandAlwaysMatches;
    if (!fields.commandHidden)
        fields.commandHidden = commandNeverMatches;
    // The const block is not changed after this, so copies of the command share it cheaply and
    // each copy keeps the functions alive; false marks a real command.
    m_d = std::make_shared<const Fields>(Fields{std::move(fields), false});
}

std::shared_ptr<const RecordCommand> RecordCommand::placeholder(std::string id, std::string caption)
{
    RecordCommandFields fields;
    // Set before the id is moved away: without a caption the id is copied, so a placeholder made
    // from the id "a" alone has the caption "a" too.
    fields.caption = caption.empty() ? id : std::move(caption);
    fields.id = std::move(id);
    fields.resultPrototype = std::make_unique<google::protobuf::Empty>();
    fields.commandPrototype = std::make_unique<google::protobuf::Empty>();
    fields.initKey = initEntityKey;
    fields.createCommand = [](meta::RecordKey, CallerParameters) -> QCoro::Task<meta::MessagePtr> {
        co_return std::make_shared<const google::protobuf::Empty>();
    };
    fields.prepareCommand = sendImmediatelyPrepareRecordCommand;
    fields.sendCommand = noopSendRecordCommand;
    fields.isCommandAvailableOnRecordTab = commandNeverMatchesWithGroup;
    fields.commandSupportsMultipleSelection = commandNeverMatches;
    fields.commandAvailable = commandNeverMatches;
    fields.commandEnabled = commandNeverMatches;
    fields.commandHidden = commandAlwaysMatches;
    // No object types: the type rule refuses every caller.
    std::shared_ptr<RecordCommand> command(new RecordCommand());
    // The private default constructor is used because the checks of the public one would throw on
    // the empty type list.
    command->m_d = std::make_shared<const Fields>(Fields{std::move(fields), true});
    return command;
}

bool RecordCommand::isPlaceholder() const
{
    return m_d->placeholder;
}

const std::string &RecordCommand::id() const
{
    return m_d->f.id;
}

std::string RecordCommand::caption() const
{
    return m_d->f.caption;
}

const std::vector<miravolt_api::ObjectType> &RecordCommand::objectTypes() const
{
    return m_d->f.objectTypes;
}

const google::protobuf::Message &RecordCommand::commandPrototype() const
{
    return *m_d->f.commandPrototype;
}

const google::protobuf::Message &RecordCommand::resultPrototype() const
{
    return *m_d->f.resultPrototype;
}

std::optional<std::string> RecordCommand::dynamicCaption(const CallerParameters &parameters) const
{
    return m_d->f.dynamicCaption ? m_d->f.dynamicCaption(parameters) : std::nullopt;
}

record::RecordCommandIcon RecordCommand::icon() const
{
    return m_d->f.icon;
}

bool RecordCommand::commandHidden(const CallerParameters &parameters) const
{
    return m_d->f.commandHidden(parameters);
}

bool RecordCommand::commandSupportsMultipleSelection(const CallerParameters &parameters) const
{
    return m_d->f.commandSupportsMultipleSelection(parameters);
}

bool RecordCommand::isCommandAvailableOnRecordTab(miravolt_api::ObjectType type) const
{
    return m_d->f.isCommandAvailableOnRecordTab(type);
}

bool RecordCommand::availableOption(const CallerParameters &parameters) const
{
    return m_d->f.commandAvailable(parameters);
}

bool RecordCommand::enabledOption(const CallerParameters &parameters) const
{
    return m_d->f.commandEnabled(parameters);
}

bool RecordCommand::commandAvailable(const CallerParameters &parameters) const
{
    if (servesEveryType(objectTypes()))
        return true;
    // With Asset as the only type, a log book caller is turned down by the first operand and the
    // factory's test is not called.
    return servesType(objectTypes(), parameters.recordKey.objectKey().objecttype()) && availableOption(parameters);
}

bool RecordCommand::commandEnabled(const CallerParameters &parameters) const
{
    return commandAvailable(parameters) && enabledOption(parameters);
}

QCoro::Task<void> RecordCommand::prepareCommand(QObject *context, FormState form, SendFunction send) const
{
    return m_d->f.prepareCommand(context, std::move(form), std::move(send));
}

bool RecordCommand::onlyOpensItsPage() const
{
    return opensOnlyItsPage(m_d->f.prepareCommand);
}

std::string RecordCommand::getCaption(const CallerParameters &parameters) const
{
    // Only nullopt falls back to the fixed caption; an empty dynamic caption is returned as it is.
    if (std::optional<std::string> dynamic = dynamicCaption(parameters))
        return *dynamic;
    return caption();
}

std::string RecordCommand::toString() const
{
    std::string types;
    // For the caption C and the types A and B this gives C(for: [A, B]).
    for (const miravolt_api::ObjectType type : objectTypes())
        types += (types.empty() ? "" : ", ") + miravolt_api::ObjectType_Name(type);
    return caption() + "(for: [" + types + "])";
}

QCoro::Task<meta::Result<>> RecordCommand::init(CallerParameters parameters,
                                                 std::function<QCoro::Task<void>(FormState form)> prepare) const
{
    // The copy in the frame keeps the shared fields alive while the coroutine is suspended, when
    // the command this was called on may be gone; the code below goes through self and not this
    // for that reason.
    const RecordCommand self = *this;
    meta::consolePrint("run " + parameters.recordKey.toString() + " \"" + self.caption() + "\"");
    const std::function<bool()> available = [&self, &parameters] { return self.commandAvailable(parameters); };
    if (auto refused = checked(available, "commandAvailable failed, err: ", self.caption() + " is not available"))
        co_return meta::Result<>(*refused);
    const std::function<bool()> enabled = [&self, &parameters] {
        // Availability is asked a second time, so a caller that has become unavailable since the
        // first check is reported as disabled.
        return self.commandAvailable(parameters) && self.enabledOption(parameters);
    };
    if (auto refused = checked(enabled, "commandEnabled failed, err: ", self.caption() + " is disabled"))
        co_return meta::Result<>(*refused);
    std::exception_ptr failed;
    // One try covers the key, the message and the prepare step, so a throw in any of them, also
    // after a suspension, ends in the same failed Result.
    try {
        const meta::RecordKey key = self.m_d->f.initKey(self.id(), parameters);
        QCoro::Task<meta::MessagePtr> creating = self.m_d->f.createCommand(key, parameters);
        const meta::MessagePtr command = co_await std::move(creating);
        if (!command)
            throw std::logic_error("createCommand of " + self.id() + " gave no command");
        QCoro::Task<void> preparing = prepare(FormState(key, command));
        co_await std::move(preparing);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed)
        co_return meta::Result<>(caughtFailure(failed));
    co_return meta::Result<>::empty();
}

namespace {

// Takes its arguments by value and is no member, so it does not depend on the caller's objects
// during the awaits: the command copy shares its fields, and the QPointers read null once the
// context or the controller is destroyed.
QCoro::Task<void> runOnCaller(RecordCommand command, QPointer<QObject> context, CallerParameters parameters,
                              QPointer<record::RecordController> controller)
{
    // Whether the prepare step sent the command, for the refresh below.
    const auto sent = std::make_shared<bool>(false);
    // Wraps the recording send to set the flag before sending, so a send that fails counts as sent
    // too. The flag is shared because the prepare step may keep the function beyond this run.
    const SendFunction send = [recording = command.recordingSend(), sent](FormState form) {
        *sent = true;
        return recording(std::move(form));
    };
    const std::function<QCoro::Task<void>(FormState)> prepareWithSend = [command, context, send](FormState form) {
        return command.prepareCommand(context.data(), std::move(form), send);
    };
    const bool givenController = controller != nullptr;
    // Held and later compared by pointer: a state replaced during the run counts as changed even
    // when its contents are equal.
    const std::shared_ptr<const record::ObjectRecordState> startState = parameters.getState();
    QCoro::Task<meta::Result<>> running = command.init(parameters, prepareWithSend);
    const meta::Result<> outcome = co_await std::move(running);
    // A command that could not start (refused by its own checks, or failing while it
    // prepares) answers the user's tap: it is shown.
    if (outcome.isFailure())
        postCommandFailure(parameters.recordKey, outcome.error());
    const std::shared_ptr<const record::ObjectRecordState> endState = parameters.getState();
    // A run that only opened its page changed nothing yet: the page's send is what changes the
    // record, so loading it again now only costs the user a turn.
    const bool onlyOpenedItsPage =
        !outcome.isFailure() && command.onlyOpensItsPage() && !*sent && endState == startState;
    // A failed run refreshes too, as onlyOpenedItsPage is then false; without an active state or a
    // living controller no refresh is made.
    if (givenController && controller && endState && !onlyOpenedItsPage)
        controller->refresh();
    if (!context)
        co_return;
    auto *selection = meta::find<record::SelectionSource>(context.data());
    // After a failed run the selection and its list are left as they were.
    if (!selection || selection->selectedObjectKeys().empty() || outcome.isFailure())
        co_return;
    // A caller of type CyclicAction keeps its selection; the list is refreshed either way.
    if (parameters.recordKey.objectKey().objecttype() != miravolt_api::ObjectType_CyclicAction)
        selection->clearSelection();
    selection->refreshList();
}

} // namespace

QCoro::Task<void> RecordCommand::run(QObject *context, CallerParameters parameters,
                                     record::RecordController *controller) const
{
    // The raw pointers become QPointers in this call, before anything can suspend.
    return runOnCaller(*this, context, std::move(parameters), controller);
}

} // namespace commands
