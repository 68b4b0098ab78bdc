// The registry of custom input configurations: its entries in order, what each names, which
// entry a field's attribute finds (through the index and by the scan), and that it is made once.
#include "custom_fields/record_input_factories.h"
#include "custom_fields/record_input_registry.h"
#include "custom_fields/rule_reading.h"

#include "meta/metadata/attribute_reference.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace record_input_registry_test {

// One row of the expected table. The id is compared with the registry entry at the same position,
// while the attributes stay in their short text form until expanded() turns them into type and
// path pairs. The members are bare C string pointers, so they must point to text that outlives the
// table, as literals do.
struct Entry {
    const char *id;
    // "Type.Path" (the type without "ObjectType_"); "#Family" stands for Action.Family1 to 30.
    std::vector<const char *> attributes;
};

// The registry as it must stand: every entry's id and the attributes it names, in order.
const std::vector<Entry> &expectedEntries()
{
    // A row's index here is its position in the registry, so a row added, removed or moved shifts
    // others and can change the numbers the tests spell out: the positions 13, 26, 27, 36, 38, 59
    // and 81 and the totals 82, 303 and 301. Order also decides lookups: Action.ActualQuantity
    // stands at 13 and again at 20, and the row at 13 wins. The list is built on the first call
    // and then shared, so the returned reference stays valid.
    static const std::vector<Entry> entries{
        {"asset_overall_condition", {"Asset.Condition"}},
        {"defect_severity", {"Defect.SeverityID"}},
        {"defect_severity_score", {"Defect.SeverityScore"}},
        {"defect_response_date", {"Defect.ResponseDate"}},
        {"hide_master_action_field", {"Action.ParentID"}},
        {"action_type_readonly_when_unchangeable", {"Action.ActionType"}},
        {"hide_spilt_asset_field", {"Asset.SplitAssetID"}},
        {"map_view_filter_selector_field", {"MapView.Filters"}},
        {"standard_action_form_configuration_selector_field", {"StandardAction.FormConfiguration", "StandardDefect.FormConfiguration"}},
        {"attribute_set_editor_field", {"AttributeSet.AttributeSet", "AssetType.AttributeSet", "StandardInspection.AttributeSet", "StandardDefect.AttributeSet", "ActionCategory.AttributeSet"}},
        {"current_inspection", {"Asset.Inspection"}},
        {"unit_type_selector_input_field", {"Action.EstQuantity"}},
        {"extension_configuration_field", {"ExtensionConfiguration.GetExtensionConfigurations"}},
        {"unit_type_actual_quantity_selector_field", {"Action.ActualQuantity"}},
        {"asset_defect_notes", {"Action.ActionNotes"}},
        {"asset_valuation_transactions_field", {"Asset.AssetValuationTransactions"}},
        {"defect_severity_for_std_defect_field", {"StandardDefect.DefaultSeverityID"}},
        {"assessed_residual_value", {"Asset.ResVal"}},
        {"modify_residual_value", {"Asset.ModResidual"}},
        {"valuation_measurement_value", {"Asset.Measurement"}},
        {"edit_action_fields", {"#UserCheck", "#UserDate", "#UserNumber", "#UserText", "#UserList", "Action.ActualCost", "Action.ActualQuantity", "Action.CompletionNotes", "Action.ResponseDate", "Action.CompletionDate", "Action.CompletedBy"}},
        {"asset_manually_set_value", {"Asset.ManCalcRes"}},
        {"asset_date_created_value", {"Asset.YearCreated", "Asset.Expiry"}},
        {"asset_valuation_value", {"Asset.ValuationAsset"}},
        {"asset_function_value", {"Asset.FunctionID"}},
        {"asset_valuation_child_value", {"Asset.ValuationChild"}},
        {"asset_valuation_children_value", {"Asset.ValueByChildren"}},
        {"asset_valuation_children_value", {"Asset.Depreciate"}},
        {"edit_request_fields", {"Request.FirstName", "Request.LastName", "Request.RequestDetail", "Request.Location", "Request.RequestorType", "Request.Address", "Request.Suburb", "Request.Account", "Request.WorkPhone", "Request.MobilePhone", "Request.HomePhone", "Request.Fax", "Request.Email", "Request.RequestCategory", "Request.Response", "Request.DateRequired", "Request.Urgency", "Request.DocumentReference", "Request.CompletionDate", "Request.CmpNotes", "Request.ReceivedMethod", "Request.ReceivedBy", "Request.EntryDate"}},
        {"change_caption_for_organisation_unit_field", {"Request.OrganisationUnitID"}},
        {"edit_requestor_field", {"Request.RequestorName"}},
        {"asset_type_field", {"Asset.TypeID"}},
        {"std_master_action_value", {"Action.StdMasterActionID"}},
        {"selection_method_value", {"Action.MasterActionAssetID"}},
        {"connection_flows_field", {"ExtensionConfiguration.ConnectionFlows"}},
        {"logbook_readings_record_input", {"LogBook.LogbookReadingsRecordSet"}},
        {"hide_repeatable_action_field", {"Action.Repeatable"}},
        {"hide_cyclic_action_field", {"StandardAction.Cycle", "StandardAction.CycleUnits", "StandardAction.CycleAuto"}},
        {"hide_repeatable_action_field", {"StandardAction.LogMaxVal", "StandardAction.LogWarnVal", "StandardAction.LogNoRepeat"}},
        {"next_action", {"Action.Command.CompletionOptions.LogBookProcess.NextLogStdActionID"}},
        {"user_input", {"Hierarchy.UserField"}},
        {"is_user_hierarchy", {"Hierarchy.HierarchyDescription"}},
        {"hierarchy_description_field", {"Hierarchy.CodeFieldDescription", "Hierarchy.UserFieldLabel"}},
        {"LocationUserField", {"Location.LocationUserText1", "Location.LocationUserText2"}},
        {"OrganisationUnitUserField", {"OrganisationUnit.UserField1", "OrganisationUnit.UserField2"}},
        {"FunctionUserField", {"Function.UserField1", "Function.UserField2"}},
        {"master_Action_completion", {"None.Command.CompletionOptions.MarkAsCompleted"}},
        {"unit_type_selector_field", {"AssetType.Unit"}},
        {"dimension_attribute_value_selector_field", {"AssetType.DimValBy"}},
        {"depreciation_item_field", {"AssetType.DepItem"}},
        {"depreciation_rate_field", {"AssetType.DepRate"}},
        {"standard_residual_item_field", {"AssetType.StandRes"}},
        {"valuation_item_field", {"AssetType.ValItem"}},
        {"edit_action_response", {"Request.StdActionID"}},
        {"work_order_report", {"StandardAction.WOFormat"}},
        {"disposal_valuation_Action_completion", {"None.Command.CompletionOptions.DisposalProcess.MeasurementAfterDisposal", "None.Command.CompletionOptions.DisposalProcess.ProceedsFromDisposal"}},
        {"hide_condition_date_field", {"ExpiryDateCalculator.ConditionDate"}},
        {"inspection_history_list", {"Asset.ConditionInspectionHistoryList", "Asset.DefectInspectionHistoryList", "Asset.AssetInspectionsDueDates"}},
        {"condition_inspection_date", {"Asset.Inspection.InspectionDate", "Defect.Inspection.InspectionDate"}},
        {"over_and_double_rate_unit_of_time_selector_field", {"Resource.OvertimeRate", "Resource.DoubleRate"}},
        {"std_and_standby_unit_of_time_selector_field", {"Resource.StandardRate", "Resource.StandbyRate"}},
        {"contractor_resource_fields", {"Resource.ResourceDescription", "Resource.UserCode1", "Resource.UserCode2", "Resource.AvailableFrom", "Resource.AvailableTo", "Resource.MaxUnits", "Resource.OvertimeRate", "Resource.CostPerUse", "Resource.AccrueAt", "Resource.CalendarID"}},
        {"unit_type_std_rate_resource_selector_field", {"ResourceM.StandardRate", "ResourceC.StandardRate"}},
        {"ServiceEmailInputField", {"User.Email"}},
        {"ServiceErrorField", {"User.ServiceErrorField"}},
        {"ServiceInputFields", {"User.DisplayName", "User.Organisation", "User.Role"}},
        {"MiravoltUser", {"User.MiravoltUser"}},
        {"MiravoltAdministrator", {"User.MiravoltAdministrator"}},
        {"AssetsPermission", {"Group.AssetsPermission", "User.AssetsPermission"}},
        {"AssetValuationPermission", {"Group.AssetValuationPermission", "User.AssetValuationPermission"}},
        {"ReportsPermission", {"User.ReportsPermission", "Group.ReportsPermission"}},
        {"FacilityPermissions", {"User.FacilityPermissions", "Group.FacilityPermissions"}},
        {"GroupMembership", {"User.GroupMembership"}},
        {"batch_revaluation_options_input", {"BatchValuation.BatchRevaluationOptionsValues"}},
        {"post_transactions_input", {"PostTransactions.ValueTransactionTypes"}},
        {"post_transactions_summary_fields_input", {"PostTransactions.SummaryViewFieldsData"}},
        {"report_list_field", {"Report.ReportList"}},
        {"report_preview_field", {"Report.ReportDataResultData"}},
        {"email_body_quill", {"EmailMergeEditor.actions.text", "EmailMergeEditor.wo.text", "EmailMergeEditor.requests.text"}},
        {"std_inspection_frequency_field", {"StandardInspection.InspectionCycle"}},
        {"std_inspection_asset_frequencies_field", {"StandardInspection.StdInspectionFrequencyList"}},
        {"filter_object_key", {"ExpiryDateCalculator.FilterObjectKey", "ReplacementCostModification.FilterObjectKey", "BatchValuation.FilterObjectKey", "BatchIndexation.FilterObjectKey", "BatchDepreciation.FilterObjectKey", "BatchRollBack.FilterObjectKey", "PostTransactions.FilterObjectKey"}},
    };
    return entries;
}

// Splits at the first dot only, because a path may hold dots itself:
// "Asset.Inspection.InspectionDate" gives ObjectType_Asset and "Inspection.InspectionDate". A type
// name the enum doesn't know fails the test with the reference in the message, but the function
// still returns, so the comparison that follows may fail as well.
std::pair<miravolt_api::ObjectType, std::string> parsed(const std::string &reference)
{
    const std::size_t dot = reference.find('.');
    // A defined start value, so that the pair returned after a failed parse does not hold an
    // uninitialised type.
    miravolt_api::ObjectType type = miravolt_api::ObjectType_None;
    EXPECT_TRUE(miravolt_api::ObjectType_Parse("ObjectType_" + reference.substr(0, dot), &type)) << reference;
    return {type, reference.substr(dot + 1)};
}

// Turns a row into the flat list the registry must hold, keeping the order of the row. The "#"
// families are the reason a row's text count differs from its attribute count: the row
// "edit_action_fields" has 5 families and 6 plain references, so it expands to 5 * 30 + 6 = 156
// pairs.
std::vector<std::pair<miravolt_api::ObjectType, std::string>> expanded(const Entry &entry)
{
    std::vector<std::pair<miravolt_api::ObjectType, std::string>> out;
    // The loop variable is a std::string made from the C string, which is what gives the body
    // front() and substr(). A reference must not be empty, since front() needs a first character.
    for (const std::string reference : entry.attributes) {
        if (reference.front() == '#') {
            // Numbers run from 1 to 30 with no zero padding, so "#UserCheck" gives UserCheck1,
            // UserCheck2 and so on to UserCheck30. The lookups of UserCheck0 and UserCheck31
            // further down check both edges of this range.
            for (int n = 1; n <= 30; ++n)
                out.emplace_back(miravolt_api::ObjectType_Action, reference.substr(1) + std::to_string(n));
        } else {
            out.push_back(parsed(reference));
        }
    }
    return out;
}

// Looks an attribute up through the registry's index. It is not the function
// custom_fields::positionOf used below, which takes a factory and gives the position of the entry
// that factory makes.
std::optional<std::size_t> positionOf(miravolt_api::ObjectType type, const std::string &path)
{
    return custom_fields::recordInputConfigurationRegistry()->firstPosition(meta::AttributeReference(type, path));
}

TEST(RecordInputRegistry, HoldsTheEntriesInOrderWithTheirIdsAndAttributes)
{
    const record::RecordInputConfigurationsPtr &registry = custom_fields::recordInputConfigurationRegistry();
    const std::vector<Entry> &expected = expectedEntries();
    // Both sizes are asserted before the loop, because the loop indexes the registry with
    // positions taken from the expected table and would read past the end of a shorter registry.
    ASSERT_EQ(registry->size(), 82u);
    ASSERT_EQ(expected.size(), 82u);
    std::size_t references = 0;
    for (std::size_t position = 0; position < expected.size(); ++position) {
        const record::RecordInputConfiguration &entry = registry->entries()[position];
        EXPECT_EQ(entry.id, expected[position].id) << "position " << position;
        std::vector<std::pair<miravolt_api::ObjectType, std::string>> named;
        for (const auto &attribute : entry.attributes) {
            // An assertion and not an expectation, since the next lines dereference the attribute.
            ASSERT_TRUE(attribute) << "position " << position;
            // A wildcard here would take each attribute not named before it, so the later entries
            // could no longer be found. The type None alone does not make a wildcard: positions 46
            // and 55 name real paths under None, so type and path are tested together.
            EXPECT_FALSE(attribute->objectType() == miravolt_api::ObjectType_None && attribute->path() == "_._")
                << "position " << position << " holds the wildcard";
            named.emplace_back(attribute->objectType(), attribute->path());
        }
        // Compares whole vectors, so a changed order or an attribute repeated within one entry
        // fails just as a missing one does.
        EXPECT_EQ(named, expanded(expected[position])) << "position " << position;
        references += named.size();
    }
    // Counts repeats, with the families expanded. The next test finds 301 distinct attributes
    // among the same rows.
    EXPECT_EQ(references, 303u);
    // Ids are not unique.
    EXPECT_EQ(registry->entries()[26].id, registry->entries()[27].id);
    // Position 37, between these two, has another id. Entries that share an id need not be
    // neighbours.
    EXPECT_EQ(registry->entries()[36].id, registry->entries()[38].id);
    // The registry's factories, one per entry, each at its own position.
    EXPECT_EQ(custom_fields::positionOf(&custom_fields::newAssetOverallConditionInput), 0u);
    // This factory and the next make the two entries with the shared id
    // "asset_valuation_children_value". An id could not tell them apart, but the factory's address
    // does.
    EXPECT_EQ(custom_fields::positionOf(&custom_fields::assetValuationChildrenValueInput), 26u);
    EXPECT_EQ(custom_fields::positionOf(&custom_fields::assetValuationDepreciateValueInput), 27u);
    EXPECT_EQ(custom_fields::positionOf(&custom_fields::filterObjectKeyFinancialTools), 81u);
    // A set of the factory pointers drops repeats, so 82 here means that no factory is listed
    // twice. The two iterators come from separate calls, so recordInputFactories() must give both
    // of them into the same sequence.
    EXPECT_EQ(std::set(custom_fields::recordInputFactories().begin(), custom_fields::recordInputFactories().end()).size(),
              82u);
}

TEST(RecordInputRegistry, EachReferenceFindsItsFirstEntryAndTheIndexAgreesWithTheScan)
{
    const record::RecordInputConfigurationsPtr &registry = custom_fields::recordInputConfigurationRegistry();
    // The expected answer for each attribute, worked out without the registry. Rows are visited in
    // ascending position and emplace() leaves an existing key alone, so the lowest position stays:
    // Resource.OvertimeRate is stored with 59, and the later row at 61 does not replace it.
    std::map<std::pair<miravolt_api::ObjectType, std::string>, std::size_t> first;
    const std::vector<Entry> &expected = expectedEntries();
    for (std::size_t position = 0; position < expected.size(); ++position)
        for (const auto &reference : expanded(expected[position]))
            first.emplace(reference, position);
    // 303 references less the second mentions of Action.ActualQuantity (13 and 20) and
    // Resource.OvertimeRate (59 and 61). A new overlap between rows lowers this number, and the
    // later of the two rows then never gets that attribute.
    ASSERT_EQ(first.size(), 301u) << "two attributes are named twice";
    for (const auto &[reference, position] : first) {
        const meta::AttributeReference attribute(reference.first, reference.second);
        EXPECT_EQ(registry->firstPosition(attribute), position) << reference.second;
        // select() has to give what a plain scan over the entries gives, so the index can only
        // change the speed of a lookup and not its result.
        EXPECT_EQ(registry->select(attribute), record::selectRecordInputConfiguration(registry->entries(), attribute))
            << reference.second;
    }

    // A lookup with its expected position. With std::nullopt the attribute must find no entry; the
    // first two rows below do find one.
    struct Miss {
        miravolt_api::ObjectType type;
        const char *path;
        std::optional<std::size_t> position;
    };
    // The first two are the attributes named twice, each with its lower position.
    // Request.ActualQuantity shows that the type is part of the key, as the same path is found
    // under Action. None with "_._" finds nothing, because that reference matches only an entry
    // that names it, and no entry does.
    for (const Miss &miss : {Miss{miravolt_api::ObjectType_Action, "ActualQuantity", 13},
                             Miss{miravolt_api::ObjectType_Resource, "OvertimeRate", 59},
                             Miss{miravolt_api::ObjectType_Asset, "AssetDescription", std::nullopt},
                             Miss{miravolt_api::ObjectType_Request, "ActualQuantity", std::nullopt},
                             Miss{miravolt_api::ObjectType_None, "_._", std::nullopt},
                             Miss{miravolt_api::ObjectType_Action, "UserCheck31", std::nullopt},
                             Miss{miravolt_api::ObjectType_Action, "UserCheck0", std::nullopt}}) {
        const meta::AttributeReference attribute(miss.type, miss.path);
        EXPECT_EQ(positionOf(miss.type, miss.path), miss.position) << miss.path;
        EXPECT_EQ(registry->select(attribute), record::selectRecordInputConfiguration(registry->entries(), attribute))
            << miss.path;
    }
}

TEST(RecordInputRegistry, AWildcardEntryTakesEveryFieldAfterItsPositionAlike)
{
    // The index gives the wildcard's position to every attribute first named later, as the scan does.
    std::vector<record::RecordInputConfiguration> entries{
        {.id = "a", .attributes = {custom_fields::attribute(miravolt_api::ObjectType_Asset, "A")}},
        {.id = "any", .attributes = {custom_fields::attribute(miravolt_api::ObjectType_None, "_._")}},
        {.id = "b", .attributes = {custom_fields::attribute(miravolt_api::ObjectType_Asset, "B"),
                                   custom_fields::attribute(miravolt_api::ObjectType_Asset, "A")}},
    };
    // Here "a" is at 0, the wildcard at 1 and "b" at 2. Asset.A keeps 0, although "b" names it
    // again. Asset.B is named only at 2, yet gets 1, because the wildcard comes first. Asset.C is
    // named nowhere and also gets 1.
    const record::RecordInputConfigurations registry(entries);
    for (const char *path : {"A", "B", "C"}) {
        const meta::AttributeReference attribute(miravolt_api::ObjectType_Asset, path);
        EXPECT_EQ(registry.firstPosition(attribute), std::string(path) == "A" ? 0u : 1u) << path;
        EXPECT_EQ(registry.select(attribute), record::selectRecordInputConfiguration(registry.entries(), attribute));
    }
    // An empty registry finds nothing. The check is on the optional itself, which is true when it
    // holds position 0, so a wrong hit on the first entry would not pass unnoticed.
    EXPECT_FALSE(record::RecordInputConfigurations().firstPosition(meta::AttributeReference(miravolt_api::ObjectType_Asset, "A")));
}

TEST(RecordInputRegistry, EachFactoryRunsOncePerRun)
{
    // Keeps its own copy of the pointer, so the comparisons below are between objects and would
    // fail if an install built a second registry with equal contents.
    const record::RecordInputConfigurationsPtr first = custom_fields::recordInputConfigurationRegistry();
    // One call per entry. The count does not depend on which tests ran earlier in the process, as
    // the registry is made once and then reused.
    EXPECT_EQ(custom_fields::recordInputFactoryCalls(), 82u);
    custom_fields::installRecordInputRegistry();
    custom_fields::installRecordInputRegistry();
    EXPECT_EQ(record::recordInputConfigurations(), first);
    EXPECT_EQ(custom_fields::recordInputConfigurationRegistry(), first);
    EXPECT_EQ(custom_fields::recordInputFactoryCalls(), 82u);
    // Installing null leaves an empty registry in place, so recordInputConfigurations() can still
    // be dereferenced. The full registry is not installed again here: code that runs later in this
    // process and needs the installed one has to install it itself.
    record::installRecordInputConfigurations(nullptr);
    EXPECT_EQ(record::recordInputConfigurations()->size(), 0u);
}

TEST(RecordInputRegistry, BuildersAreBoundToTheirEntryNotToTheSharedId)
{
    const record::RecordInputConfigurationsPtr &registry = custom_fields::recordInputConfigurationRegistry();
    // Both entries of "asset_valuation_children_value" carry a read-only rule slot and an input.
    for (std::size_t position : {26u, 27u})
        EXPECT_TRUE(registry->entries()[position].hasInputBuilder) << position;
    // The builder is given with the factory, while form::customInputBuilder() is asked with the
    // position. Were builders kept by id, the second call below would overwrite this one, as both
    // entries have the same id.
    custom_fields::setInputBuilder(&custom_fields::assetValuationChildrenValueInput,
                                   [](meta::FieldState &, QWidget *) -> QWidget * { return new QLabel("children"); });
    custom_fields::setInputBuilder(&custom_fields::assetValuationDepreciateValueInput,
                                   [](meta::FieldState &, QWidget *) -> QWidget * { return new QLabel("depreciate"); });
    ASSERT_TRUE(form::customInputBuilder(26) && form::customInputBuilder(27));
    EXPECT_NE(form::customInputBuilder(26), form::customInputBuilder(27));
    // An empty builder removes the one that was set. Only position 26 is cleared, and the builder
    // at 27 must survive it.
    custom_fields::setInputBuilder(&custom_fields::assetValuationChildrenValueInput, {});
    EXPECT_FALSE(form::customInputBuilder(26));
    EXPECT_TRUE(form::customInputBuilder(27));
    // Clears the second one too, so that no builder from this test stays behind for other tests in
    // the process.
    custom_fields::setInputBuilder(&custom_fields::assetValuationDepreciateValueInput, {});
    // A factory outside the registry has no position to bind to, so the call throws, even though
    // the builder is empty and there would be nothing to set.
    EXPECT_THROW(custom_fields::setInputBuilder(
                     []() -> record::RecordInputConfiguration { return {}; }, {}),
                 std::invalid_argument);
}

} // namespace record_input_registry_test
