/*
 * Holds a field command's callbacks in a shared immutable struct, decides which commands apply to
 * a field, and starts their actions. Copies of a command share that struct, so the selection
 * functions can hand out commands by value. A menu run passes the availability test and then the
 * enablement test before it reaches start, while the entry built for the record controller calls
 * start directly and skips both. Either way a throwing action becomes an error sent for the record
 * key, because start returns nothing to its caller.
 */
#include "commands/field_command.h"

#include "meta/metadata/attribute_reference.h"
#include "meta/metadata/field.h"
#include "meta/records/field_state.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/exception_text.h"

#include <exception>
#include <stdexcept>

namespace commands {

namespace {

void postFailure(const meta::FieldState &state, std::exception_ptr error)
{
    meta::sendRecordError(state.record().recordKey(), std::make_shared<const meta::Err>(meta::Err::coerce(error)));
}

// Nobody awaits a reaction: what escapes it is shown for the record whatever its kind.
QCoro::Task<void> runReaction(FieldCommandFields::ReactFunction react, QObject *context,
                              std::shared_ptr<meta::FieldState> state)
{
    try {
        // react is the coroutine's own copy, so its captures outlast the waits even when the
        // command that started it is gone. state is passed on as a copy, not moved, because the
        // handler below still reads the record key from it.
        QCoro::Task<void> running = react(context, state);
        co_await std::move(running);
    } catch (...) {
        meta::sendRecordErrorAlwaysShown(state->record().recordKey(),
                                         std::make_shared<const meta::Err>(meta::Err::coerce(std::current_exception())));
    }
}

meta::Result<> fieldCommandErr(meta::ErrStatusCode status, std::string message)
{
    return meta::Result<>(meta::Err(status, std::move(message)));
}

} // namespace

AttributePtr wildcardAttribute()
{
    static const AttributePtr wildcard = std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_None, "_._");
    return wildcard;
}

FieldCommand::FieldCommand(FieldCommandFields fields)
{
    // The id is checked first because the two later messages quote it.
    if (fields.id.empty())
        throw std::invalid_argument("a field command needs an id");
    if (!fields.commandAvailable)
        throw std::invalid_argument("the field command " + fields.id + " has no availability test");
    if (fields.applicableAttributes.empty())
        throw std::invalid_argument("the field command " + fields.id + " applies to no attribute");
    m_d = std::make_shared<const FieldCommandFields>(std::move(fields));
}

// Goes through the private default constructor, since the public one would throw for the empty
// attribute list.
FieldCommand FieldCommand::placeholder(std::string id, std::string caption)
{
    FieldCommandFields fields;
    // The caption has to be settled before the id is moved away: with id "x" and no caption, this
    // line copies "x" while id still holds it.
    fields.caption = caption.empty() ? id : std::move(caption);
    fields.id = std::move(id);
    fields.commandAvailable = [](const meta::FieldState &) { return false; };
    FieldCommand command;
    command.m_d = std::make_shared<const FieldCommandFields>(std::move(fields));
    command.m_placeholder = true;
    return command;
}

const std::string &FieldCommand::id() const
{
    return m_d->id;
}

const std::string &FieldCommand::caption() const
{
    return m_d->caption;
}

const FieldCommandFields &FieldCommand::fields() const
{
    return *m_d;
}

// Compares attributes by value, not by pointer, and skips null entries: a list of null and the
// wildcard passes over the first and matches on the second.
bool FieldCommand::appliesTo(const meta::Field &field) const
{
    const meta::MiravoltAttribute &attribute = *field.attribute();
    const meta::MiravoltAttribute &wildcard = *wildcardAttribute();
    for (const AttributePtr &own : m_d->applicableAttributes) {
        if (!own)
            continue;
        if (*own == wildcard || *own == attribute)
            return true;
    }
    return false;
}

// The binding is tested first, so the factory's test is not called for a field the command does
// not apply to.
bool FieldCommand::commandAvailable(const meta::FieldState &state) const
{
    return appliesTo(state.field()) && m_d->commandAvailable(state);
}

bool FieldCommand::commandEnabled(const meta::FieldState &state) const
{
    return commandAvailable(state) && (!m_d->commandEnabled || m_d->commandEnabled(state));
}

// run builds its messages from the fixed caption, so a refusal can name the command differently
// from the text returned here.
std::string FieldCommand::getCaption(const meta::FieldState &state) const
{
    return m_d->dynamicCaption ? m_d->dynamicCaption(state) : m_d->caption;
}

std::string FieldCommand::toString() const
{
    std::string attributes;
    for (const AttributePtr &attribute : m_d->applicableAttributes)
        attributes += (attributes.empty() ? "" : ",") + (attribute ? attribute->toString() : std::string("null"));
    return "FieldCommand(" + m_d->id + ", applicableAttributes: " + attributes + ")";
}

meta::Result<> FieldCommand::run(QObject *context, meta::FieldState &state) const
{
    // The two tests are guarded separately so that the message tells which one threw.
    // commandEnabled repeats the availability test, so that test runs twice before an action
    // starts, and an exception on its second pass is reported as a commandEnabled failure.
    try {
        if (!commandAvailable(state))
            return fieldCommandErr(meta::ErrStatusCode::not_found, m_d->caption + " is not available");
    } catch (...) {
        return fieldCommandErr(meta::ErrStatusCode::unimplemented,
                               "commandAvailable failed, err: " + meta::exceptionText(std::current_exception()));
    }
    try {
        if (!commandEnabled(state))
            return fieldCommandErr(meta::ErrStatusCode::not_found, m_d->caption + " is disabled");
    } catch (...) {
        return fieldCommandErr(meta::ErrStatusCode::unimplemented,
                               "commandEnabled failed, err: " + meta::exceptionText(std::current_exception()));
    }
    // Aliasing an empty shared_ptr gives a pointer that is not null but owns nothing, so its
    // release never deletes the caller's state.
    start(context, std::shared_ptr<meta::FieldState>(std::shared_ptr<void>(), &state));
    // Success says only that the action was handed to start; an action that threw there has
    // already been posted.
    return meta::Result<>::empty();
}

void FieldCommand::start(QObject *context, std::shared_ptr<meta::FieldState> state) const
{
    // react wins when run is set too. A QCoro task starts at once and goes on after its task
    // object is dropped, so discarding it here does not stop the reaction.
    if (m_d->react) {
        static_cast<void>(runReaction(m_d->react, context, std::move(state)));
        return;
    }
    if (!m_d->run)
        return;
    try {
        m_d->run(context, *state);
    } catch (...) {
        postFailure(*state, std::current_exception());
    }
}

std::vector<FieldCommand> selectFieldCommand(const FieldCommandRegistry &registry, const meta::FieldState &state)
{
    std::vector<FieldCommand> applying;
    for (const FieldCommand &command : registry)
        if (command.appliesTo(state.field()))
            applying.push_back(command);
    return applying;
}

// Availability plays no part in the choice: the first match in registry order is returned even if
// its test would refuse and a later one's would not.
std::optional<FieldCommand> selectIntentToChangeFieldCommand(const FieldCommandRegistry &registry,
                                                             const meta::FieldState &state)
{
    for (const FieldCommand &command : registry)
        if (command.hasIntentToChange() && command.appliesTo(state.field()))
            return command;
    return std::nullopt;
}

std::optional<FieldCommand> selectOnCaptureFieldCommand(const FieldCommandRegistry &registry, const meta::FieldState &state)
{
    for (const FieldCommand &command : registry)
        if (command.hasOnCapture() && command.appliesTo(state.field()))
            return command;
    return std::nullopt;
}

// state is held by reference across the wait, so the caller must keep it until the answer arrives.
QCoro::Task<bool> shouldStartEditingRecordField(FieldCommandRegistry registry, QObject *context, meta::FieldState &state)
{
    if (state.readOnly())
        co_return false;
    const std::optional<FieldCommand> intent = selectIntentToChangeFieldCommand(registry, state);
    if (!intent)
        co_return true;
    if (!intent->commandAvailable(state))
        co_return false;
    // Called directly because commandEnabled would run the availability test a second time.
    const auto &enabled = intent->fields().commandEnabled;
    if (enabled && !enabled(state))
        co_return false;
    QCoro::Task<bool> asking = intent->fields().intentToChange(context, state);
    co_return co_await std::move(asking);
}

record::FieldCommandEntry fieldCommandEntry(const FieldCommand &command)
{
    record::FieldCommandEntry entry;
    entry.id = command.id();
    for (const AttributePtr &attribute : command.fields().applicableAttributes)
        if (attribute)
            entry.attributes.push_back({attribute->objectType(), attribute->path()});
    entry.hasIntentToChange = command.hasIntentToChange();
    // The lambda holds its own copy of the command, so the entry stays usable without the registry
    // it came from. A command with neither run nor react leaves entry.run empty.
    if (command.hasRun())
        entry.run = [command](record::UiContext *context, std::shared_ptr<meta::FieldState> state) {
            command.start(context, std::move(state));
        };
    if (command.hasOnCapture())
        entry.capture = [command](const meta::ValuePtr &value) { command.fields().onCapture(value); };
    return entry;
}

} // namespace commands
