#pragma once

// The intent-to-change field commands that guard a field which the server changes by a command
// of its own, or which decides the record's form: each asks the user to save other changes
// before the field is edited; and those that keep a dependent field consistent after a change.
// They never show in a field menu.

namespace commands {

class FieldCommand;

// "change_asset_type": the asset's TypeID; editable only from API 4.3.4.
FieldCommand newChangeAssetTypeCommand();
// "move_asset" / "move_asset_type": the parent of an asset or of an asset type, editable by
// maker staff with the features in development on.
FieldCommand newMoveAssetFieldCommand();
FieldCommand newMoveAssetTypeFieldCommand();
// "move_defect" / "move_action": the asset of a defect or of an action.
FieldCommand newMoveDefectCommand();
FieldCommand newMoveActionCommand();
// "apply_standard_action": the standard action of an action.
FieldCommand newApplyStandardActionCommand();
// "change_action_category": the action's category, which decides its attribute set; a change
// switches the form to the new category's attribute set.
FieldCommand newChangeActionCategoryCommand();
// "clear_dependent(AttributeReference(Action,ContractorID), SubContractorID)": a changed
// contractor clears the action's sub-contractor; a discarded one discards its change too.
FieldCommand newClearSubContractorWhenContractorChangesFieldCommand();
// "remember_inspector_on_change", "remember_inspector_organisation_on_change",
// "remember_inspection_type_on_change": what an inspection's field was changed to is kept for
// the session (meta::lastEnteredInspector() and its siblings), for the next inspection.
FieldCommand newRememberInspectorOnChangeCommand();
FieldCommand newRememberInspectorOrganisationOnChangeCommand();
FieldCommand newRememberInspectionTypeOnChangeCommand();

// "change_modify_by_rate": an asset's changed modify rate gives its replacement cost anew.
FieldCommand newChangeModifyRateByCommand();
// "change_organisation_unit": an action's or a request's changed organisation unit takes an
// assignment note (from API 4.4.3, unless "DisableAssignDialog") and the e-mail flag.
FieldCommand newChangeOrganisationUnitTypeCommand();
// "change_batch_description": a batch depreciation's description follows its filter object and
// valuation date.
FieldCommand newChangeBatchDepreciationCommand();
// "validate_response_date)": the completion form's response date may not fall after its
// completion date.
FieldCommand newValidateResponseDateFieldCommand();
// "change_pvx_type": a changed special type of an asset type is warned about first.
FieldCommand newChangeSpecialTypeCommand();

} // namespace commands
