#include "record/object_form_descriptions.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <stdexcept>

namespace record {

std::vector<RecordCommandEntry> ObjectFormDescription::commands() const
{
    return getRecordCommands(recordCommandRegistry(), objectType);
}

const std::vector<ObjectFormDescription> &ObjectFormDescriptionRegistry::configs()
{
    using namespace miravolt_api;
    static const std::vector<ObjectFormDescription> list{
        {ObjectType_Asset, "asset_view"},
        {ObjectType_AssetType, "asset_type_view"},
        {ObjectType_Action, "action_view"},
        {ObjectType_Request, "request_view"},
        {ObjectType_AssetInspection, "asset_inspection_view"},
        {ObjectType_Defect, "defect_view"},
        {ObjectType_DefectHistory, "defect_view"},
        {ObjectType_MapView, "create_map_view"},
        {ObjectType_StandardAction, "standard_action_view"},
        {ObjectType_StandardDefect, "standard_defect_view"},
        {ObjectType_StandardInspection, "standard_inspection_view"},
        {ObjectType_Contractor, "contractor_view"},
        {ObjectType_ConditionHistory, "condition_inspection_history"},
        {ObjectType_FleetForecast, "fleet_forcast_view"},
        {ObjectType_AttributeSet, "attribute_set_view"},
        {ObjectType_Settings, "settings_view"},
        {ObjectType_Filter, ""},
        {ObjectType_ActionCategory, "action_category_view"},
        {ObjectType_ExtensionConfiguration, "extension_configuration_view"},
        {ObjectType_LogBook, "logbook_view"},
        {ObjectType_Location, "location_view"},
        {ObjectType_Hierarchy, "hierarchy_view"},
        {ObjectType_Code, "code_list_form"},
        {ObjectType_Resource, "resource_labour_view"},
        {ObjectType_ResourceL, "resource_labour_view"},
        {ObjectType_ResourceE, "resource_equipment_view"},
        {ObjectType_ResourceM, "resource_materials_view"},
        {ObjectType_ResourceC, "resource_contractors_view"},
        {ObjectType_OrganisationUnit, "organisation_unit_view"},
        {ObjectType_Function, "function_view"},
        {ObjectType_ExpiryDateCalculator, "expiry_date_calculator"},
        {ObjectType_ReplacementCostModification, "replacement_cost_modification"},
        {ObjectType_CyclicAction, "cyclic_action_view"},
        {ObjectType_User, "user_view"},
        {ObjectType_Group, "group_view"},
        {ObjectType_BatchIndexation, "batch_indexation"},
        {ObjectType_BatchDepreciation, "batch_depreciation"},
        {ObjectType_BatchValuation, "batch_valuation"},
        {ObjectType_BatchRollBack, "batch_roll_back"},
        {ObjectType_PostTransactions, "post_transactions"},
        {ObjectType_EmailMergeEditor, "email_merge_editor_view"},
    };
    return list;
}

const ObjectFormDescription &ObjectFormDescriptionRegistry::find(miravolt_api::ObjectType type)
{
    for (const ObjectFormDescription &config : configs()) {
        if (config.objectType == type)
            return config;
    }
    throw std::out_of_range("No element");
}

} // namespace record
