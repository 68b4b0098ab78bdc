/*
 * Provides the menu's undo for a single field. canUndo decides whether the entry applies;
 * undoChanges then asks undoRowFor which other fields belong to this one and discards their
 * changes together with its own. Some rows also name an entry of the key-parameter map, which
 * handleKeyParameterUpdate takes out while the other entries stay pending.
 */
#include "commands/field_menu_commands.h"
#include "commands/field_menu_support.h"

#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/valuation_rules.h"
#include "meta/values/hash_map_value.h"

#include <array>
#include <vector>

namespace commands {

namespace {

using namespace field_menu;

constexpr std::array kFieldPathListToHideUndoOption { "AssetInspectionsDueDates", "LogbookReadingsRecordSet",
    "ReportDataResultData" };

// The listed paths are compared whole, unlike the containment tests of undoRowFor. Beyond them, a
// field qualifies if it is writable and has a pending change, so that there is something to
// discard.
bool canUndo(const meta::FieldState &state)
{
    for (const char *path : kFieldPathListToHideUndoOption)
        if (pathOf(state) == path)
            return false;
    return !state.readOnly() && state.change()->type() != meta::ChangeType::none;
}

struct UndoRow {
    std::vector<const char *> others;
    // The key-parameter entry dropped with them; none: the map is left alone.
    const char *keyParameter = nullptr;
};

// The first matching row wins, so the order matters: a path that contains two of these names gets
// the row listed first. A path that matches nothing gets an empty row, and only the field itself
// is undone.
UndoRow undoRowFor(const meta::FieldState &state)
{
    if (pathContains(state, "EstQuantity") || pathContains(state, "ActualQuantity"))
        return { { "UOM" } };
    // On a User the ContractorID test fails and the path falls through to the later rows;
    // CategoryID on a Defect does the same.
    if (pathContains(state, "ContractorID") && ownerType(state) != miravolt_api::ObjectType_User)
        return { { "SubContractorID" } };
    if (pathContains(state, "CategoryID") && ownerType(state) != miravolt_api::ObjectType_Defect)
        return { { "ContractorID", "SubContractorID" } };
    // The quantity, contractor and category rows above apply whatever this test says; the rows
    // below are reached only when it is false.
    if (olderThan434())
        return { {} };
    if (pathContains(state, "YearCreated"))
        return { { "AssetAge", "AssetExpectedLife", "AssetRemainingLife", "Expiry" }, meta::valuation::kExpiryKey };
    if (pathContains(state, "ValuationAsset"))
        return { { "Depreciate", "TransactionDateWriteBack" } };
    if (pathContains(state, "ModResidual"))
        return { { "ResVal" } };
    if (pathContains(state, "Expiry"))
        return { { "AssetExpectedLife", "AssetRemainingLife" }, meta::valuation::kExpiryKey };
    if (pathContains(state, "FunctionID"))
        return { {}, meta::valuation::kFunctionKey };
    if (pathContains(state, "TypeID"))
        return { { "ValuationAsset", "Depreciate", "ValueByChildren" }, "TypeID" };
    if (pathContains(state, "OrganisationUnitID") && openRecordType(state) == miravolt_api::ObjectType_Request)
        return { { "NewAssignRequest", "sendEmail" } };
    if (pathContains(state, "OrganisationUnitID") && openRecordType(state) == miravolt_api::ObjectType_Action)
        return { { "NewAssignAction", "sendEmail" } };
    if (pathContains(state, "ModRate"))
        return { { "RepCost" } };
    return { {} };
}

// Discards the field's pending change with those of its related fields, in one update.
void undoChanges(QObject *, meta::FieldState &state)
{
    const UndoRow row = undoRowFor(state);
    meta::ChangeMap changes = changesOf(state, meta::makeNoChange(), row.others);
    if (row.keyParameter)
        changes.set(meta::valuation::kKeyParameterChanges, handleKeyParameterUpdate(row.keyParameter, state));
    state.performUpdates(changes);
}

} // namespace

// Builds the change for the map from its current value. With entries for "TypeID" and one other,
// undoing "TypeID" yields an update that holds just the other. If "TypeID" was the sole entry the
// result is no change, so no empty map is left pending. A missing value, or one that is not a map,
// also gives no change.
meta::ChangePtr handleKeyParameterUpdate(const std::string &name, const meta::FieldState &state)
{
    const meta::ValuePtr value = state.record().currentValue(meta::valuation::kKeyParameterChanges);
    const meta::LooseValue payload = value ? value->loosePayload() : meta::LooseValue();
    const auto *map = std::get_if<meta::HashMapPayload>(&payload);
    if (!map)
        return meta::makeNoChange();
    meta::HashMapPayload remaining = *map;
    // Erasing a name the map lacks does nothing, and the update then carries the same entries as
    // before.
    remaining.erase(name);
    if (remaining.empty())
        return meta::makeNoChange();
    return meta::makeUpdate(std::make_shared<const meta::HashMapValue>(std::move(remaining)));
}

FieldCommand newUndoFieldCommand()
{
    return field_menu::menuCommand("undo_field", "Undo", { wildcardAttribute() }, canUndo, undoChanges);
}

} // namespace commands
