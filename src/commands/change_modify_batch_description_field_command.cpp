// The description of a batch depreciation follows its filter object and valuation date:
// "Batch Depreciation - <object name>(<dd-MM-yyyy>)", unless the description already names both.
#include "commands/field_command.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"

#include "meta/metadata/attribute_reference.h"
#include "meta/records/change.h"
#include "meta/records/change_map.h"
#include "meta/records/field_state.h"
#include "meta/runtime/async.h"
#include "meta/values/date_format.h"
#include "meta/values/string_value.h"
#include "record/header_service.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/timestamp.pb.h>

#include <QCoreApplication>
#include <QPointer>

namespace commands {

namespace change_batch_description_detail {

// Copies the typed message out of a value; a missing value, a payload that is no message and a
// message of another type all give none.
template <typename Message>
std::optional<Message> messageOf(const meta::ValuePtr &value)
{
    if (!value)
        return std::nullopt;
    const meta::LooseValue payload = value->loosePayload();
    if (const auto *message = std::get_if<meta::WireMessage>(&payload))
        if (const auto *typed = dynamic_cast<const Message *>(message->get()))
            return *typed;
    return std::nullopt;
}

std::string textOf(const meta::ValuePtr &value)
{
    if (!value)
        return {};
    const meta::LooseValue payload = value->loosePayload();
    const auto *text = std::get_if<std::string>(&payload);
    return text ? *text : std::string();
}

QCoro::Task<void> describe(QObject *context, std::shared_ptr<meta::FieldState> state)
{
    const QPointer<QObject> guarded = context;
    // Both inputs are read afresh from the record, so it does not matter which of the two fields
    // changed. Until both are present and the key is above 0, the description is left alone.
    const auto filter = messageOf<miravolt_api::ObjectKey>(state->record().currentValue("FilterObjectKey"));
    const auto date = messageOf<google::protobuf::Timestamp>(state->record().currentValue("ValuationDate"));
    if (!filter || filter->int32value() <= 0 || !date)
        co_return;
    const std::optional<miravolt_api::ObjectHeader> header =
        co_await record::fetchHeader(filter->objecttype(), filter->int32value());
    if (!header)
        co_return;
    // The day is the user's local one: 23:30 UTC falls on the next day at UTC+2.
    const QString dateText = meta::timestampToDateTime(*date).toLocalTime().toString("dd-MM-yyyy");
    const QString current = QString::fromStdString(textOf(state->record().currentValue("BatchDescription"))).toLower();
    const QString name = QString::fromStdString(header->objectname());
    // Letter case is ignored, so "PUMP A, 05-03-2020" is kept for the object "Pump A" on that day.
    // With only one of the two found, the whole text is replaced. An empty object name is
    // contained in any text, so then the date alone decides.
    if (current.contains(dateText.toLower()) && current.contains(name.toLower()))
        co_return;
    const std::string description = "Batch Depreciation - " + header->objectname() + "(" + dateText.toStdString() + ")";
    // The context may have been destroyed during the header fetch; the application object then
    // stands in as receiver. The lambda holds the field state by shared pointer, so it is still
    // alive when the update runs.
    QObject *receiver = guarded ? guarded.data() : QCoreApplication::instance();
    meta::afterFrame(receiver, [state, description] {
        state->performUpdates(meta::ChangeMap{
            {std::string("BatchDescription"), meta::makeUpdate(std::make_shared<const meta::StringValue>(description))}});
    });
}

} // namespace change_batch_description_detail

FieldCommand newChangeBatchDepreciationCommand()
{
    // Both fields share one reaction, because the description is made from the two together; a
    // read-only field state fails the condition.
    return FieldCommand(intent_to_change::reactionFields(
        "change_batch_description", "change",
        {std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_BatchDepreciation, "ValuationDate"),
         std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_BatchDepreciation, "FilterObjectKey")},
        [](const meta::FieldState &state) { return !state.readOnly(); }, change_batch_description_detail::describe));
}

} // namespace commands
