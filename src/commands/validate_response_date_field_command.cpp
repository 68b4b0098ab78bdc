// The completion form's response date may not fall after its completion date: a changed date
// that would make it so is refused with a message and taken back.
#include "commands/command_dependencies.h"
#include "commands/field_command.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"

#include "meta/metadata/attribute_reference.h"
#include "meta/records/field_state.h"
#include "meta/values/date_format.h"

#include <google/protobuf/timestamp.pb.h>

#include <QLocale>
#include <QPointer>

namespace commands {

namespace validate_response_date_detail {

// Whole paths, compared as text with the field's name. The same two constants decide which fields
// trigger the check and which date is the other one.
constexpr auto responsePath = "Command.CompletionOptions.ResponseDate";
constexpr auto completionPath = "Command.CompletionOptions.CompletionDate";

// A timestamp with neither seconds nor nanos is no date.
std::optional<QDateTime> dateOf(const meta::ValuePtr &value)
{
    if (!value)
        return std::nullopt;
    // Anything but a Timestamp message counts as no date, and so does 1970-01-01 00:00:00 UTC
    // exactly, whose seconds and nanos are both 0.
    const meta::LooseValue payload = value->loosePayload();
    const auto *message = std::get_if<meta::WireMessage>(&payload);
    const auto *stamp = message ? dynamic_cast<const google::protobuf::Timestamp *>(message->get()) : nullptr;
    if (!stamp || (stamp->seconds() == 0 && stamp->nanos() == 0))
        return std::nullopt;
    // Local time, so that the day named in the message is the user's own.
    return meta::timestampToDateTime(*stamp).toLocalTime();
}

// The other date: its pending change, else the first form item of its name.
meta::ValuePtr otherDate(const meta::FieldState &state, const std::string &path)
{
    if (state.record().hasChange(path))
        return state.record().currentValue(path);
    if (const auto items = state.formItems())
        for (const meta::FormFieldData &item : *items)
            if (item.name == path)
                return item.value;
    // dateOf turns this null into no date, and validate then has nothing to compare.
    return nullptr;
}

QString longDate(const QDateTime &date)
{
    // English month names whatever the device's language, to match the English sentence around
    // them: 2024-03-05 gives "March 5, 2024".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date.date(), QStringLiteral("MMMM d, yyyy"));
}

// Runs for either of the two dates and takes the edited one as `own`; the check needs both to be
// present. The coroutine holds `state` as a shared pointer, so it stays alive while the dialog is
// open.
QCoro::Task<void> validate(QObject *context, std::shared_ptr<meta::FieldState> state)
{
    const QPointer<QObject> guarded = context;
    const std::string &path = state->field().name();
    const std::optional<QDateTime> own = dateOf(state->currentValue());
    if (!own)
        co_return;
    // Whatever is not the response path is taken for the completion date, which holds because the
    // field filter below admits just these two.
    const bool isResponse = path == responsePath;
    const std::optional<QDateTime> other = dateOf(otherDate(*state, isResponse ? completionPath : responsePath));
    if (!other)
        co_return;
    const QDateTime &response = isResponse ? *own : *other;
    const QDateTime &completion = isResponse ? *other : *own;
    // The time of day counts too, and equal values pass. A response on 5 March at 10:00 with
    // completion on 5 March at 12:00 is accepted; the reverse is refused.
    if (response <= completion)
        co_return;
    const std::string message = "The response date " + longDate(response).toStdString() + " must be before the completion date " +
                                longDate(completion).toStdString() + ".";
    // The OK action is empty because the undo follows the awaited dialog and does not depend on an
    // answer.
    QCoro::Task<void> shown = CommandDependencies::current().displayOptions(
        guarded.data(), MessageDialogRequest{.message = message, .actions = {{"OK", [] {}}}});
    co_await std::move(shown);
    // The undo goes to the field that was just edited, not to the other date.
    state->undo();
}

} // namespace validate_response_date_detail

FieldCommand newValidateResponseDateFieldCommand()
{
    using namespace validate_response_date_detail;
    return FieldCommand(intent_to_change::reactionFields(
        "validate_response_date)", "Validate",
        {std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_None, responsePath),
         std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_None, completionPath)},
        [](const meta::FieldState &state) {
            const std::string &path = state.field().name();
            return path == responsePath || path == completionPath;
        },
        validate));
}

} // namespace commands
