#include "meta/metadata/metadata_registry.h"

#include "meta/log/console.h"
#include "meta/metadata/load_meta.h"
#include "meta/metadata/object_type_names.h"
#include "meta/metadata/parsed_meta.h"
#include "meta/results/stack_trace.h"
#include "meta/results/exception_text.h"
#include "meta/runtime/workers.h"

#include <QFile>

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

namespace {

// One document of a load: read, then parsed, then built.
struct MetaDocument {
    QString path;
    QByteArray bytes;
    // Reading or parsing failed.
    std::exception_ptr error;
    nlohmann::ordered_json parsed;
    // Read and parsed (or failed to parse) ahead of the load, on a worker thread.
    bool done = false;

    // Built, here or ahead on a worker thread, which kept what building printed.
    bool built = false;
    std::unique_ptr<MiravoltObjectMeta> object;
    std::unique_ptr<MiravoltFormMeta> form;
    std::exception_ptr buildError;
    std::vector<std::string> printed;
};

std::size_t metaDocumentCount()
{
    return MetadataRegistry::objectTypesToLoad().size() + MetadataRegistry::formIdsToLoad().size();
}

// The asset path of the document at `index` of the load order (an object type's names come
// from the descriptor of the type enumeration).
QString metaDocumentPath(std::size_t index)
{
    const std::vector<miravolt_api::ObjectType> &types = MetadataRegistry::objectTypesToLoad();
    if (index < types.size())
        return MiravoltObjectMeta::assetPath(types[index]);
    return MiravoltFormMeta::assetPath(MetadataRegistry::formIdsToLoad()[index - types.size()]);
}

std::vector<MetaDocument> metaDocuments()
{
    std::vector<MetaDocument> documents(metaDocumentCount());
    for (std::size_t i = 0; i < documents.size(); ++i)
        documents[i].path = metaDocumentPath(i);
    return documents;
}

void parseMetaDocument(MetaDocument &document)
{
    if (document.error)
        return;
    try {
        document.parsed = parseMeta(document.bytes);
    } catch (...) {
        document.error = std::current_exception();
    }
    document.bytes.clear();
}

// Builds the object or form metadata of the document at `index` of the load order. A document
// that cannot be read or parsed counts as an empty map, as loadMeta gives it.
void buildMetaDocument(MetaDocument &document, std::size_t index)
{
    const std::vector<miravolt_api::ObjectType> &types = MetadataRegistry::objectTypesToLoad();
    const nlohmann::ordered_json json = document.error ? nlohmann::ordered_json::object() : std::move(document.parsed);
    try {
        if (index < types.size())
            document.object = objectMetaFromDocument(types[index], json);
        else
            document.form = formMetaFromDocument(MetadataRegistry::formIdsToLoad()[index - types.size()], json);
    } catch (...) {
        document.buildError = std::current_exception();
    }
    document.built = true;
}

// Takes one of the program's documents from the parsed form the build made of its YAML, where
// the program carries one; otherwise leaves it to be parsed from its YAML.
void takeParsedForm(MetaDocument &document)
{
    QFile parsed(QStringLiteral(":/") + parsedMetaAssetPath(document.path));
    if (!parsed.open(QIODevice::ReadOnly))
        return;
    try {
        document.parsed = decodeParsedMeta(parsed.readAll());
        document.done = true;
    } catch (...) {
        // Not parsed at build time (an empty file): its YAML is parsed, and its failure reported.
    }
}

// Reads, parses and builds one of the program's documents on a worker thread: from its parsed
// form where the program carries one, else from its YAML. A document whose YAML cannot be read
// is left to the load, which reads it and reports the failure in its place; what building
// prints is kept for the load to print in its place.
void prefetchMetaDocument(MetaDocument &document, std::size_t index)
{
    document.path = metaDocumentPath(index);
    takeParsedForm(document);
    if (!document.done) {
        QFile file(QStringLiteral(":/") + document.path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        document.bytes = file.readAll();
        parseMetaDocument(document);
        document.done = true;
    }
    ThreadConsoleHold hold;
    buildMetaDocument(document, index);
    document.printed = hold.take();
}

// The program's documents read, parsed and built on worker threads ahead of the start-up's
// load. Two threads do it all in a few milliseconds, before the load asks for them; more would
// only slow the start-up's own thread, whose page faults and libraries they hold up.
constexpr int metaPrefetchThreads = 2;

struct MetaPrefetch {
    // Their paths too are found on the workers.
    std::vector<MetaDocument> documents = std::vector<MetaDocument>(metaDocumentCount());
    ParallelJob job{documents.size(), [this](std::size_t index) { prefetchMetaDocument(documents[index], index); },
                    metaPrefetchThreads};
};

std::unique_ptr<MetaPrefetch> &applicationPrefetch()
{
    static std::unique_ptr<MetaPrefetch> prefetch;
    return prefetch;
}

QCoro::Task<std::unique_ptr<MetadataRegistry>> loadMetaDocuments(AssetBundle bundle, std::vector<MetaDocument> documents)
{
    // Every document is read first, in the order below; the parse, the bulk of the work, is
    // shared out over worker threads; the metadata is then built (unless a prefetch built it),
    // and every failure printed, one document after another in the same order, as if each had
    // been loaded alone.
    const std::vector<miravolt_api::ObjectType> &types = MetadataRegistry::objectTypesToLoad();
    const std::vector<std::string> &formIds = MetadataRegistry::formIdsToLoad();
    std::vector<std::size_t> toParse;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        MetaDocument &document = documents[i];
        if (document.done)
            continue;
        try {
            document.bytes = co_await bundle.read(document.path);
        } catch (...) {
            document.error = std::current_exception();
        }
        toParse.push_back(i);
    }
    runInParallel(toParse.size(), [&documents, &toParse](std::size_t index) { parseMetaDocument(documents[toParse[index]]); });

    std::vector<std::unique_ptr<MiravoltObjectMeta>> metas;
    std::vector<std::unique_ptr<MiravoltFormMeta>> forms;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        MetaDocument &document = documents[i];
        if (document.error)
            reportUnreadableMeta(bundle, document.path, document.error);
        if (document.built)
            replayConsole(document.printed);
        else
            buildMetaDocument(document, i);
        if (i < types.size()) {
            if (document.buildError)
                consolePrint(objectTypeLabel(types[i]) + ", err: " + exceptionText(document.buildError));
            else
                metas.push_back(std::move(document.object));
        } else if (document.buildError) {
            const std::optional<StackTrace> stack = StackTrace::current();
            consolePrint("form " + formIds[i - types.size()] + ", err: " + exceptionText(document.buildError) + " "
                         + (stack ? stack->text() : std::string()));
        } else {
            forms.push_back(std::move(document.form));
        }
    }
    auto objects = std::make_unique<MiravoltObjectMetaRegistry>(std::move(metas));
    auto formRegistry = std::make_unique<MiravoltFormMetaRegistry>(objects.get(), std::move(forms));
    co_return std::make_unique<MetadataRegistry>(std::move(objects), std::move(formRegistry));
}

} // namespace

QCoro::Task<std::unique_ptr<MetadataRegistry>> MetadataRegistry::load(AssetBundle bundle)
{
    co_return co_await loadMetaDocuments(std::move(bundle), metaDocuments());
}

QCoro::Task<std::unique_ptr<MetadataRegistry>> MetadataRegistry::load()
{
    std::vector<MetaDocument> documents = metaDocuments();
    for (MetaDocument &document : documents)
        takeParsedForm(document);
    co_return co_await loadMetaDocuments(AssetBundle::application(), std::move(documents));
}

void MetadataRegistry::prefetchApplication()
{
    if (!applicationPrefetch())
        applicationPrefetch() = std::make_unique<MetaPrefetch>();
}

QCoro::Task<std::unique_ptr<MetadataRegistry>> MetadataRegistry::loadApplication()
{
    const std::unique_ptr<MetaPrefetch> prefetch = std::move(applicationPrefetch());
    if (!prefetch)
        co_return co_await load();
    // The worker threads catch every failure; the calls not yet begun run here.
    prefetch->job.finish();
    co_return co_await loadMetaDocuments(AssetBundle::application(), std::move(prefetch->documents));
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
