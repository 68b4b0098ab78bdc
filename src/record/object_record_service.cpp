#include "record/object_record_service.h"

#include "api/account_service_client.h"
#include "api/action_category_service_client.h"
#include "api/action_service_client.h"
#include "api/asset_inspection_service_client.h"
#include "api/asset_service_client.h"
#include "api/asset_type_service_client.h"
#include "api/contractor_service_client.h"
#include "api/defect_service_client.h"
#include "api/document_service_client.h"
#include "api/function_service_client.h"
#include "api/knowledge_base_service_client.h"
#include "api/location_set_service_client.h"
#include "api/log_book_service_client.h"
#include "api/mail_merge_text_service_client.h"
#include "api/map_view_service_client.h"
#include "api/organisation_unit_service_client.h"
#include "api/request_service_client.h"
#include "api/resource_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/standard_action_service_client.h"
#include "api/standard_defect_service_client.h"
#include "api/standard_inspection_service_client.h"
#include "api/system_service_client.h"
#include "api/user_hierarchy_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/records/any_value_data.h"
#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"
#include "record/extension_configurations.h"
#include "record/object_form_descriptions.h"
#include "record/offline_data.h"
#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/accounts.pb.h"
#include "miravolt_software/api_v4/action_category.pb.h"
#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/financial_utilities.pb.h"
#include "miravolt_software/api_v4/functions.pb.h"
#include "miravolt_software/api_v4/inspection.pb.h"
#include "miravolt_software/api_v4/location_sets.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/organisation_units.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"
#include "miravolt_software/api_v4/system.pb.h"
#include "miravolt_software/api_v4/user_hierarchy.pb.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace record {

namespace {

using namespace miravolt_api;
using MessagePtr = ObjectRecordService::MessagePtr;
using Answer = meta::Result<MessagePtr>;
using Load = std::function<QCoro::Task<Answer>(const ObjectKey &key)>;
// What a key that does not load starts from; null when the row has nothing for it.
using Start = std::function<MessagePtr(const ObjectKey &key, const MessagePtr &initialSource)>;

bool idKey(const ObjectKey &key)
{
    return key.has_int32value() && key.int32value() > 0;
}

bool newKey(const ObjectKey &key)
{
    return key.has_timestampvalue();
}

bool textKey(const ObjectKey &key)
{
    return key.has_stringvalue() && !key.stringvalue().empty();
}

meta::Err notImplemented(const ObjectKey &key)
{
    return meta::Err(meta::ErrStatusCode::unimplemented,
                     "fetchObject for " + meta::objectKeyString(key) + " is not implemented");
}

Answer success(MessagePtr message)
{
    return Answer::success(std::move(message));
}

// The message made shared through one control block type for every message type (std::make_shared
// generates one for each type it makes, and this file makes some sixty).
MessagePtr sharedFetchedMessage(std::unique_ptr<const google::protobuf::Message> message)
{
    return MessagePtr(std::move(message));
}

google::protobuf::Timestamp now()
{
    return meta::dateTimeToTimestamp(meta::clock().now());
}

// One unary call; the response message itself is the answer. `call` takes the API and the
// request and is captureless, so nothing with a destructor is copied into the await.
template <typename Request, typename Call>
QCoro::Task<Answer> send(Request request, Call call)
{
    using Reply = typename api::detail::UnaryReplyOf<std::invoke_result_t<Call &, const api::Api &, const Request &>>::type;
    const meta::Result<Reply> answer =
        co_await api::currentApiClient().call([&request, &call](const api::Api &api) { return call(api, request); });
    if (answer.isFailure())
        co_return answer.template castError<MessagePtr>();
    co_return success(sharedFetchedMessage(std::make_unique<const Reply>(*answer.value())));
}

QCoro::Task<Answer> ready(Answer answer)
{
    co_return answer;
}

template <typename Call>
Load byId(Call call)
{
    return [call](const ObjectKey &key) { return send(meta::toValue(key.int32value()), call); };
}

template <typename Call>
Load byText(Call call)
{
    return [call](const ObjectKey &key) { return send(meta::toValue(key.stringvalue()), call); };
}

template <typename Call>
Load byEmpty(Call call)
{
    return [call](const ObjectKey &) { return send(google::protobuf::Empty(), call); };
}

// A new key starts from the initial source when it is a T.
template <typename T>
Start sourceOnNew()
{
    return [](const ObjectKey &key, const MessagePtr &source) -> MessagePtr {
        return newKey(key) && dynamic_cast<const T *>(source.get()) ? source : nullptr;
    };
}

// A fresh entity whose Record is set and empty.
template <typename T>
MessagePtr freshEntity()
{
    auto entity = std::make_unique<T>();
    entity->mutable_record();
    return sharedFetchedMessage(std::move(entity));
}

template <typename T>
Start freshOnNew()
{
    return [](const ObjectKey &key, const MessagePtr &) { return newKey(key) ? freshEntity<T>() : nullptr; };
}

// Every key: the initial source, else `make()`.
Start sourceOr(std::function<MessagePtr()> make)
{
    return [make = std::move(make)](const ObjectKey &, const MessagePtr &source) { return source ? source : make(); };
}

template <typename T>
MessagePtr empty()
{
    return sharedFetchedMessage(std::make_unique<const T>());
}

// One row of the dispatch: which keys load, how, and what the others start from.
struct Row {
    std::function<bool(const ObjectKey &)> loads;
    Load load;
    Start start;
    // The failure of a key neither loaded nor started: not found rather than not implemented.
    bool notFound = false;
};

const std::map<ObjectType, Row> &dispatchTable()
{
    static const std::map<ObjectType, Row> table = [] {
        std::map<ObjectType, Row> rows;
        const auto always = [](const ObjectKey &) { return true; };
        const auto never = [](const ObjectKey &) { return false; };
        rows[ObjectType_Asset] = {idKey, byId([](const api::Api &a, const auto &r) { return a.asset().getAsset(r); }),
                                  sourceOnNew<AssetEntity>()};
        rows[ObjectType_AssetType] = {
            idKey, byId([](const api::Api &a, const auto &r) { return a.assetType().getAssetType(r); }), {}};
        rows[ObjectType_Action] = {idKey,
                                   byId([](const api::Api &a, const auto &r) { return a.action().getAction(r); }),
                                   sourceOnNew<ActionEntity>()};
        rows[ObjectType_Defect] = {idKey,
                                   byId([](const api::Api &a, const auto &r) { return a.defect().getDefect(r); }),
                                   sourceOnNew<DefectEntity>()};
        rows[ObjectType_DefectHistory] = {
            textKey, byText([](const api::Api &a, const auto &r) { return a.defect().xGetDefectHistory(r); }), {}};
        rows[ObjectType_Request] = {idKey,
                                    byId([](const api::Api &a, const auto &r) { return a.request().getRequest(r); }),
                                    freshOnNew<RequestEntity>()};
        rows[ObjectType_Contractor] = {
            idKey, byId([](const api::Api &a, const auto &r) { return a.contractor().getContractor(r); }),
            freshOnNew<ContractorEntity>()};
        // A code list comes with the cached lists its editor shows; there is no call for one.
        rows[ObjectType_Code] = {never, {}, sourceOr([] { return empty<CodeList>(); })};
        rows[ObjectType_Settings] = {always,
                                     byEmpty([](const api::Api &a, const auto &r) { return a.system().getSettings(r); }),
                                     {}};
        rows[ObjectType_AssetInspection] = {
            idKey, byId([](const api::Api &a, const auto &r) { return a.assetInspection().getAssetInspection(r); }),
            sourceOnNew<AssetInspectionEntity>()};
        rows[ObjectType_MapView] = {
            idKey, byId([](const api::Api &a, const auto &r) { return a.mapView().getMapView(r); }),
            [](const ObjectKey &key, const MessagePtr &) { return newKey(key) ? empty<MapViewRecord>() : nullptr; }};
        rows[ObjectType_StandardAction] = {
            idKey, byId([](const api::Api &a, const auto &r) { return a.standardAction().getStandardAction(r); }), {}};
        rows[ObjectType_StandardDefect] = {
            idKey, byId([](const api::Api &a, const auto &r) { return a.standardDefect().getStandardDefect(r); }), {}};
        rows[ObjectType_ConditionHistory] = {textKey,
                                             [](const ObjectKey &key) {
                                                 if (api::equalOrNewerThanApiVersion("4.3.10"))
                                                     return send(meta::toValue(key.stringvalue()),
                                                                 [](const api::Api &a, const auto &r) {
                                                                     return a.asset().getAssetConditionHistory(r);
                                                                 });
                                                 return send(meta::toValue(key.stringvalue()),
                                                             [](const api::Api &a, const auto &r) {
                                                                 return a.asset().xGetAssetConditionHistory(r);
                                                             });
                                             },
                                             {}};
        rows[ObjectType_StandardInspection] = {
            idKey,
            byId([](const api::Api &a, const auto &r) { return a.standardInspection().getStandardInspection(r); }),
            {}};
        rows[ObjectType_AttributeSet] = {idKey,
                                         [](const ObjectKey &key) {
                                             GetAttributeSetQuery query;
                                             *query.mutable_attributesetkey() = key;
                                             query.set_attributetype(key.objecttype());
                                             return send(query, [](const api::Api &a, const auto &r) {
                                                 return a.knowledgeBase().getAttributeSetById(r);
                                             });
                                         },
                                         {}};
        rows[ObjectType_ActionCategory] = {
            idKey, byId([](const api::Api &a, const auto &r) { return a.actionCategory().getActionCategory(r); }),
            freshOnNew<ActionCategoryEntity>()};
        rows[ObjectType_ExtensionConfiguration] = {
            always,
            [](const ObjectKey &) {
                return ready(success(
                    std::make_shared<const GetExtensionConfigurationsResult>(extensionConfigurations().result())));
            },
            {}};
        rows[ObjectType_LogBook] = {
            [](const ObjectKey &key) { return !newKey(key); },
            byId([](const api::Api &a, const auto &r) { return a.logBook().loadLogBook(r); }),
            [](const ObjectKey &, const MessagePtr &source) { return source ? source : empty<LogBookRecord>(); }};
        rows[ObjectType_Location] = {
            idKey, byId([](const api::Api &a, const auto &r) { return a.location().getLocationSet(r); }),
            freshOnNew<LocationSetEntity>()};
        rows[ObjectType_OrganisationUnit] = {
            idKey, byId([](const api::Api &a, const auto &r) { return a.organisationUnit().getOrganisationUnit(r); }),
            freshOnNew<OrganisationUnitEntity>()};
        rows[ObjectType_Function] = {
            idKey, byId([](const api::Api &a, const auto &r) { return a.function().getFunction(r); }),
            freshOnNew<FunctionEntity>()};
        rows[ObjectType_Hierarchy] = {
            [](const ObjectKey &key) { return key.has_int32value(); },
            byId([](const api::Api &a, const auto &r) { return a.userHierarchy().getUserHierarchy(r); }),
            sourceOnNew<UserHierarchyEntity>()};
        const Row resource{idKey, byId([](const api::Api &a, const auto &r) { return a.resources().getResource(r); }),
                           [](const ObjectKey &, const MessagePtr &) { return empty<ResourceEntity>(); }};
        for (ObjectType type : {ObjectType_Resource, ObjectType_ResourceL, ObjectType_ResourceE, ObjectType_ResourceM,
                                ObjectType_ResourceC})
            rows[type] = resource;
        rows[ObjectType_ExpiryDateCalculator] = {never, {}, sourceOr([] {
                                                     auto message =
                                                         std::make_shared<ExpiryDateRecalculationProcessParameters>();
                                                     *message->mutable_transactiondate() = now();
                                                     return MessagePtr(message);
                                                 })};
        rows[ObjectType_ReplacementCostModification] = {
            never, {}, sourceOr(empty<ReplacementCostModificationProcessParameters>)};
        rows[ObjectType_BatchIndexation] = {never, {}, sourceOr([] {
                                                auto message = std::make_shared<IndexationUpdateProcessParameters>();
                                                *message->mutable_valuationdate() = now();
                                                return MessagePtr(message);
                                            })};
        rows[ObjectType_BatchDepreciation] = {never, {}, sourceOr([] {
                                                  auto message =
                                                      std::make_shared<DepreciationRecalculationProcessParameters>();
                                                  *message->mutable_valuationdate() = now();
                                                  return MessagePtr(message);
                                              })};
        rows[ObjectType_BatchValuation] = {never, {}, sourceOr([] {
                                               auto message = std::make_shared<RevaluationProcessParameters>();
                                               *message->mutable_valuationdate() = now();
                                               return MessagePtr(message);
                                           })};
        rows[ObjectType_BatchRollBack] = {never, {}, sourceOr(empty<BatchRollbackProcessParameters>)};
        rows[ObjectType_PostTransactions] = {never, {}, sourceOr([] {
                                                 auto message =
                                                     std::make_shared<PostTransactionsProcessParametersMarkAsPosting>();
                                                 *message->mutable_postdate() = now();
                                                 return MessagePtr(message);
                                             })};
        rows[ObjectType_User] = {idKey,
                                 [](const ObjectKey &key) {
                                     GetUserQuery query;
                                     *query.mutable_userobjectkey() = key;
                                     return send(query,
                                                 [](const api::Api &a, const auto &r) { return a.account().getUser(r); });
                                 },
                                 freshOnNew<UserEntity>(), true};
        rows[ObjectType_Group] = {idKey,
                                  [](const ObjectKey &key) {
                                      GetGroupQuery query;
                                      *query.mutable_groupobjectkey() = key;
                                      return send(query,
                                                  [](const api::Api &a, const auto &r) { return a.account().getGroup(r); });
                                  },
                                  freshOnNew<GroupEntity>(), true};
        rows[ObjectType_EmailMergeEditor] = {
            always,
            byEmpty([](const api::Api &a, const auto &r) { return a.mailServiceMergeText().getAllEmailTemplates(r); }),
            {}};
        return rows;
    }();
    return table;
}

// The stored details of the key merged into a new T: nothing without details; a text that
// does not read fails rather than giving a half-filled entity.
template <typename T>
QCoro::Task<std::optional<Answer>> fromDetails(ObjectKey key, bool emptyWithoutDetails)
{
    const std::optional<std::string> details = co_await offlineData().getLocalObjectData(key);
    if (!details) {
        if (emptyWithoutDetails)
            co_return success(freshEntity<T>());
        co_return std::nullopt;
    }
    auto entity = std::make_unique<T>();
    const wire::ReadOutcome read = wire::mergeFromNumberedJson(*details, *entity);
    if (!read)
        co_return Answer(meta::Err(meta::ErrStatusCode::failed_precondition,
                                   "could not read the offline copy of " + meta::objectKeyString(key) + ": " +
                                       read.error()));
    co_return success(sharedFetchedMessage(std::move(entity)));
}

template <typename T>
std::optional<Answer> sourceIf(const ObjectKey &key, const MessagePtr &source)
{
    if (dynamic_cast<const T *>(source.get()))
        return success(source);
    return Answer(notImplemented(key));
}

} // namespace

QCoro::Task<std::optional<Answer>> ObjectRecordService::fetchObjectDataFromLocalDB(ObjectKey key,
                                                                                  MessagePtr initialSource)
{
    const bool isId = idKey(key);
    const bool isNew = newKey(key);
    switch (key.objecttype()) {
    case ObjectType_Asset:
        if (isId)
            co_return co_await fromDetails<AssetEntity>(key, false);
        if (isNew)
            co_return sourceIf<AssetEntity>(key, initialSource);
        break;
    case ObjectType_AssetType:
        if (isId) {
            const std::optional<AssetTypeEntity> stored = co_await offlineData().getAssetTypeList(key.int32value());
            co_return stored ? success(std::make_shared<const AssetTypeEntity>(*stored)) : Answer::empty();
        }
        break;
    case ObjectType_Action:
        if (isId)
            co_return co_await fromDetails<ActionEntity>(key, true);
        if (isNew)
            co_return sourceIf<ActionEntity>(key, initialSource);
        break;
    case ObjectType_Defect:
        if (isId)
            co_return co_await fromDetails<DefectEntity>(key, false);
        if (isNew)
            co_return sourceIf<DefectEntity>(key, initialSource);
        break;
    case ObjectType_Request:
        if (isId)
            co_return co_await fromDetails<RequestEntity>(key, false);
        if (isNew)
            co_return success(freshEntity<RequestEntity>());
        break;
    case ObjectType_Settings:
        co_return success(empty<SettingsRecord>());
    case ObjectType_Contractor:
        if (isId) {
            const std::optional<ContractorEntity> stored = co_await offlineData().getContractorDataByObjectKey(key);
            if (!stored)
                co_return std::nullopt;
            co_return success(std::make_shared<const ContractorEntity>(*stored));
        }
        if (isNew)
            co_return success(freshEntity<ContractorEntity>());
        break;
    case ObjectType_AssetInspection:
        if (isId)
            co_return success(empty<AssetInspectionEntity>());
        if (isNew)
            co_return sourceIf<AssetInspectionEntity>(key, initialSource);
        break;
    case ObjectType_MapView:
        if (isNew)
            co_return success(empty<MapViewRecord>());
        break;
    default:
        break;
    }
    co_return Answer(notImplemented(key));
}

QCoro::Task<Answer> ObjectRecordService::fetchObject(ObjectKey key, MessagePtr initialSource)
{
    if (offlineModeActive()) {
        std::optional<Answer> local = co_await fetchObjectDataFromLocalDB(key, initialSource);
        if (local)
            co_return std::move(*local);
    }
    if (meta::hasMultipleSelection(key))
        co_return success(empty<google::protobuf::Empty>());

    const auto &table = dispatchTable();
    const auto row = table.find(key.objecttype());
    if (row == table.end())
        co_return Answer(notImplemented(key));
    if (row->second.loads(key))
        co_return co_await row->second.load(key);
    if (row->second.start) {
        if (MessagePtr start = row->second.start(key, initialSource))
            co_return success(std::move(start));
    }
    if (row->second.notFound && !newKey(key))
        co_return Answer(
            meta::Err(meta::ErrStatusCode::not_found, "Record not found for " + meta::objectKeyString(key)));
    co_return Answer(notImplemented(key));
}

MessagePtr ObjectRecordService::getEmptyFetchObject(ObjectType type)
{
    switch (type) {
    case ObjectType_AssetInspection: {
        auto entity = std::make_shared<AssetInspectionEntity>();
        entity->mutable_record()->mutable_inspection();
        return entity;
    }
    case ObjectType_Asset: return freshEntity<AssetEntity>();
    case ObjectType_Action: return freshEntity<ActionEntity>();
    case ObjectType_Defect: return freshEntity<DefectEntity>();
    case ObjectType_ExtensionConfiguration: return empty<GetExtensionConfigurationsResult>();
    default: return nullptr;
    }
}

const meta::MiravoltFormMeta &ObjectRecordService::formMetadata(ObjectType type)
{
    const ObjectFormDescription &description = ObjectFormDescriptionRegistry::find(type);
    const std::shared_ptr<const meta::MetadataRegistry> &registry = meta::MetadataRegistry::application();
    if (!registry)
        throw std::logic_error("the metadata registry is not loaded");
    const meta::MiravoltFormMeta *form = registry->forms().find(description.formId);
    if (!form)
        throw std::out_of_range("no form metadata for the form id '" + description.formId + "'");
    return *form;
}

QCoro::Task<meta::Result<std::vector<Document>>> ObjectRecordService::fetchDocumentList(ObjectKey key)
{
    using Documents = meta::Result<std::vector<Document>>;
    if (offlineModeActive())
        co_return co_await fetchDocumentListInOfflineMode(key);
    GetDocumentsQuery query;
    *query.mutable_objectkey() = key;
    const Answer answer =
        co_await send(query, [](const api::Api &a, const auto &r) { return a.documents().getDocuments(r); });
    if (answer.isFailure())
        co_return answer.castError<std::vector<Document>>();
    const auto &result = dynamic_cast<const GetDocumentsResult &>(**answer.value());
    std::vector<Document> documents(result.documents().begin(), result.documents().end());
    meta::consolePrint("found " + std::to_string(documents.size()) + " documents");
    co_return Documents::success(std::move(documents));
}

QCoro::Task<meta::Result<std::vector<Document>>> ObjectRecordService::fetchDocumentListInOfflineMode(ObjectKey key)
{
    FindQuery query;
    query.set_context("DocumentList");
    *query.mutable_parameterobjectkey() = key;
    const MessagePtr stored = co_await offlineData().getViewFindResultData(query);
    const std::optional<GetDocumentsResult> added = co_await offlineData().getStashDocumentList(key);
    std::vector<Document> documents;
    if (const auto *result = dynamic_cast<const GetDocumentsResult *>(stored.get()))
        documents.assign(result->documents().begin(), result->documents().end());
    if (added)
        documents.insert(documents.end(), added->documents().begin(), added->documents().end());
    co_return meta::Result<std::vector<Document>>::success(std::move(documents));
}

} // namespace record
