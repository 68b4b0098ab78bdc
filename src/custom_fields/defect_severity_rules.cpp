/*
 * Reads a defect's ids from its record, wraps two server calls as cached values keyed by those
 * ids, and picks from their answers what the fields show. The ids come first: they decide whether
 * the fields are visible and they form the cache keys. The selection functions work on plain lists
 * and don't touch the network, so they give the same answer for the same input. Unreadable ids
 * count as 0, and a missing match is an empty optional rather than an error.
 */
#include "custom_fields/defect_severity_rules.h"

#include "custom_fields/rule_reading.h"

#include "api/defect_service_client.h"
#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/records/record.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>

namespace custom_fields {

using namespace miravolt_api;

namespace {

// A failed read is logged and becomes 0, the same as an unset value. For the standard defect or
// the asset priority this hides the fields; for the severity it means none is chosen.
std::int64_t idOr0(const meta::Record *record, const std::string &name)
{
    try {
        return currentId(record, name).value_or(0);
    } catch (...) {
        logRuleFailure(std::current_exception());
        return 0;
    }
}

QCoro::Task<meta::Result<StandardDefectSeverities>> getSeverities(std::int64_t stdDefectId)
{
    // The call's lambda refers to this local across the co_await; that works because locals of a
    // coroutine live in its frame while it is suspended.
    ListStandardDefectResponsesQuery query;
    query.add_stddefectids(static_cast<std::int32_t>(stdDefectId));
    const meta::Result<ListStandardDefectResponsesResult> answer = co_await api::currentApiClient().call(
        [&query](const api::Api &api) { return api.knowledgeBase().listStandardDefectResponses(query); });
    if (answer.isFailure())
        co_return answer.castError<StandardDefectSeverities>();
    StandardDefectSeverities severities;
    // A successful answer without a value becomes a successful empty list, not a failure.
    if (answer.value())
        severities.assign(answer.value()->severities().begin(), answer.value()->severities().end());
    co_return meta::Result<StandardDefectSeverities>::success(std::move(severities));
}

QCoro::Task<meta::Result<CalculateDefectResponseDateResult>> getResponseDate(std::int64_t defectId,
                                                                             std::int64_t severityId)
{
    using Answer = meta::Result<CalculateDefectResponseDateResult>;
    // Kept apart from the request because the answer is compared with it below.
    CalculateDefectResponseDateParameters parameters;
    parameters.set_defectid(static_cast<std::int32_t>(defectId));
    parameters.set_severityid(static_cast<std::int32_t>(severityId));
    CalculateDefectResponseDateRequest request;
    *request.add_parameters() = parameters;
    const meta::Result<CalculateDefectResponseDateResponse> answer = co_await api::currentApiClient().call(
        [&request](const api::Api &api) { return api.defect().calculateDefectResponseDate(request); });
    if (answer.isFailure())
        co_return answer.castError<CalculateDefectResponseDateResult>();
    // Compares the whole message, not just one id: asked for defect 12 and severity 3, a result
    // for defect 12 and severity 4 is passed over.
    if (answer.value())
        for (const CalculateDefectResponseDateResult &result : answer.value()->results())
            if (google::protobuf::util::MessageDifferencer::Equals(result.parameters(), parameters))
                co_return Answer::success(result);
    // Reached when the call succeeded but no result fits; callers see an empty value, not a
    // failure.
    co_return Answer::empty();
}

} // namespace

DefectParameters defectParameters(const meta::Record *record)
{
    DefectParameters parameters;
    if (!record)
        return parameters;
    const ObjectKey &own = record->recordKey().objectKey();
    // Zero keeps configured() false, so an unsaved defect, or one whose key holds no integer, has
    // its severity fields hidden.
    parameters.defectId = own.has_int32value() ? own.int32value() : 0;
    parameters.stdDefectId = idOr0(record, "StdDefectID");
    parameters.assetPriority = idOr0(record, "SysUserHierarchy1");
    parameters.severityId = idOr0(record, "SeverityID");
    return parameters;
}

// A null record gives all zeros and is therefore hidden.
bool defectSeverityFieldsHidden(const meta::Record *record) { return !defectParameters(record).configured(); }

meta::FutureValue<StandardDefectSeverities> standardDefectSeverities(std::int64_t stdDefectId,
                                                                      const std::string &suffix)
{
    // Id 7 with "-severity" gives the key "StandardDefectResponses(7)-severity". The loader
    // captures the id by value because it can run after this function has returned, and it ignores
    // the earlier value it is handed.
    return meta::FutureValue<StandardDefectSeverities>(
        "StandardDefectResponses(" + std::to_string(stdDefectId) + ")" + suffix,
        [stdDefectId](std::optional<StandardDefectSeverities>) { return getSeverities(stdDefectId); },
        defectSeverityMaxAge);
}

meta::FutureValue<CalculateDefectResponseDateResult> defectResponseDate(std::int64_t defectId, std::int64_t severityId)
{
    // Both ids are part of the key, as in "StandardDefectResponseDate(12,3)", since the date
    // depends on both.
    return meta::FutureValue<CalculateDefectResponseDateResult>(
        "StandardDefectResponseDate(" + std::to_string(defectId) + "," + std::to_string(severityId) + ")",
        [defectId, severityId](std::optional<CalculateDefectResponseDateResult>) {
            return getResponseDate(defectId, severityId);
        },
        defectSeverityMaxAge);
}

// Takes its list by value, so sorting leaves the caller's list, which may be the cached one, in
// its own order.
StandardDefectSeverities sortedByOrder(StandardDefectSeverities severities)
{
    std::stable_sort(severities.begin(), severities.end(),
                     [](const StandardDefectSeverity &a, const StandardDefectSeverity &b) { return a.ordr() < b.ordr(); });
    return severities;
}

std::optional<StandardDefectSeverity> severityWithId(const StandardDefectSeverities &severities,
                                                     std::int64_t severityId)
{
    for (const StandardDefectSeverity &severity : severities)
        if (severity.severityid() == severityId)
            return severity;
    return std::nullopt;
}

// Matches in two steps, first the severity, then its response by hierarchy id. If severity 3 has
// responses for priorities 1 and 2, priority 2 gives the second one and priority 5 gives none.
std::optional<StandardDefectResponse> selectResponse(const StandardDefectSeverities &severities,
                                                     std::int64_t assetPriority, std::int64_t severityId)
{
    const std::optional<StandardDefectSeverity> severity = severityWithId(severities, severityId);
    if (!severity)
        return std::nullopt;
    for (const StandardDefectResponse &response : severity->responses())
        if (response.hierarchyid() == assetPriority)
            return response;
    return std::nullopt;
}

DefectSeverityScoreText severityScoreText(const std::optional<StandardDefectResponse> &response)
{
    if (!response)
        return {QStringLiteral("No severity set"), true};
    // A score of 0 is a real score and shows as an undimmed "0".
    return {QString::number(response->score()), false};
}

// Copies the entries, so the result does not depend on the lifetime of `list`. They keep the order
// of the list; `Ordr` is not applied here.
std::vector<DefectSeverity> defaultSeverityItems(const DefectSeverityList *list)
{
    DefectSeverity empty;
    empty.set_severityid(0);
    empty.set_ordr(0);
    empty.set_severityname("<Empty>");
    empty.mutable_responsetimes();
    std::vector<DefectSeverity> items{empty};
    if (list)
        items.insert(items.end(), list->items().begin(), list->items().end());
    return items;
}

std::optional<DefectSeverity> shownDefaultSeverity(const std::vector<DefectSeverity> &items,
                                                   std::optional<std::int64_t> current)
{
    // Id 0 does match the "<Empty>" entry, but the test for at least 1 turns that match into no
    // selection. With ids 0, 4 and 9, current 9 gives the last entry, while 0, 5 and an unset
    // current give none.
    for (const DefectSeverity &item : items)
        if (current && item.severityid() == *current)
            return item.severityid() >= 1 ? std::optional<DefectSeverity>(item) : std::nullopt;
    return std::nullopt;
}

} // namespace custom_fields
