#include "meta/metadata/metadata_registry.h"

#include "meta/log/console.h"
#include "meta/metadata/load_meta.h"
#include "meta/metadata/object_type_names.h"
#include "meta/results/stack_trace.h"
#include "meta/results/exception_text.h"
#include "meta/runtime/workers.h"

#include <exception>
#include <functional>

namespace meta {

namespace {

std::shared_ptr<const MetadataRegistry> &applicationRegistry()
{
    static std::shared_ptr<const MetadataRegistry> registry;
    return registry;
}

} // namespace

MetadataRegistry::MetadataRegistry(std::unique_ptr<MiravoltObjectMetaRegistry> objects,
                                   std::unique_ptr<MiravoltFormMetaRegistry> forms)
    : m_objects(std::move(objects)), m_forms(std::move(forms))
{
}

const std::vector<miravolt_api::ObjectType> &MetadataRegistry::objectTypesToLoad()
{
    using namespace miravolt_api;
    static const std::vector<ObjectType> types{
        ObjectType_LogBook, ObjectType_DocumentContainer, ObjectType_AttributeSet, ObjectType_Asset,
        ObjectType_Action, ObjectType_AssetType, ObjectType_Function, ObjectType_OrganisationUnit,
        ObjectType_Location, ObjectType_Hierarchy, ObjectType_Request, ObjectType_Defect,
        ObjectType_AssetInspection, ObjectType_Inspection, ObjectType_StandardAction, ObjectType_StandardDefect,
        ObjectType_StandardInspection, ObjectType_ActionCategory, ObjectType_Contractor, ObjectType_MapView,
        ObjectType_Settings, ObjectType_ExtensionConfiguration, ObjectType_DeteriorationCurve, ObjectType_Resource,
        ObjectType_ResourceM, ObjectType_Calendar, ObjectType_ExpiryDateCalculator,
        ObjectType_ReplacementCostModification, ObjectType_BatchValuation, ObjectType_BatchIndexation,
        ObjectType_BatchDepreciation, ObjectType_BatchRollBack, ObjectType_PostTransactions, ObjectType_User,
        ObjectType_Group, ObjectType_EmailMergeEditor,
    };
    return types;
}

const std::vector<std::string> &MetadataRegistry::formIdsToLoad()
{
    static const std::vector<std::string> ids{
        "asset_type_view", "asset_type_valuation_parameters", "asset_general_information",
        "asset_type_attribute_set_form", "asset_condition", "asset_view", "inspection_form", "asset_identity",
        "asset_life_details", "asset_list_item_summary", "asset_location", "asset_priority_parameters",
        "asset_tree_header", "asset_user_fields", "asset_system_user_fields", "asset_type_user_fields",
        "asset_dimensions", "asset_warranty_details", "asset_type_tree_header", "action_category_user_fields",
        "action_details", "completion_details", "action_completion_view", "action_general_information",
        "action_view", "action_identity", "action_cost_details", "action_user_fields", "asset_inspection_view",
        "asset_inspection_user_fields", "defect_view", "defect_identity", "defect_details", "defect_user_fields",
        "request_view", "function_tree_header", "location_tree_header", "organisation_unit_tree_header",
        "document_container_tree_header", "tree_header", "create_map_view", "standard_action_view",
        "standard_defect_view", "defect_attribute_set_form", "standard_inspection_view", "contractor_view",
        "condition_inspection_history", "standard_action_form_configuration", "attribute_set_view",
        "asset_valuation_view", "valuation_summary_view", "valuation_settings_view", "valuation_details_view",
        "replacement_value_view", "residual_value_view", "retirement_details_view", "attribute_set_view",
        "settings_view", "personal_preferences", "system_options_setting", "assets_system_options",
        "document_storage_system_options", "email_system_options", "action_request_settings", "requests_settings",
        "actions_settings", "calendar_options", "miravolt_mobile_options", "asset_user_field_labels",
        "other_user_field_labels", "map_options", "action_category_view", "extension_configuration_view",
        "trim_options_view", "trim_options_document_registration", "logbook_view", "location_view",
        "hierarchy_view", "standard_action_user_fields", "organisation_unit_view", "function_view",
        "expiry_date_calculator", "replacement_cost_modification", "batch_indexation", "batch_depreciation",
        "batch_valuation", "replacement_cost_modification", "batch_roll_back", "post_transactions", "function_view",
        "resource_labour_view", "resource_equipment_view", "resource_materials_view", "resource_contractors_view",
        "resource_availability_view", "user_view", "group_view", "email_merge_editor_view",
        "standard_defect_form_configuration",
    };
    return ids;
}

QCoro::Task<std::unique_ptr<MetadataRegistry>> MetadataRegistry::load(AssetBundle bundle)
{
    // Every document is read first, in the order below; the parse, the bulk of the work, is
    // shared out over worker threads; the metadata is then built, and every failure printed,
    // one document after another in the same order, as if each had been loaded alone.
    struct Document {
        QString path;
        QByteArray bytes;
        std::exception_ptr error;
        nlohmann::ordered_json parsed;
    };
    const std::vector<miravolt_api::ObjectType> &types = objectTypesToLoad();
    const std::vector<std::string> &formIds = formIdsToLoad();
    std::vector<Document> documents;
    documents.reserve(types.size() + formIds.size());
    for (const miravolt_api::ObjectType type : types)
        documents.emplace_back().path = MiravoltObjectMeta::assetPath(type);
    for (const std::string &id : formIds)
        documents.emplace_back().path = MiravoltFormMeta::assetPath(id);
    for (Document &document : documents) {
        try {
            document.bytes = co_await bundle.read(document.path);
        } catch (...) {
            document.error = std::current_exception();
        }
    }
    const std::function<void(std::size_t)> parse = [&documents](std::size_t index) {
        Document &document = documents[index];
        if (document.error)
            return;
        try {
            document.parsed = parseMeta(document.bytes);
        } catch (...) {
            document.error = std::current_exception();
        }
        document.bytes.clear();
    };
    runInParallel(documents.size(), parse);

    // A document that cannot be read or parsed counts as an empty map, as loadMeta gives it.
    const auto parsed = [&bundle](Document &document) {
        if (document.error) {
            reportUnreadableMeta(bundle, document.path, document.error);
            return nlohmann::ordered_json::object();
        }
        return std::move(document.parsed);
    };

    std::vector<std::unique_ptr<MiravoltObjectMeta>> metas;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const nlohmann::ordered_json json = parsed(documents[i]);
        std::exception_ptr error;
        try {
            metas.push_back(objectMetaFromDocument(types[i], json));
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            consolePrint(objectTypeLabel(types[i]) + ", err: " + exceptionText(error));
    }
    auto objects = std::make_unique<MiravoltObjectMetaRegistry>(std::move(metas));

    std::vector<std::unique_ptr<MiravoltFormMeta>> forms;
    for (std::size_t i = 0; i < formIds.size(); ++i) {
        const nlohmann::ordered_json json = parsed(documents[types.size() + i]);
        std::exception_ptr error;
        try {
            forms.push_back(formMetaFromDocument(formIds[i], json));
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            const std::optional<StackTrace> stack = StackTrace::current();
            consolePrint("form " + formIds[i] + ", err: " + exceptionText(error) + " "
                         + (stack ? stack->text() : std::string()));
        }
    }
    auto formRegistry = std::make_unique<MiravoltFormMetaRegistry>(objects.get(), std::move(forms));
    co_return std::make_unique<MetadataRegistry>(std::move(objects), std::move(formRegistry));
}

void MetadataRegistry::setApplication(std::shared_ptr<const MetadataRegistry> registry)
{
    applicationRegistry() = std::move(registry);
}

const std::shared_ptr<const MetadataRegistry> &MetadataRegistry::application()
{
    return applicationRegistry();
}

std::shared_ptr<const ObjectAttribute> MetadataRegistry::applicationLookup(miravolt_api::ObjectType objectType,
                                                                           const std::string &path)
{
    const std::shared_ptr<const MetadataRegistry> &registry = applicationRegistry();
    if (!registry)
        return nullptr;
    const MiravoltObjectMeta *meta = registry->objects().find(objectType);
    return meta ? meta->getAttribute(path) : nullptr;
}

} // namespace meta
