#pragma once

// The query behind every list, map layer, look-up and related-object tab: one of a saved
// filter, a server list context or a map view, up to two parameter object keys, client
// criteria and extra parameters. It builds the view service's find query, fetches one page
// online or from the offline store, has a JSON form (preferences, map state files, object
// keys of pinned lists) and a text key that identifies its cached result pages.
//
// A query is of one kind: the constructors set only one of filterID, mapViewID and context.
// Queries are values; a copy is deep.

#include "meta/results/result.h"
#include "query/map_objects.h"

#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace query {

// What the plain constructor stores; absent criteria and extra parameters become empty.
struct ContextQueryParts {
    std::optional<std::string> context;
    std::optional<std::int32_t> filterID;
    std::optional<std::int32_t> mapViewID;
    std::optional<miravolt_api::ObjectKey> parameterObjectKey;
    std::optional<miravolt_api::ObjectKey> parameterObjectKey2;
    std::optional<miravolt_api::Criteria> criteria;
    std::optional<miravolt_api::Criteria> additionalParameter;
    bool withoutDefaultCriteria = false;
    std::optional<std::string> valueKey;
};

struct ContextQueryContextOptions {
    std::optional<miravolt_api::Criteria> additionalParameter;
    std::optional<miravolt_api::Criteria> criteria;
    std::optional<miravolt_api::ObjectKey> parameterObjectKey;
    std::optional<miravolt_api::ObjectKey> parameterObjectKey2;
    std::optional<std::string> valueKey;
    bool withoutDefaultCriteria = false;
};

struct ContextQueryObjectTypeOptions {
    std::optional<miravolt_api::Criteria> criteria;
    std::optional<std::string> valueKey;
    bool withoutDefaultCriteria = false;
};

class ContextQuery {
public:
    static constexpr std::int32_t defaultLimit = 3000;
    // The most objects one map query asks for.
    static constexpr std::int32_t mapObjectsLimit = 10000;

    using Parts = ContextQueryParts;
    using ContextOptions = ContextQueryContextOptions;
    using ObjectTypeOptions = ContextQueryObjectTypeOptions;

    explicit ContextQuery(Parts parts = {});
    static ContextQuery forContext(std::string context, ContextOptions options = {});
    // The list context of `type` (selectContextForObjectType); no parameter keys.
    static ContextQuery forObjectType(miravolt_api::ObjectType type, ObjectTypeOptions options = {});
    // A deep copy of `other`.
    static ContextQuery copyWith(const ContextQuery &other) { return other; }
    // Reads the JSON form. Throws std::invalid_argument: "invalid ContextQuery" when no
    // source is present and valid, or a text naming the member that is missing or of the
    // wrong type.
    static ContextQuery fromJson(const nlohmann::ordered_json &json);

    const std::optional<std::int32_t> &filterID() const { return m_filterID; }
    const std::optional<std::string> &context() const { return m_context; }
    const std::optional<std::int32_t> &mapViewID() const { return m_mapViewID; }
    const std::optional<miravolt_api::ObjectKey> &parameterObjectKey() const { return m_parameterObjectKey; }
    const std::optional<miravolt_api::ObjectKey> &parameterObjectKey2() const { return m_parameterObjectKey2; }
    const miravolt_api::Criteria &criteria() const { return m_criteria; }
    const miravolt_api::Criteria &additionalParameter() const { return m_additionalParameter; }
    bool withoutDefaultCriteria() const { return m_withoutDefaultCriteria; }
    const std::optional<std::string> &valueKey() const { return m_valueKey; }

    // (Filter, filterID) when filterID is 1 or more.
    std::optional<miravolt_api::ObjectKey> filterObjectKey() const;
    // The object type of the context; none without a context.
    std::optional<miravolt_api::ObjectType> objectTypeForContext() const;
    // The conditions of the first criteria item when it holds a non-empty Fields list; the
    // find tool and the filter bars restore their last conditions from it.
    std::optional<std::vector<miravolt_api::FieldCriterion>> fields() const;

    // Sets And, then appends one item whose Fields hold `criteria` in order. And applies to
    // the whole criteria, so it also changes how earlier items combine.
    void andAllFields(const std::vector<miravolt_api::FieldCriterion> &criteria);
    // Clears And, then appends one item as andAllFields does.
    void andAnyField(const std::vector<miravolt_api::FieldCriterion> &criteria);
    // Removes every criteria item; And and the extra parameters stay.
    void clear();

    // The view service's query: copies of the criteria and extra parameters, coordinates
    // included, the source (filter, else map view, else context), the parameter keys, and
    // `limit` (3000 when not given). Throws api::ProgrammingError for a query without source.
    miravolt_api::FindQuery findQuery(std::optional<std::int32_t> limit = std::nullopt) const;

    // One page of results. Offline, the offline store's answer to the query with the default
    // limit and no page number (a success without value when it has none); online, one
    // ViewService/Find with `pageNo` through the API client, its result unchanged.
    QCoro::Task<meta::Result<miravolt_api::FindResult>> fetchView(std::int32_t pageNo = 1,
                                                                  std::optional<std::int32_t> limit = std::nullopt) const;

    // The spatial query of a map layer: findQuery with the map limit, the zoom level when
    // given, the bounds (south-west and north-east corners) unless they are empty, and from
    // API 4.1.6 the selected layers' filter ids.
    miravolt_api::FindQuery createFindQuery(const std::optional<meta::LatLngBounds> &bounds,
                                            std::optional<int> zoomLevel,
                                            const std::set<std::int32_t> &selectedFilterIds) const;

    // The map objects of the query, by the server's API version and offline mode: before
    // 4.0.2 the first page of the list query converted (recordSetToMapObjectsRecordSet);
    // offline the offline store's objects of the map view (a success without value for a
    // query without one); before 4.3.5 one ViewService/FindMapObjects, its result unchanged;
    // else the stream ViewService/FindMapObjectsStream merged chunk by chunk with progress
    // per layer (MapObjectsAccumulator).
    QCoro::Task<MapObjectsAnswer> fetchMapObjects(MapObjectsRequest request) const;

    // The JSON form: the parameter keys and the criteria as numbered JSON texts, the context
    // when not empty, the ids when above 0, the default-criteria flag, and the extra
    // parameters when they hold items.
    nlohmann::ordered_json toJson() const;
    // The cache key of the query's result pages; built afresh on every call.
    std::string key() const;
    // A short form for the console: ContextQuery(Assets), ContextQuery(filter:12).
    std::string toString() const;

    static std::optional<std::string> selectContextForObjectType(miravolt_api::ObjectType type);
    // Exact and case-sensitive; ObjectType_None for any other text.
    static miravolt_api::ObjectType selectObjectTypeForContext(const std::string &context);
    // The context of a view or table name ("v_Assets.AssetID" gives "Assets"); empty for any
    // other name.
    static std::string selectContextForTable(const std::string &name);

private:
    void appendItems(const std::vector<miravolt_api::FieldCriterion> &criteria);

    std::optional<std::int32_t> m_filterID;
    std::optional<std::string> m_context;
    std::optional<std::int32_t> m_mapViewID;
    std::optional<miravolt_api::ObjectKey> m_parameterObjectKey;
    std::optional<miravolt_api::ObjectKey> m_parameterObjectKey2;
    miravolt_api::Criteria m_criteria;
    miravolt_api::Criteria m_additionalParameter;
    bool m_withoutDefaultCriteria = false;
    std::optional<std::string> m_valueKey;
};

} // namespace query
