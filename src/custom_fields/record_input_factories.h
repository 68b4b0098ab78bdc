/*
 * Declares one parameterless function per custom input configuration, all with the signature of
 * RecordInputFactory, so the registry can keep their addresses in a table and call them in a loop.
 * The definitions are spread over several source files, grouped by the records they serve. A
 * function's address also acts as the key of its configuration: positionOf finds the position from
 * it, so callers name a factory and need not know the number. The number behind each declaration
 * repeats the index in that table and has to be kept in step by hand.
 */
#pragma once

// The factories of the registry's 82 custom input configurations, by registry position. Each
// returns a new configuration: its id, the attributes it applies to, its rules, and whether it
// has an input builder. Builders are installed by position with custom_fields::setInputBuilder;
// an entry whose builder is not installed keeps the ordinary input of its field.

#include "record/record_input_configurations.h"

namespace custom_fields {

using Configuration = record::RecordInputConfiguration;

// A declaration here has no effect until its address stands in the table of
// recordInputFactories(). Inserting one in the middle moves the position of each later entry by
// one, so the numbers from there on must change in both places. Position 0 is an ordinary
// position, which is why lookups return an optional and do not use 0 for "not found".
Configuration newAssetOverallConditionInput(); // 0
Configuration newDefectSeverityInput(); // 1
Configuration newDefectSeverityScoreInput(); // 2
Configuration newDefectResponseDateField(); // 3
Configuration newHideMasterActionField(); // 4
Configuration makeActionTypeReadOnlyWhenUnchangeable(); // 5
Configuration hideSplitAssetField(); // 6
Configuration newMapViewFilterSelectorInput(); // 7
Configuration newStandardSelectorInput(); // 8
Configuration newAttributeSetInput(); // 9
Configuration newAssetCurrentInspectionField(); // 10
Configuration unitTypeSelectorInput(); // 11
Configuration newExtensionConfigurationInput(); // 12
Configuration unitTypeActualQuantitySelectorInput(); // 13
Configuration newDefectNotesInput(); // 14
Configuration assetValuationTransactions(); // 15
Configuration newDefectSeveritySelectionForStdDefectInput(); // 16
Configuration assessedResidualValueInput(); // 17
Configuration modifyResidualValueInput(); // 18
Configuration valuationMeasurementInput(); // 19
Configuration editActionFieldsAfterLock(); // 20
Configuration assetManuallySetValueInput(); // 21
Configuration assetDateCreatedOrExpiryDateValueInput(); // 22
Configuration assetValuationValueInput(); // 23
Configuration assetFunctionValueInput(); // 24
Configuration assetValuationChildValueInput(); // 25
Configuration assetValuationChildrenValueInput(); // 26
Configuration assetValuationDepreciateValueInput(); // 27
Configuration editRequestFieldsAfterLock(); // 28
Configuration changeCaptionForOrganisationUnitField(); // 29
Configuration requestorNameFieldAfterLock(); // 30
Configuration assetTypeField(); // 31
Configuration stdMasterActionValueInput(); // 32
Configuration selectionMethodValueInput(); // 33
Configuration connectionFlowsInput(); // 34
Configuration logBookReadingsRecordInput(); // 35
Configuration hideRepeatableActionField(); // 36
Configuration hideCyclicActionTypeFields(); // 37
Configuration showLogBookActionTypeFields(); // 38
Configuration showNextActionDue(); // 39
Configuration userHierarchyUserInput(); // 40
Configuration userHierarchyIsUserHierarchy(); // 41
Configuration userHierarchyIsCodeFieldHierarchy(); // 42
Configuration locationInput(); // 43
Configuration organisationUnitInput(); // 44
Configuration functionInput(); // 45
Configuration actionMasterCompletionInput(); // 46
Configuration unitTypeSelector(); // 47
Configuration dimensionAttributeValueSelectorField(); // 48
Configuration depreciationItem(); // 49
Configuration depreciationRateField(); // 50
Configuration standardResidualItemField(); // 51
Configuration valuationItem(); // 52
Configuration changeActionResponseFieldsToClearOrganisationUnitField(); // 53
Configuration newWorkOrderReportInput(); // 54
Configuration disposalValuationCompletionInput(); // 55
Configuration newHideConditionDateField(); // 56
Configuration inspectionHistoryListField(); // 57
Configuration conditionInspectionDateField(); // 58
Configuration overAndDoubleRateUnitOfTimeSelectorInput(); // 59
Configuration stdAndStandByUnitOfTimeSelectorInput(); // 60
Configuration resourceEditorFieldsInput(); // 61
Configuration unitTypeStandardRateResourceSelectorInput(); // 62
Configuration ServiceEmailInputField(); // 63
Configuration ServiceErrorField(); // 64
Configuration ServiceInputFields(); // 65
Configuration MiravoltUserField(); // 66
Configuration miravoltAdministratorField(); // 67
// Positions 68 to 72 are defined in permission_fields.cpp. The first four apply to users and
// groups, the last to users alone.
Configuration AssetPermissionFieldForGroup(); // 68
Configuration AssetValuationPermissionFieldForGroup(); // 69
Configuration ReportsPermissionsFields(); // 70
Configuration FacilityPermissionsFields(); // 71
Configuration GroupMembership(); // 72
Configuration batchRevaluationOptionsInput(); // 73
Configuration postTransValueTransactionInput(); // 74
// The id of a configuration is not derived from its function name: this one carries
// "post_transactions_summary_fields_input". Renaming a function therefore leaves the id alone, and
// the reverse.
Configuration postTransactionSummaryFieldsInput(); // 75
Configuration reportListField(); // 76
Configuration reportPreviewField(); // 77
Configuration emailBodyQuillInput(); // 78
Configuration stdInspectionCycleInput(); // 79
Configuration stdInspectionAssetPriorityFrequenciesInput(); // 80
// Positions count from zero, so 81 here means 82 entries. A factory appended after this one takes
// 82 and leaves the existing positions as they are.
Configuration filterObjectKeyFinancialTools(); // 81

} // namespace custom_fields
