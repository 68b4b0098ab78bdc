/*
 * Offers a Clear entry in a field's menu and empties the field together with those that depend on
 * it. canClearField decides whether the entry is available; clearField then goes through its tests
 * in order, and the first match decides what else is cleared along with the field. For the year
 * created, the function and the expiry a coroutine takes over, because the user may have to be
 * asked first; it is started and not awaited. The outcome is a set of pending changes on the field
 * state.
 */
#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"
#include "commands/field_menu_support.h"

#include "meta/metadata/field.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/valuation_rules.h"
#include "meta/values/hierarchy_value.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <array>

namespace commands {

namespace {

using namespace field_menu;
using miravolt_api::ValueType;

constexpr std::array kValueTypesWhichCanBeCleared {
    miravolt_api::ValueType_Date,
    miravolt_api::ValueType_DateTime,
    miravolt_api::ValueType_ObjectKey,
    miravolt_api::ValueType_Code,
    miravolt_api::ValueType_Number,
    miravolt_api::ValueType_Int32,
    miravolt_api::ValueType_String,
    miravolt_api::ValueType_Hierarchy,
    miravolt_api::ValueType_CodeList,
    miravolt_api::ValueType_Style,
    miravolt_api::ValueType_Decimal,
    miravolt_api::ValueType_Enumeration,
};

// Matched against the path by canClearField, so a field of a clearable type can still be refused
// here.
constexpr std::array kPathsNeverCleared { "MaxUserRecentItemCount", "DefaultMapProjection",
    "MinimumZoomLevelForOffline", "ReportDefinition" };

// Hierarchy fields that cannot be cleared.
bool isUnclearableHierarchyPath(const meta::FieldState &state)
{
    return pathContains(state, "ParentID") || pathContains(state, "AssetID");
}

// Catches fields that refer to a hierarchy through their attribute, whatever their value type; a
// field without an attribute does not count.
bool hasForeignHierarchyType(const meta::FieldState &state)
{
    const auto attribute = state.field().objectAttribute();
    return attribute && attribute->foreignObjectType() == miravolt_api::ObjectType_Hierarchy;
}

void clearAlone(meta::FieldState &state)
{
    state.performUpdate(meta::makeCleared());
}

void clearWith(meta::FieldState &state, const std::vector<const char *> &others)
{
    state.performUpdates(changesOf(state, meta::makeCleared(), others));
}

// Clears the date created and its derived ages; Yes also clears the remaining life and expiry.
QCoro::Task<void> clearYearCreated(QObject *context, meta::FieldState &state)
{
    QPointer<QObject> guard(context);
    const auto dialogs = FieldCommandDependencies::current().valuationDialogs(context);
    const bool alsoExpiry
        = co_await dialogs->confirm("Would you like to update the expiry date based on the standard life as well?");
    // The field is left untouched if the context died while the question was open. A context that
    // was null from the start cannot die, so the clearing goes on.
    if (context && !guard)
        co_return;
    if (alsoExpiry)
        clearWith(state, { "AssetAge", "AssetExpectedLife", "AssetRemainingLife", "Expiry" });
    else
        clearWith(state, { "AssetAge", "AssetExpectedLife" });
}

QCoro::Task<void> clearFunction(QObject *context, meta::FieldState &state)
{
    const auto dialogs = FieldCommandDependencies::current().valuationDialogs(context);
    // Clearing counts as changing to hierarchy key 0, so it runs through the valuation rules for a
    // changed function instead of a plain clear.
    miravolt_api::ObjectKey none;
    none.set_objecttype(miravolt_api::ObjectType_Hierarchy);
    none.set_int32value(0);
    co_await meta::valuation::onChangedFunctionIDInput(state, *dialogs, none);
}

QCoro::Task<void> clearExpiry(QObject *context, meta::FieldState &state)
{
    const auto dialogs = FieldCommandDependencies::current().valuationDialogs(context);
    co_await meta::valuation::changeExpiry(state, *dialogs, std::nullopt);
}

void clearField(QObject *context, meta::FieldState &state)
{
    if (pathContains(state, "EstQuantity") || pathContains(state, "ActualQuantity"))
        return clearWith(state, { "UOM" });
    if (pathContains(state, "ContractorID") && ownerType(state) != miravolt_api::ObjectType_User)
        return clearWith(state, { "SubContractorID" });
    if (hasForeignHierarchyType(state)) {
        // The pending change is an update that still carries a HierarchyValue, with a key of the
        // Hierarchy type, and not the change made by makeCleared.
        auto empty = std::make_shared<miravolt_api::ObjectKey>();
        empty->set_objecttype(miravolt_api::ObjectType_Hierarchy);
        empty->set_stringvalue("");
        return state.performUpdate(meta::makeUpdate(std::make_shared<const meta::HierarchyValue>(std::move(empty))));
    }
    if (pathContains(state, "AttributeID"))
        return clearWith(state, { "AttributeSet" });
    // The cases above hold for every version; the valuation cases below are skipped when
    // olderThan434() is true, and the field is then cleared alone.
    if (olderThan434())
        return clearAlone(state);
    // The task starts at the call and the cast drops its handle, so clearField returns while the
    // question may still be open.
    if (pathContains(state, "YearCreated"))
        return static_cast<void>(clearYearCreated(context, state));
    if (pathContains(state, "FunctionID"))
        return static_cast<void>(clearFunction(context, state));
    if (pathContains(state, "ModRate"))
        return clearWith(state, { "RepCost" });
    if (pathContains(state, "Expiry"))
        return static_cast<void>(clearExpiry(context, state));
    clearAlone(state);
}

} // namespace

bool canClearField(const meta::FieldState &state)
{
    if (state.readOnly())
        return false;
    const meta::ValuePtr value = state.currentValue();
    if (!value || value->isUnset())
        return false;
    const ValueType type = state.field().valueType();
    if (std::find(kValueTypesWhichCanBeCleared.begin(), kValueTypesWhichCanBeCleared.end(), type)
        == kValueTypesWhichCanBeCleared.end())
        return false;
    // An enumeration may be cleared only if its attribute is known to be nullable; without an
    // attribute that cannot be told, so the answer is no.
    if (type == miravolt_api::ValueType_Enumeration) {
        const auto attribute = state.field().objectAttribute();
        if (!attribute || !attribute->metadata().isNullable)
            return false;
    }
    if (type == miravolt_api::ValueType_Hierarchy && isUnclearableHierarchyPath(state))
        return false;
    return std::none_of(kPathsNeverCleared.begin(), kPathsNeverCleared.end(),
        [&state](const char *path) { return pathContains(state, path); });
}

FieldCommand newClearFieldCommand()
{
    return field_menu::menuCommand("clear_field", "Clear", { wildcardAttribute() }, canClearField, clearField);
}

} // namespace commands
