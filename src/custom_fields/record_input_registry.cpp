/*
 * Turns the table of factory functions into one shared, immutable list of configurations and ties
 * input builders to it by position. The table comes first: the registry is built by walking it in
 * order, so index i of the table and index i of the list belong together. Installing hands that
 * list to the record library and then installs this library's own inputs. Setting a builder goes
 * from factory address to position through the same table, and does not need the configurations to
 * have been made.
 */
#include "custom_fields/record_input_registry.h"

#include "custom_fields/custom_inputs.h"
#include "custom_fields/record_input_factories.h"

#include <algorithm>
#include <stdexcept>

namespace custom_fields {

namespace {

// The counter lives inside a function so that it is initialised on first use, whatever the
// initialisation order of other source files. The reference lets the registry's builder raise the
// same value that recordInputFactoryCalls() reads.
std::size_t &factoryCalls()
{
    static std::size_t calls = 0;
    return calls;
}

} // namespace

// The order is the contract: each index is the position under which a builder is installed, and
// must equal the number beside the declaration in record_input_factories.h. The compiler checks
// neither the order nor a missing entry.
const std::vector<RecordInputFactory> &recordInputFactories()
{
    static const std::vector<RecordInputFactory> factories {
        &newAssetOverallConditionInput,
        &newDefectSeverityInput,
        &newDefectSeverityScoreInput,
        &newDefectResponseDateField,
        &newHideMasterActionField,
        &makeActionTypeReadOnlyWhenUnchangeable,
        &hideSplitAssetField,
        &newMapViewFilterSelectorInput,
        &newStandardSelectorInput,
        &newAttributeSetInput,
        &newAssetCurrentInspectionField,
        &unitTypeSelectorInput,
        &newExtensionConfigurationInput,
        &unitTypeActualQuantitySelectorInput,
        &newDefectNotesInput,
        &assetValuationTransactions,
        &newDefectSeveritySelectionForStdDefectInput,
        &assessedResidualValueInput,
        &modifyResidualValueInput,
        &valuationMeasurementInput,
        &editActionFieldsAfterLock,
        &assetManuallySetValueInput,
        &assetDateCreatedOrExpiryDateValueInput,
        &assetValuationValueInput,
        &assetFunctionValueInput,
        &assetValuationChildValueInput,
        &assetValuationChildrenValueInput,
        &assetValuationDepreciateValueInput,
        &editRequestFieldsAfterLock,
        &changeCaptionForOrganisationUnitField,
        &requestorNameFieldAfterLock,
        &assetTypeField,
        &stdMasterActionValueInput,
        &selectionMethodValueInput,
        &connectionFlowsInput,
        &logBookReadingsRecordInput,
        &hideRepeatableActionField,
        &hideCyclicActionTypeFields,
        &showLogBookActionTypeFields,
        &showNextActionDue,
        &userHierarchyUserInput,
        &userHierarchyIsUserHierarchy,
        &userHierarchyIsCodeFieldHierarchy,
        &locationInput,
        &organisationUnitInput,
        &functionInput,
        &actionMasterCompletionInput,
        &unitTypeSelector,
        &dimensionAttributeValueSelectorField,
        &depreciationItem,
        &depreciationRateField,
        &standardResidualItemField,
        &valuationItem,
        &changeActionResponseFieldsToClearOrganisationUnitField,
        &newWorkOrderReportInput,
        &disposalValuationCompletionInput,
        &newHideConditionDateField,
        &inspectionHistoryListField,
        &conditionInspectionDateField,
        &overAndDoubleRateUnitOfTimeSelectorInput,
        &stdAndStandByUnitOfTimeSelectorInput,
        &resourceEditorFieldsInput,
        &unitTypeStandardRateResourceSelectorInput,
        &ServiceEmailInputField,
        &ServiceErrorField,
        &ServiceInputFields,
        &MiravoltUserField,
        &miravoltAdministratorField,
        &AssetPermissionFieldForGroup,
        &AssetValuationPermissionFieldForGroup,
        &ReportsPermissionsFields,
        &FacilityPermissionsFields,
        &GroupMembership,
        &batchRevaluationOptionsInput,
        &postTransValueTransactionInput,
        &postTransactionSummaryFieldsInput,
        &reportListField,
        &reportPreviewField,
        &emailBodyQuillInput,
        &stdInspectionCycleInput,
        &stdInspectionAssetPriorityFrequenciesInput,
        &filterObjectKeyFinancialTools,
    };
    return factories;
}

const record::RecordInputConfigurationsPtr &recordInputConfigurationRegistry()
{
    // A local static is initialised once, even with concurrent first callers. If a factory throws,
    // the static stays unset and the next call starts over, while the counter keeps the calls
    // already made: a throw in the third factory leaves 2, and a full second run ends at 84
    // instead of 82. A factory must not ask for this registry itself, since re-entering the
    // initialisation is undefined.
    static const record::RecordInputConfigurationsPtr registry = [] {
        std::vector<record::RecordInputConfiguration> entries;
        entries.reserve(recordInputFactories().size());
        for (const RecordInputFactory factory : recordInputFactories()) {
            entries.push_back(factory());
            ++factoryCalls();
        }
        return std::make_shared<const record::RecordInputConfigurations>(std::move(entries));
    }();
    return registry;
}

// Reading the count does not build the registry: it is 0 before the first use and normally 82
// afterwards.
std::size_t recordInputFactoryCalls()
{
    return factoryCalls();
}

void installRecordInputRegistry()
{
    // Builds the configurations if nothing has asked for them yet; a repeated call passes on the
    // same shared list.
    record::installRecordInputConfigurations(recordInputConfigurationRegistry());
    installCustomInputs();
}

// A linear search by function address. For postTransactionSummaryFieldsInput it gives 75; a null
// pointer is not in the table and gives none.
std::optional<std::size_t> positionOf(RecordInputFactory factory)
{
    const std::vector<RecordInputFactory> &factories = recordInputFactories();
    const auto found = std::find(factories.begin(), factories.end(), factory);
    if (found == factories.end())
        return std::nullopt;
    return std::size_t(found - factories.begin());
}

void setInputBuilder(RecordInputFactory factory, form::CustomInputBuilder builder)
{
    const std::optional<std::size_t> position = positionOf(factory);
    // Tests whether a position was found, not its value, so the factory at position 0 passes.
    if (!position)
        throw std::invalid_argument("not a factory of the custom input registry");
    form::setCustomInputBuilder(*position, std::move(builder));
}

} // namespace custom_fields
