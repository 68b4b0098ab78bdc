/*
 * Offers a calculator in the field menu and writes its result into the field. `canCalculate`
 * limits it to editable numeric fields and one named path, and `calculateInto` waits for the
 * number and stores it in the form the field's value type needs.
 */
#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"
#include "commands/field_menu_support.h"

#include "meta/records/field_state.h"

#include <QObject>
#include <QPointer>

#include <cmath>

namespace commands {

namespace {

using miravolt_api::ValueType;

bool isIntegerValue(ValueType type)
{
    return type == miravolt_api::ValueType_Int32 || type == miravolt_api::ValueType_Code
        || type == miravolt_api::ValueType_CodeList || type == miravolt_api::ValueType_Enumeration;
}

bool canCalculate(const meta::FieldState &state)
{
    if (state.readOnly())
        return false;
    const ValueType type = state.currentValue()->valueType();
    // The path comparison admits that one field whatever its value type.
    return type == miravolt_api::ValueType_Decimal || type == miravolt_api::ValueType_Number
        || field_menu::pathOf(state) == "MaxUserRecentItemCount";
}

QCoro::Task<void> calculateInto(QObject *context, meta::FieldState &state)
{
    QPointer<QObject> guard(context);
    const std::optional<double> result = co_await FieldCommandDependencies::current().calculator(context);
    // No result leaves the field unchanged, as does a context destroyed during the wait. A context
    // that was null from the start does not stop the update.
    if (!result || (context && !guard))
        co_return;
    // Integer fields drop the fraction towards zero: 7.9 becomes 7 and -7.9 becomes -7.
    if (isIntegerValue(state.currentValue()->valueType()))
        field_menu::updateFieldWith(state, static_cast<std::int64_t>(std::trunc(*result)));
    else
        field_menu::updateFieldWith(state, *result);
}

} // namespace

FieldCommand newViewCalculator()
{
    return field_menu::menuCommand("view_calculator", "Calculator", { wildcardAttribute() }, canCalculate,
        [](QObject *context, meta::FieldState &state) { static_cast<void>(calculateInto(context, state)); });
}

} // namespace commands
