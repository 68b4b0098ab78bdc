// The modify rate of an asset: a changed rate gives the replacement cost anew (measurement times
// the sum of the replacement and modify rates) a moment later; a rate set back to its stored
// value takes back the pending replacement cost.
#include "commands/field_command.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"

#include "meta/log/console.h"
#include "meta/records/change.h"
#include "meta/records/change_map.h"
#include "meta/records/field_state.h"
#include "meta/runtime/async.h"
#include "meta/values/api_decimal.h"
#include "meta/values/decimal_value.h"
#include "meta/metadata/attribute_reference.h"

#include <QPointer>

namespace commands {

namespace change_modify_by_rate_detail {

using namespace std::chrono_literals;

// A number value as a double: a decimal through its digits, a floating-point or whole number as
// it is; none when unset.
std::optional<double> numberOf(const meta::ValuePtr &value)
{
    if (!value)
        return std::nullopt;
    const meta::LooseValue payload = value->loosePayload();
    if (const auto *real = std::get_if<double>(&payload))
        return *real;
    if (const auto *whole = std::get_if<std::int64_t>(&payload))
        return double(*whole);
    if (const auto *message = std::get_if<meta::WireMessage>(&payload))
        if (const auto *decimal = dynamic_cast<const miravolt_api::Decimal *>(message->get()))
            return meta::ApiDecimal::toDouble(*decimal);
    return std::nullopt;
}

bool isDecimalField(const meta::FieldState &state)
{
    return std::dynamic_pointer_cast<const meta::DecimalValue>(state.currentValue()) && !state.readOnly();
}

QCoro::Task<void> recalculate(QObject *context, std::shared_ptr<meta::FieldState> state)
{
    const QPointer<QObject> guarded = context;
    const meta::ChangePtr own = state->change();
    if (!own || own->type() == meta::ChangeType::none) {
        if (co_await meta::delay(300ms, guarded.data()))
            state->performUpdates(meta::ChangeMap{{std::string("RepCost"), meta::makeNoChange()}});
        co_return;
    }
    const meta::Record &record = state->record();
    const double modRate = numberOf(state->currentValue()).value_or(0);
    const double repRate = numberOf(record.currentValue("RepRate")).value_or(0);
    const std::optional<double> measurement = numberOf(record.currentValue("Measurement"));
    if (!measurement) {
        meta::consolePrint("change_modify_by_rate: no Measurement, the replacement cost is left as it is");
        co_return;
    }
    const auto cost = meta::ApiDecimal::fromDouble(*measurement * (repRate + modRate));
    if (!co_await meta::delay(100ms, guarded.data()))
        co_return;
    state->performUpdates(meta::ChangeMap{
        {std::string("RepCost"),
         meta::makeUpdate(std::make_shared<const meta::DecimalValue>(
             cost ? std::make_shared<const miravolt_api::Decimal>(*cost) : nullptr))}});
}

} // namespace change_modify_by_rate_detail

FieldCommand newChangeModifyRateByCommand()
{
    // The rate is a decimal field: a test for a hierarchy value would keep it from ever being
    // edited, as the form asks this test before editing starts.
    return FieldCommand(intent_to_change::reactionFields(
        "change_modify_by_rate", "change", {std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_Asset, "ModRate")},
        change_modify_by_rate_detail::isDecimalField, change_modify_by_rate_detail::recalculate));
}

} // namespace commands
