/*
 * Turns one source of records (a filter id, a map view id or a context name) plus criteria and
 * parameter keys into a find query, and runs it. The factories and fromJson gather their input as
 * Parts for the one constructor; andAllFields, andAnyField and clear then edit the criteria in
 * place. fetchView passes what findQuery builds to the offline store or to the view service.
 * toJson and fromJson store and restore a query, while key and toString describe it as text. Fixed
 * tables, searched from the top, translate between object types, context names and table names.
 */
#include "query/context_query.h"

#include "api/session/programming_error.h"
#include "api/session/session_dependencies.h"
#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "query/query_dependencies.h"
#include "api/signin/current_api_client.h"
#include "wire/forms/numbered_json.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace query {

using miravolt_api::ObjectType;

namespace {

// One row of both type tables below. The views point at string literals, so they stay valid for
// the whole run and the tables can be constexpr.
struct TypeContext {
    ObjectType type;
    std::string_view context;
};

// First match wins.
constexpr std::array contextsOfTypes{
    TypeContext{miravolt_api::ObjectType_Asset, "Assets"},
    TypeContext{miravolt_api::ObjectType_Action, "Actions"},
    TypeContext{miravolt_api::ObjectType_Defect, "Defects"},
    TypeContext{miravolt_api::ObjectType_AssetInspection, "Asset Inspections"},
    TypeContext{miravolt_api::ObjectType_Request, "Requests"},
    TypeContext{miravolt_api::ObjectType_AssetType, "Types"},
    TypeContext{miravolt_api::ObjectType_MapView, "MapViews"},
    TypeContext{miravolt_api::ObjectType_StandardAction, "Standard Actions"},
    TypeContext{miravolt_api::ObjectType_StandardInspection, "Standard Inspections"},
    TypeContext{miravolt_api::ObjectType_StandardDefect, "Standard Defects"},
    TypeContext{miravolt_api::ObjectType_ConditionHistory, "AssetConditionHistoriesForAsset"},
    TypeContext{miravolt_api::ObjectType_Inspection, "Inspection"},
    TypeContext{miravolt_api::ObjectType_Contractor, "Contractors"},
    TypeContext{miravolt_api::ObjectType_FleetForecast, "FleetForecast"},
    TypeContext{miravolt_api::ObjectType_ValuationTransaction, "ValuationTransactions"},
    TypeContext{miravolt_api::ObjectType_LogBook, "Log Book"},
    TypeContext{miravolt_api::ObjectType_CyclicAction, "Cyclic Actions"},
    TypeContext{miravolt_api::ObjectType_Resource, "Resource"},
    TypeContext{miravolt_api::ObjectType_ResourceL, "Labour"},
    TypeContext{miravolt_api::ObjectType_ResourceE, "Equipment"},
    TypeContext{miravolt_api::ObjectType_ResourceM, "Material"},
    TypeContext{miravolt_api::ObjectType_ResourceC, "Contractor"},
    TypeContext{miravolt_api::ObjectType_ExpiryDateCalculator, "Batch Expiry"},
    TypeContext{miravolt_api::ObjectType_ReplacementCostModification, "Replacement Cost Increase"},
    TypeContext{miravolt_api::ObjectType_BatchValuation, "BatchValuation1"},
    TypeContext{miravolt_api::ObjectType_BatchIndexation, "BatchValuation1"},
    TypeContext{miravolt_api::ObjectType_BatchDepreciation, "BatchDepreciation1"},
    TypeContext{miravolt_api::ObjectType_PostTransactions, "PostTrans"},
};

// Exact, case-sensitive; both spellings where the server uses two.
constexpr std::array typesOfContexts{
    TypeContext{miravolt_api::ObjectType_Asset, "Assets"},
    TypeContext{miravolt_api::ObjectType_Action, "Actions"},
    TypeContext{miravolt_api::ObjectType_Defect, "Defects"},
    TypeContext{miravolt_api::ObjectType_AssetInspection, "AssetInspections"},
    TypeContext{miravolt_api::ObjectType_AssetInspection, "Asset Inspections"},
    TypeContext{miravolt_api::ObjectType_Request, "Requests"},
    TypeContext{miravolt_api::ObjectType_AssetType, "Types"},
    TypeContext{miravolt_api::ObjectType_AssetType, "Asset Types"},
    TypeContext{miravolt_api::ObjectType_MapView, "MapViews"},
    TypeContext{miravolt_api::ObjectType_MapView, "Map Views"},
    TypeContext{miravolt_api::ObjectType_StandardAction, "StandardActions"},
    TypeContext{miravolt_api::ObjectType_StandardAction, "Standard Actions"},
    TypeContext{miravolt_api::ObjectType_StandardInspection, "StandardInspection"},
    TypeContext{miravolt_api::ObjectType_StandardInspection, "Standard Inspections"},
    TypeContext{miravolt_api::ObjectType_StandardDefect, "StandardDefect"},
    TypeContext{miravolt_api::ObjectType_StandardDefect, "Standard Defects"},
    TypeContext{miravolt_api::ObjectType_Contractor, "Contractors"},
    TypeContext{miravolt_api::ObjectType_ValuationTransaction, "ValuationTransactions"},
    TypeContext{miravolt_api::ObjectType_ValuationTransaction, "Valuation"},
    TypeContext{miravolt_api::ObjectType_ValuationTransaction, "ValuationTransactionsForAsset"},
    TypeContext{miravolt_api::ObjectType_LogBook, "Log Book"},
    TypeContext{miravolt_api::ObjectType_CyclicAction, "Cyclic Actions"},
    TypeContext{miravolt_api::ObjectType_ExpiryDateCalculator, "Batch Expiry"},
    TypeContext{miravolt_api::ObjectType_ReplacementCostModification, "Replacement Cost Increase"},
    TypeContext{miravolt_api::ObjectType_BatchValuation, "BatchValuation1"},
    TypeContext{miravolt_api::ObjectType_BatchDepreciation, "BatchDepreciation1"},
    TypeContext{miravolt_api::ObjectType_PostTransactions, "PostTrans"},
};

struct TableContext {
    std::string_view table;
    std::string_view context;
};

// Names stand here without a column part, because selectContextForTable cuts the name at the first
// dot. The context can differ from the one given for the matching type: "tblTypes" gives "Asset
// Types", while ObjectType_AssetType gives "Types"; typesOfContexts accepts both.
constexpr std::array contextsOfTables{
    TableContext{"v_Assets", "Assets"},
    TableContext{"v_Actions", "Actions"},
    TableContext{"v_Defects", "Defects"},
    TableContext{"v_AssetInspection", "Asset Inspections"},
    TableContext{"tblTypes", "Asset Types"},
    TableContext{"v_UserHierarchy1", "System Hierarchy 1"},
    TableContext{"v_UserHierarchy2", "System Hierarchy 2"},
    TableContext{"tblFunction", "Functions"},
    TableContext{"v_Requests", "Requests"},
    TableContext{"v_StdActions", "Standard Actions"},
};

// The reference points into `json` and is valid only as long as that object lives unchanged.
const nlohmann::ordered_json &requiredMember(const nlohmann::ordered_json &json, const char *name)
{
    const auto it = json.find(name);
    if (it == json.end())
        throw std::invalid_argument(std::string("ContextQuery: \"") + name + "\" is missing");
    return *it;
}

std::string requiredText(const nlohmann::ordered_json &json, const char *name)
{
    const nlohmann::ordered_json &value = requiredMember(json, name);
    if (!value.is_string())
        throw std::invalid_argument(std::string("ContextQuery: \"") + name + "\" is not text");
    return value.get<std::string>();
}

bool requiredBool(const nlohmann::ordered_json &json, const char *name)
{
    const nlohmann::ordered_json &value = requiredMember(json, name);
    if (!value.is_boolean())
        throw std::invalid_argument(std::string("ContextQuery: \"") + name + "\" is not a boolean");
    return value.get<bool>();
}

// Parses a message stored as JSON text inside a JSON string. `name` serves only the error text, so
// that a bad stored query can be traced to its member.
template <typename Message>
Message messageFromText(const std::string &text, const char *name)
{
    std::optional<Message> message = wire::fromJson<Message>(text);
    if (!message)
        throw std::invalid_argument(std::string("ContextQuery: \"") + name + "\" does not hold a message");
    return std::move(*message);
}

// Only an absent member gives none. One that is present but null, not text or unreadable throws,
// as for a required member.
template <typename Message>
std::optional<Message> optionalMessage(const nlohmann::ordered_json &json, const char *name)
{
    if (!json.contains(name))
        return std::nullopt;
    return messageFromText<Message>(requiredText(json, name), name);
}

miravolt_api::Criteria requiredCriteria(const nlohmann::ordered_json &json)
{
    return messageFromText<miravolt_api::Criteria>(requiredText(json, "criteria"), "criteria");
}

// An integer member above 0, else none.
std::optional<std::int32_t> positiveId(const nlohmann::ordered_json &json, const char *name)
{
    const auto it = json.find(name);
    if (it == json.end() || !it->is_number_integer())
        return std::nullopt;
    // Read as 64 bits before the range check: cut to 32 bits first, 4294967297 would pass as id 1.
    // So 12 gives 12, while 0, -3, 12.0, "12" and 2147483648 give none, and fromJson goes on to
    // the next source instead of reporting a wrong type.
    const auto id = it->get<std::int64_t>();
    if (id <= 0 || id > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(id);
}

template <typename T>
std::string orNull(const std::optional<T> &value)
{
    if (!value)
        return "null";
    // The choice has to be made at compile time, since std::to_string does not accept a
    // std::string.
    if constexpr (std::is_same_v<T, std::string>)
        return *value;
    else
        return std::to_string(*value);
}

// Not a coroutine: the call keeps its own copy of the query.
QCoro::Task<meta::Result<miravolt_api::FindResult>> fetchOnline(miravolt_api::FindQuery findQuery)
{
    return api::currentApiClient().call(
        [findQuery = std::move(findQuery)](const api::Api &api) { return api.view().find(findQuery); });
}

} // namespace

// Takes the parts as they come and does not check that just one source is set. With several,
// findQuery would use the filter before the map view and the map view before the context.
ContextQuery::ContextQuery(Parts parts)
    : m_filterID(parts.filterID)
    , m_context(std::move(parts.context))
    , m_mapViewID(parts.mapViewID)
    , m_parameterObjectKey(std::move(parts.parameterObjectKey))
    , m_parameterObjectKey2(std::move(parts.parameterObjectKey2))
    , m_criteria(parts.criteria ? std::move(*parts.criteria) : miravolt_api::Criteria())
    , m_additionalParameter(parts.additionalParameter ? std::move(*parts.additionalParameter) : miravolt_api::Criteria())
    , m_withoutDefaultCriteria(parts.withoutDefaultCriteria)
    , m_valueKey(std::move(parts.valueKey))
{
}

ContextQuery ContextQuery::forContext(std::string context, ContextOptions options)
{
    return ContextQuery(Parts{
        .context = std::move(context),
        .parameterObjectKey = std::move(options.parameterObjectKey),
        .parameterObjectKey2 = std::move(options.parameterObjectKey2),
        .criteria = std::move(options.criteria),
        .additionalParameter = std::move(options.additionalParameter),
        .withoutDefaultCriteria = options.withoutDefaultCriteria,
        .valueKey = std::move(options.valueKey),
    });
}

// A type without a row in contextsOfTypes gives a query without a source. That is not reported
// here but when findQuery is called, which throws.
ContextQuery ContextQuery::forObjectType(ObjectType type, ObjectTypeOptions options)
{
    return ContextQuery(Parts{
        .context = selectContextForObjectType(type),
        .criteria = std::move(options.criteria),
        .withoutDefaultCriteria = options.withoutDefaultCriteria,
        .valueKey = std::move(options.valueKey),
    });
}

// Tries the sources in the order context, filter, map view and takes the first usable one. An
// empty or non-text context is passed over like an absent one. Once a source is chosen, a missing
// or wrong member that it needs throws; the other sources are not tried.
ContextQuery ContextQuery::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("invalid ContextQuery");
    const auto context = json.find("context");
    if (context != json.end() && context->is_string() && !context->get<std::string>().empty()) {
        // Only a context query reads the parameter keys and the extra parameters back.
        return forContext(context->get<std::string>(),
                          ContextOptions{
                              .additionalParameter = optionalMessage<miravolt_api::Criteria>(json, "additionalParameter"),
                              .criteria = requiredCriteria(json),
                              .parameterObjectKey = optionalMessage<miravolt_api::ObjectKey>(json, "parameterObjectKey"),
                              .parameterObjectKey2 = optionalMessage<miravolt_api::ObjectKey>(json, "parameterObjectKey2"),
                              .withoutDefaultCriteria = requiredBool(json, "withoutDefaultCriteria"),
                          });
    }
    if (const std::optional<std::int32_t> filterID = positiveId(json, "filterID")) {
        return ContextQuery(Parts{
            .filterID = filterID,
            .criteria = requiredCriteria(json),
            .withoutDefaultCriteria = requiredBool(json, "withoutDefaultCriteria"),
        });
    }
    // A map view needs only the default-criteria flag; a "criteria" member is not looked at and
    // the criteria start empty.
    if (const std::optional<std::int32_t> mapViewID = positiveId(json, "mapViewID")) {
        return ContextQuery(Parts{
            .mapViewID = mapViewID,
            .withoutDefaultCriteria = requiredBool(json, "withoutDefaultCriteria"),
        });
    }
    throw std::invalid_argument("invalid ContextQuery");
}

std::optional<miravolt_api::ObjectKey> ContextQuery::filterObjectKey() const
{
    if (!m_filterID || *m_filterID < 1)
        return std::nullopt;
    return meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = *m_filterID});
}

// A context that the table does not know gives ObjectType_None, not an empty optional, so a caller
// has to tell the two cases apart.
std::optional<ObjectType> ContextQuery::objectTypeForContext() const
{
    if (!m_context)
        return std::nullopt;
    return selectObjectTypeForContext(*m_context);
}

// Looks at the first item only. Conditions added by a second andAllFields or andAnyField are not
// seen unless clear was called in between.
std::optional<std::vector<miravolt_api::FieldCriterion>> ContextQuery::fields() const
{
    if (m_criteria.items_size() == 0)
        return std::nullopt;
    const miravolt_api::CriteriaItem &first = m_criteria.items(0);
    if (!first.has_fields() || first.fields().items_size() == 0)
        return std::nullopt;
    // A copy, so the result stays valid when the criteria are changed or cleared afterwards.
    return std::vector<miravolt_api::FieldCriterion>(first.fields().items().begin(), first.fields().items().end());
}

void ContextQuery::andAllFields(const std::vector<miravolt_api::FieldCriterion> &criteria)
{
    m_criteria.set_and_(true);
    appendItems(criteria);
}

void ContextQuery::andAnyField(const std::vector<miravolt_api::FieldCriterion> &criteria)
{
    m_criteria.set_and_(false);
    appendItems(criteria);
}

// Each call adds one item, even for an empty vector; that item then holds an empty list, for which
// fields() gives none if it comes first. The conditions are copied, so the caller's vector may go
// away.
void ContextQuery::appendItems(const std::vector<miravolt_api::FieldCriterion> &criteria)
{
    miravolt_api::FieldCriterionList *list = m_criteria.add_items()->mutable_fields();
    for (const miravolt_api::FieldCriterion &criterion : criteria)
        *list->add_items() = criterion;
}

void ContextQuery::clear()
{
    // The And flag needs no reset: andAllFields and andAnyField both set it before they add their
    // item.
    m_criteria.clear_items();
}

// Works on copies, so the returned query can be changed without touching this object. The page
// number is not set here; fetchView adds it for the online call.
miravolt_api::FindQuery ContextQuery::findQuery(std::optional<std::int32_t> limit) const
{
    miravolt_api::FindQuery query;
    *query.mutable_criteria() = m_criteria;
    query.set_withoutdefaultcriteria(m_withoutDefaultCriteria);
    *query.mutable_additionalparameters() = m_additionalParameter;
    query.set_x_includecoordinates(true);
    // Exactly one source is written. The test is whether an id is present, not whether it is above
    // 0, so a filterID of 0 still wins over a context, unlike in toJson, which leaves such an id
    // out.
    if (m_filterID)
        query.set_filterid(*m_filterID);
    else if (m_mapViewID)
        query.set_mapviewid(*m_mapViewID);
    else if (m_context)
        query.set_context(*m_context);
    else
        throw api::ProgrammingError("a ContextQuery without a filter, a map view or a context has no find query");
    if (m_parameterObjectKey)
        *query.mutable_parameterobjectkey() = *m_parameterObjectKey;
    if (m_parameterObjectKey2)
        *query.mutable_parameterobjectkey2() = *m_parameterObjectKey2;
    // Only a missing limit is replaced by the default; a given 0 is sent as 0.
    query.set_limit(limit.value_or(defaultLimit));
    return query;
}

// A plain function that returns a task: the ProgrammingError of a query without a source is thrown
// by the call itself, not when the task is awaited.
QCoro::Task<meta::Result<miravolt_api::FindResult>> ContextQuery::fetchView(std::int32_t pageNo,
                                                                           std::optional<std::int32_t> limit) const
{
    // Built before anything is awaited: the task does not refer to this query.
    if (api::SessionDependencies::current().offlineModeActive())
        return QueryDependencies::current().fetchViewFromLocalDB(findQuery());
    miravolt_api::FindQuery query = findQuery(limit);
    query.set_pageno(pageNo);
    return fetchOnline(std::move(query));
}

// The members come out in the order they are assigned here, because ordered_json keeps insertion
// order; moving a statement changes the text of every stored form. The valueKey is not written, so
// a query read back has none.
nlohmann::ordered_json ContextQuery::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (m_parameterObjectKey)
        json["parameterObjectKey"] = wire::toNumberedJson(*m_parameterObjectKey);
    if (m_parameterObjectKey2)
        json["parameterObjectKey2"] = wire::toNumberedJson(*m_parameterObjectKey2);
    // An empty context, like an id of 0 or less below, is left out. With no other source, fromJson
    // would reject the result.
    if (m_context && !m_context->empty())
        json["context"] = *m_context;
    if (m_filterID && *m_filterID > 0)
        json["filterID"] = *m_filterID;
    if (m_mapViewID && *m_mapViewID > 0)
        json["mapViewID"] = *m_mapViewID;
    // Written even when empty, as is the flag after it: fromJson requires both for a context or a
    // filter.
    json["criteria"] = wire::toNumberedJson(m_criteria);
    json["withoutDefaultCriteria"] = m_withoutDefaultCriteria;
    // Written only when there are any, so every other stored form stays as it was.
    if (m_additionalParameter.items_size() > 0)
        json["additionalParameter"] = wire::toNumberedJson(m_additionalParameter);
    return json;
}

// Each member that shapes the result has to appear here, or different queries would share a cache
// entry. A plain query for "Assets" gives "ContextQuery(context: Assets,filterID: null,mapViewID:
// null,,, withoutDefaultCriteria: false, valueKey: null, criteria:)". The page number and the
// limit are not part of it.
std::string ContextQuery::key() const
{
    std::string key;
    key.reserve(160);
    key += "ContextQuery(context: ";
    key += orNull(m_context);
    key += ",filterID: ";
    key += orNull(m_filterID);
    key += ",mapViewID: ";
    key += orNull(m_mapViewID);
    // The commas are written even when the parameter keys are absent, which keeps the first key
    // and the second key apart.
    key += ',';
    if (m_parameterObjectKey)
        key += meta::objectKeyString(*m_parameterObjectKey);
    key += ',';
    // A second key of type ObjectType_None counts as absent in this text.
    if (m_parameterObjectKey2 && m_parameterObjectKey2->objecttype() != miravolt_api::ObjectType_None) {
        key += ", ";
        key += meta::objectKeyString(*m_parameterObjectKey2);
    }
    key += ", withoutDefaultCriteria: ";
    key += m_withoutDefaultCriteria ? "true" : "false";
    key += ", valueKey: ";
    key += orNull(m_valueKey);
    key += ", criteria:";
    // Protobuf does not promise the same debug text across library versions, so the key should be
    // compared but not parsed or stored for long.
    key += m_criteria.ShortDebugString();
    // Queries that differ only in their extra parameters (a forecast's date) must not share
    // cached pages.
    if (m_additionalParameter.items_size() > 0) {
        key += ", additionalParameter:";
        key += m_additionalParameter.ShortDebugString();
    }
    key += ')';
    return key;
}

// The parts are joined without a separator, which reads well because a query has one source;
// without any it gives "ContextQuery()".
std::string ContextQuery::toString() const
{
    std::string text = "ContextQuery(";
    if (m_context)
        text += *m_context;
    if (m_filterID)
        text += "filter:" + std::to_string(*m_filterID);
    if (m_mapViewID)
        text += "map view:" + std::to_string(*m_mapViewID);
    text += ')';
    return text;
}

// Two types can share a context, so the way back may end at another type:
// ObjectType_BatchIndexation gives "BatchValuation1", which selectObjectTypeForContext turns into
// ObjectType_BatchValuation.
std::optional<std::string> ContextQuery::selectContextForObjectType(ObjectType type)
{
    for (const TypeContext &entry : contextsOfTypes) {
        if (entry.type == type)
            return std::string(entry.context);
    }
    return std::nullopt;
}

// Not a full inverse of selectContextForObjectType: "Inspection", "Resource" and "FleetForecast"
// have no row in typesOfContexts and give ObjectType_None.
ObjectType ContextQuery::selectObjectTypeForContext(const std::string &context)
{
    for (const TypeContext &entry : typesOfContexts) {
        if (entry.context == context)
            return entry.type;
    }
    return miravolt_api::ObjectType_None;
}

std::string ContextQuery::selectContextForTable(const std::string &name)
{
    // Without a dot, find gives npos and substr keeps the whole name. The view refers to `name`,
    // which outlives the loop, so nothing is copied until a row matches.
    const std::string_view table = std::string_view(name).substr(0, name.find('.'));
    for (const TableContext &entry : contextsOfTables) {
        if (entry.table == table)
            return std::string(entry.context);
    }
    return {};
}

} // namespace query
