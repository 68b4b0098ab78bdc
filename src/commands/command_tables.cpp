// The fixed rows of the command registries, as data. A row names its command's id and the
// factory that builds it; a row without a factory is a placeholder of its id until its command
// is built (the comment names the factory that will build it). The online list's places are
// counted from 1; the server extensions' record tasks stand at place 132.
#include "commands/command_tables.h"

#include "commands/action_copy_move.h"
#include "commands/add_diary_record_command.h"
#include "commands/add_document_record_command.h"
#include "commands/add_transaction_comment_record_command.h"
#include "commands/asset_lifecycle_commands.h"
#include "commands/asset_journal_entry_record_command.h"
#include "commands/copy_down_command.h"
#include "commands/copy_move_commands.h"
#include "commands/complete_action.h"
#include "commands/completion_commands.h"
#include "commands/create_master_action.h"
#include "commands/creation_commands.h"
#include "commands/cyclic_action_commands.h"
#include "commands/delete_actions_record_command.h"
#include "commands/delete_code_list_command.h"
#include "commands/delete_commands.h"
#include "commands/export_to_excel_command.h"
#include "commands/favourite_commands.h"
#include "commands/field_guard_commands.h"
#include "commands/fleet_forecast_commands.h"
#include "commands/integration_commands.h"
#include "commands/field_menu_commands.h"
#include "commands/filter_view_commands.h"
#include "commands/financial_filter_commands.h"
#include "commands/list_inspection_history_command.h"
#include "commands/logbook_commands.h"
#include "commands/new_action_record_command.h"
#include "commands/new_asset_inspection_record_command.h"
#include "commands/new_defect_record_command.h"
#include "commands/offline_task_command.h"
#include "commands/post_transactions_preview_command.h"
#include "commands/relate_objects_command.h"
#include "commands/reports_command.h"
#include "commands/rollback_transactions_record_command.h"
#include "commands/run_query_command.h"
#include "commands/run_financial_tools_command.h"
#include "commands/sub_action_commands.h"
#include "commands/tag_asset_as_inspected_record_command.h"
#include "commands/unrelate_objects_command.h"
#include "commands/view_documents_folder.h"
#include "commands/view_fields_commands.h"
#include "commands/workflow_commands.h"

#include "meta/metadata/attribute_reference.h"

namespace commands::tables {

// Place p of the online list is index p - 1 here: place 1 is rows[0], new_asset, and place 131 is
// rows[130], delete_resource_type_command. offlinePlaces() names commands by these places, so the
// order of the rows carries meaning. A row put in or taken out moves the rows behind it: with a
// new row after place 72, the 73 in offlinePlaces() would mean that row and no longer
// relate_action_to_request. The compiler does not check the numbers at the row ends, so renumber
// them and adjust offlinePlaces() in the same change.
const std::vector<RecordCommandRow> &onlineRowsBeforeExtensions()
{
    // An id does not single out a row: new_action_for_asset stands at 5 and 6, delete_asset at 20
    // and 39, delete_request at 42 and 49, add_document at 91 and 92. The two rows of such a pair
    // differ in their factory, so only the place tells them apart, and a search by id that stops
    // at the first match never reaches the second. The table stores the factories without calling
    // them, so building it creates no command. That happens once, on the first call.
    static const std::vector<RecordCommandRow> rows{
        {"new_asset", newAssetCommand}, // 1
        {"new_asset_type", newAssetTypeCommand}, // 2
        {"new_condition_inspection", newConditionInspectionCommand}, // 3
        {"create_master_action", createMasterActionRecordCommandForMultipleSelection}, // 4
        {"new_action_for_asset", newActionForAssetRecordCommand}, // 5
        {"new_action_for_asset", newMasterActionForAssetRecordCommand}, // 6
        {"new_succeeding_action", newActionSucceedingActionRecordCommand}, // 7
        {"new_action_for_request", newActionForRequestRecordCommand}, // 8
        {"new_defect_for_asset", newDefectForAssetRecordCommand}, // 9
        {"new_defect_for_asset_inspection", newDefectForAssetInspectionRecordCommand}, // 10
        {"new_action_for_defect", newActionForDefectRecordCommand}, // 11
        {"new_asset_inspection", newAssetInspectionRecordCommand}, // 12
        {"tag_asset_as_inspected", newTagAssetAsInspectedRecordCommand}, // 13
        {"tag_asset_as_inspected_for_multiple", newTagAssetAsInspectedRecordCommandForMultipleSelection}, // 14
        {"new_standard_action", newStandardActionRecordCommand}, // 15
        {"new_standard_defect", newStandardDefectRecordCommand}, // 16
        {"new_standard_inspection", newStandardInspectionRecordCommand}, // 17
        {"copy_asset_multi", newCopyAssetRecordCommandForMultipleSelection}, // 18
        {"reports", newRequestFormReportsCommand}, // 19
        {"delete_asset", newDeleteAssetCommandForMultiSelection}, // 20
        {"add_favorite", newAddFavouriteCommand}, // 21
        {"remove_from_favourite", removeFromFavouriteCommand}, // 22
        {"move_hierarchy_up", newMoveHierarchyRecordUpCommand}, // 23
        {"move_hierarchy_down", newMoveHierarchyRecordDownCommand}, // 24
        {"move_asset", newMoveAssetRecordCommand}, // 25
        {"move_asset_multi_selection", newMoveAssetRecordCommandForMultiSelection}, // 26
        {"move_asset_type", newMoveAssetTypeRecordCommand}, // 27
        {"move_location", newMoveLocationRecordCommand}, // 28
        {"move_standard_inspection_command", moveStandardInspectionCommand}, // 29
        {"move_organisation_unit", newMoveOrganisationUnitRecordCommand}, // 30
        {"move_function", newMoveFunctionRecordCommand}, // 31
        {"copy_asset", newCopyAssetRecordCommand}, // 32
        {"copy_asset_type", newCopyAssetTypeRecordCommand}, // 33
        {"copy_location", newCopyLocationSetCommand}, // 34
        {"copy_standard_inspection_command", copyStandardInspectionCommand}, // 35
        {"copy_organisationUnit", newCopyOrganisationUnitCommand}, // 36
        {"copy_function", newCopyFunctionCommand}, // 37
        {"delete_hierarchy", newDeleteUserHierarchyCommand}, // 38
        {"delete_asset", newDeleteAssetCommand}, // 39
        {"delete_action", newDeleteActionCommand}, // 40
        {"delete_contractor", newDeleteContractorCommand}, // 41
        {"delete_request", newDeleteRequestCommand}, // 42
        {"delete_defect", newDeleteDefectCommand}, // 43
        {"delete_asset_inspection", newDeleteAssetInspectionCommand}, // 44
        {"delete_map_view", newDeleteMapViewCommand}, // 45
        {"delete_standard_action", newDeleteStandardActionCommand}, // 46
        {"delete_standard_defect", newDeleteStandardDefectCommand}, // 47
        {"delete_standard_inspection", newDeleteStandardInspectionCommand}, // 48
        {"delete_request", newDeleteRequestRecordCommandForMultipleSelection}, // 49
        {"delete_location", newDeleteLocationCommand}, // 50
        {"delete_function", newDeleteFunctionCommand}, // 51
        {"delete_organisation_unit", newDeleteOrganisationUnitCommand}, // 52
        {"new_copy_down", newCopyDownCommand}, // 53
        {"new_logbook", newLogBookCommand}, // 54
        {"select_logbook", selectLogBookCommand}, // 55
        {"open_logbook", openLogBookCommand}, // 56
        {"clear_logbook", clearLogBookCommand}, // 57
        {"cyclic_actions_on_asset_form", cyclicActionsForAssetForm}, // 58
        {"cyclic_action_create", createCyclicActionsCommand}, // 59
        {"edit_cyclic_action_details", editDetailsCyclicActionsCommand}, // 60
        {"request_approval", newRequestApprovalCommand}, // 61
        {"split_asset", splitAssetRecordCommand}, // 62
        {"replace_asset", replaceAssetRecordCommand}, // 63
        {"retire_asset", newRetireAssetCommand}, // 64
        {"journal_entry", assetJournalEntryRecordCommand}, // 65
        {"rollback_transactions", rollbackTransactionsRecordCommand}, // 66
        {"add_transactions_comment", addTransactionCommentRecordCommand}, // 67
        {"issue_work_order", newIssueWorkOrderCommand}, // 68
        {"reverse_issue_work_order", newReverseIssueWorkOrderCommand}, // 69
        {"assignment_history_command", actionAssignmentHistoryCommand}, // 70
        {"request_assignment_history_command", requestAssignmentHistoryCommand}, // 71
        {"send_email", newSendEmailCommand}, // 72
        {"relate_action_to_request", newRelateActionToRequestCommand}, // 73
        {"relate_request_to_action", newRelateRequestToActionCommand}, // 74
        {"relate_defect_to_action", newRelateDefectToActionCommand}, // 75
        {"relate_action_to_defect", newRelateActionToDefectCommand}, // 76
        {"relate_request_to_asset_inspection", newRelateRequestToAssetInspection}, // 77
        {"unrelate_defect_to_action", newUnrelateDefectToActionCommand}, // 78
        {"unrelate_request_to_action", newUnrelateRequestToActionCommand}, // 79
        {"unrelate_action_to_defect", newUnrelateActionToDefectCommand}, // 80
        {"unrelate_action_to_request", newUnrelateActionToRequestCommand}, // 81
        {"unrelate_request_to_asset_inspection", newUnrelateRequestToAssetInspection}, // 82
        {"manage_sub_actions_for_master_action", manageSubActionsForMasterAction}, // 83
        {"list_defect_inspection_history", newListDefectInspectionsCommand}, // 84
        {"list_condition_inspection_history", newListConditionInspectionsCommand}, // 85
        {"complete_action", newCompleteActionCommand}, // 86 newCompleteActionCommand
        {"reverse_complete", newReverseCompletionCommand}, // 87 newReverseCompletionCommand
        {"complete_defect", newCompleteDefectCommand}, // 88 newCompleteDefectCommand
        {"complete_request", newCompleteRequestCommand}, // 89 newCompleteRequestCommand
        {"reverse_request_completion", newReverseRequestCommand}, // 90 newReverseRequestCommand
        {"add_document", newAddDocumentCommand}, // 91
        {"add_document", newAddPhotoDocumentCommand}, // 92
        {"new_diary", newAddDiaryCommand}, // 93
        {"write_user_assets", newWriteToUserInterfaceCommand}, // 94
        {"toggle_network_connectivity", newToggleNetworkConnectivity}, // 95
        {"send_action_to_f1", newSendActionToF1Command}, // 96
        {"fleet_forecast_create", CreateLogbookActionsCommand}, // 97
        {"fleet_forecast_option", UpdateFleetForecastOptionsCommand}, // 98
        {"export_to_excel", exportToExcelCommand}, // 99
        {"offline_data_download", newDownloadData}, // 100
        {"new_attribute_set", newAttributeSetCommand}, // 101
        {"copy_attribute_set", copyAttributeSetCommand}, // 102
        {"delete_attribute_set", deleteAttributeSetCommand}, // 103
        {"delete_asset_type", deleteAssetTypeCommand}, // 104
        {"edit_view", editFilterViewCommand}, // 105
        {"delete_view", deleteFilterViewCommand}, // 106
        {"copy_view", copyFilterViewCommand}, // 107
        {"move_view", moveFilterViewCommand}, // 108
        {"create_query", createQueryFilterCommand}, // 109
        {"set_filter_view_fields", setFilterViewFieldsCommand}, // 110
        {"set_view_fields", setViewFieldsCommand}, // 111
        {"set_global_view_fields", setGlobalViewFieldsCommand}, // 112
        {"load_script", loadSQLScriptCommand}, // 113
        {"run_sql", runQueryCommand}, // 114
        {"move_action_category_command", moveActionCategoryCommand}, // 115
        {"copy_action_category_command", copyActionCategoryCommand}, // 116
        {"delete_action_category_command", deleteActionCategoryCommand}, // 117
        {"move_defect_command", moveDefectCommand}, // 118
        {"move_standard_defect_command", moveStandardDefectCommand}, // 119
        {"copy_standard_defect_command", copyStandardDefectCommand}, // 120
        {"new_map_view", newMapViewRecordCommand}, // 121
        {"new_top_level_labour_command", newTopLevelLabourCommand}, // 122
        {"new_top_level_equipment_command", newTopLevelEquipmentCommand}, // 123
        {"new_top_level_material_command", newTopLevelMaterialCommand}, // 124
        {"new_labour_command", newLabourCommand}, // 125
        {"new_equipment_command", newEquipmentCommand}, // 126
        {"new_material_command", newMaterialCommand}, // 127
        {"new_contractor_rate_command", newContractorCommand}, // 128
        {"move_resource_type_command", moveResourceTypeCommand}, // 129
        {"copy_resource_type_command", copyResourceTypeCommand}, // 130
        {"delete_resource_type_command", deleteResourceTypeCommand}, // 131
    };
    // The vector is const and lives until the program's static objects are destroyed, so callers
    // can loop over the reference and keep it without copying the rows.
    return rows;
}

// Place p is index p - 133 here: place 133 is rows[0], delete_code_list, and place 152 is
// rows[19], reports. The numbering resumes at 133 because 132 is taken between the two tables; a
// row appended to the earlier table would claim 132 and push these numbers up by one. A row
// appended at the end of this table becomes 153 and moves no other place, which makes it the least
// disturbing spot for a new online command.
const std::vector<RecordCommandRow> &onlineRowsAfterExtensions()
{
    // The seven rows from 138 to 144 share the id run_financial_tools and differ only in their
    // factory, so the id names the group and the place names the tool. The id reports is also used
    // twice, here at 152 with newReportsCommand and in the earlier table at 19 with
    // newRequestFormReportsCommand; joining both tables into a map keyed by id would lose rows.
    // Each factory has to be callable without arguments, since the row's std::function passes none
    // and a function's default arguments are not kept in it.
    static const std::vector<RecordCommandRow> rows{
        {"delete_code_list", deleteCodeListCommand}, // 133
        {"copy_actions", copyActionsRecordCommand}, // 134
        {"move_actions", moveActionsRecordCommand}, // 135
        {"delete_actions", deleteActionsCommand}, // 136
        {"new_filter", newFilterForFinancialTools}, // 137
        {"run_financial_tools", runExpiryDateCalculator}, // 138
        {"run_financial_tools", runReplacementCostModification}, // 139
        {"run_financial_tools", runBatchIndexation}, // 140
        {"run_financial_tools", runBatchDepreciation}, // 141
        {"run_financial_tools", runBatchValuation}, // 142
        {"run_financial_tools", runBatchRollBack}, // 143
        {"run_financial_tools", runPostTransPosting}, // 144
        {"post_transactions_preview_command", postTransactionsPreviewCommand}, // 145
        {"copy_filter", copyFilterForFinancialUtilitiesCommand}, // 146
        {"edit_filter", editFilterForFinancialUtilitiesCommand}, // 147
        {"delete_filter", deleteFilterForFinancialUtilitiesCommand}, // 148
        {"new_user", newUserCommand}, // 149
        {"new_group", newGroupCommand}, // 150
        {"delete_user_or_group", deleteUserOrGroupCommand}, // 151
        {"reports", newReportsCommand}, // 152 newReportsCommand
    };
    // Both online tables hand out their own static vector, so a caller that wants the whole list
    // has to walk the earlier table, the extensions' tasks and then this one, in that order.
    return rows;
}

// Each number is a place counted from 1, not an index, so a reader must subtract 1: 89 leads to
// index 88 of onlineRowsBeforeExtensions(), complete_request. All 25 places lie between 1 and 92,
// so that table alone resolves them. A place above 131 would need the later table and its own
// offset of 133, and 132 has no row in either. Id and factory are kept in the online row alone, so
// a change to that row reaches the offline list too.
const std::vector<int> &offlinePlaces()
{
    // newAssetCommand, newConditionInspectionCommand, the new action, defect and inspection
    // commands, the two inspected tags, the request, action and defect completions and
    // reversals, the five relations, the two inspection histories and the two documents.
    static const std::vector<int> places{1, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 89, 90,
                                          86, 87, 88, 73, 74, 75, 76, 77, 84, 85, 91, 92};
    // The sequence is the order of the offline list and is not sorted: 89 and 90 come before 86 to
    // 88, and 73 to 77 follow them. Sorting the numbers would reorder the commands. Place 5 is
    // listed and 6 is not, so of the two new_action_for_asset rows only
    // newActionForAssetRecordCommand is offered offline, while both add_document rows, 91 and 92,
    // are.
    return places;
}

namespace {

// "clear_dependent(AttributeReference(Action,ContractorID), SubContractorID)".
std::string clearSubContractorId()
{
    // The middle part comes from AttributeReference::toString() and is not spelled out here, so
    // the id follows that text form: should toString() change its format, this id changes with it,
    // and anything that holds the old id as plain text stops matching. The leading literal and the
    // closing part carry the brackets and the comma, including the space after it, all of which
    // belong to the id.
    return "clear_dependent(" + meta::AttributeReference(miravolt_api::ObjectType_Action, "ContractorID").toString() +
           ", SubContractorID)";
}

} // namespace

// Field commands have their own tables and row type because their factories return a FieldCommand
// where those of the record rows return a RecordCommandPtr. An id may therefore occur in both
// worlds with different meanings: move_asset is newMoveAssetFieldCommand here at 13 and
// newMoveAssetRecordCommand in the online list at 25, and move_asset_type is likewise in both.
// Look an id up in the tables of its own kind.
const std::vector<FieldCommandRow> &fieldRowsBeforeExtensions()
{
    // Within the field tables each id occurs once, unlike in the record tables, so a new row needs
    // an id that neither field table uses yet. The numbers at the row ends count from 1, and
    // offlinePlaces() does not refer to them. Row 21 computes its id by a call; as the vector is a
    // local static, that call runs on first use and not during program start-up, so it does not
    // depend on the order in which other files' globals are set up.
    static const std::vector<FieldCommandRow> rows{
        {"view_master_action", newViewMasterActionCommand}, // 1
        {"view_previous_action", newViewPreviousActionCommand}, // 2
        {"view_object", newViewAssetCommand}, // 3
        {"validate_response_date)", newValidateResponseDateFieldCommand}, // 4
        {"view_asset_inspection", newViewAssetInspectionCommand}, // 5
        {"view_documents_folder", newViewDocumentsFolderCommand}, // 6
        {"change_asset_type", newChangeAssetTypeCommand}, // 7
        {"change_modify_by_rate", newChangeModifyRateByCommand}, // 8
        {"change_organisation_unit", newChangeOrganisationUnitTypeCommand}, // 9
        {"change_batch_description", newChangeBatchDepreciationCommand}, // 10
        {"apply_standard_action", newApplyStandardActionCommand}, // 11
        {"change_action_category", newChangeActionCategoryCommand}, // 12
        {"move_asset", newMoveAssetFieldCommand}, // 13
        {"move_action", newMoveActionCommand}, // 14
        {"move_defect", newMoveDefectCommand}, // 15
        {"move_asset_type", newMoveAssetTypeFieldCommand}, // 16
        {"scan_asset_barcode", newScanBarcodeCommand}, // 17
        {"set_timestamp", newSetNowTimestampFieldCommand}, // 18
        {"undo_field", newUndoFieldCommand}, // 19
        {"clear_field", newClearFieldCommand}, // 20
        {clearSubContractorId(), newClearSubContractorWhenContractorChangesFieldCommand}, // 21
        {"remember_inspector_on_change", newRememberInspectorOnChangeCommand}, // 22
        {"remember_inspector_organisation_on_change", newRememberInspectorOrganisationOnChangeCommand}, // 23
        {"remember_inspection_type_on_change", newRememberInspectionTypeOnChangeCommand}, // 24
        {"set_me", newSetMeFieldCommand}, // 25
        {"open_link", newOpenLinkFieldCommand}, // 26
        {"view_calculator", newViewCalculator}, // 27
    };
    // Callers share this one vector, so the computed id of row 21 is built a single time and stays
    // the same for the whole run.
    return rows;
}

// Kept apart from the first field table so that the extensions' look-ups can stand between the
// two. Moving a row from one table to the other changes which side of the look-ups it is on, even
// if its id and factory stay the same.
const std::vector<FieldCommandRow> &fieldRowsAfterExtensions()
{
    // These rows carry no place numbers, as their position in the full list depends on how many
    // look-ups come before them. A row may leave its factory out to hold a place for its id; the
    // std::function is then empty, and calling it throws std::bad_function_call, so code that
    // walks the rows has to test the factory first. Both rows here have one.
    static const std::vector<FieldCommandRow> rows{
        {"insert_field", newInsertFieldCommand},
        {"change_pvx_type", newChangeSpecialTypeCommand},
    };
    return rows;
}

} // namespace commands::tables
