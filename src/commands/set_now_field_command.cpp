/*
 * Offers "Now" on writable date and date-time fields and writes the current local time. The
 * field's path decides how: "YearCreated" and "Expiry" go through the valuation rules with their
 * dialogs, other fields are written directly.
 */
#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"
#include "commands/field_menu_support.h"

#include "meta/records/field_state.h"
#include "meta/records/valuation_rules.h"
#include "meta/runtime/clock.h"

namespace commands {

namespace {

using namespace field_menu;

bool isTimestampField(const meta::FieldState &state)
{
    const miravolt_api::ValueType type = state.field().valueType();
    return !state.readOnly() && (type == miravolt_api::ValueType_Date || type == miravolt_api::ValueType_DateTime);
}

QCoro::Task<void> setNow(QObject *context, meta::FieldState &state)
{
    // Read before a dialog can open, so the value is the moment the command ran, not the moment of
    // the user's answer.
    const QDateTime now = meta::clock().now().toLocalTime();
    // "YearCreated" may be a part of the path, while "Expiry" below must be the whole of it.
    if (pathContains(state, "YearCreated")) {
        const auto dialogs = FieldCommandDependencies::current().valuationDialogs(context);
        co_await meta::valuation::onChangedDateInput(state, *dialogs, now);
    } else if (pathOf(state) == "Expiry") {
        const auto dialogs = FieldCommandDependencies::current().valuationDialogs(context);
        co_await meta::valuation::changeExpiry(state, *dialogs, now);
    } else {
        updateFieldWith(state, now);
    }
}

} // namespace

FieldCommand newSetNowTimestampFieldCommand()
{
    return field_menu::menuCommand("set_timestamp", "Now", { wildcardAttribute() }, isTimestampField,
        [](QObject *context, meta::FieldState &state) { static_cast<void>(setNow(context, state)); });
}

} // namespace commands
