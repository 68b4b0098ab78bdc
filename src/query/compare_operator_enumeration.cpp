/*
 * Loads the server's description of one enumeration and offers it as a cached value. describe
 * sends the request, compareOperators picks the wanted enumeration out of the answer, and load
 * joins the two as the loader that compareOperatorEnumeration hands to its FutureValue.
 */
#include "query/compare_operator_enumeration.h"

#include "api/knowledge_base_service_client.h"
#include "meta/results/err.h"
#include "api/signin/current_api_client.h"

#include <chrono>

namespace query {

namespace {

constexpr const char *enumerationName = "EnumerationType_CompareOperator";

// A failed call keeps its error and only changes its result type. A success without a value, or
// one that lists only other enumerations, becomes not_found, so a success from here holds an
// enumeration.
meta::Result<miravolt_api::Enumeration> compareOperators(const meta::Result<miravolt_api::DescribeEnumerationResult> &result)
{
    if (result.isFailure())
        return result.template castError<miravolt_api::Enumeration>();
    if (result.value()) {
        for (const miravolt_api::Enumeration &enumeration : result.value()->enumerations()) {
            if (enumeration.enumerationtype() == miravolt_api::EnumerationType_CompareOperator)
                return meta::Result<miravolt_api::Enumeration>::success(enumeration);
        }
    }
    return meta::Result<miravolt_api::Enumeration>(
        meta::Err(meta::ErrStatusCode::not_found, std::string("no description of ") + enumerationName));
}

// Not a coroutine: the call keeps its own copy of the request.
QCoro::Task<meta::Result<miravolt_api::DescribeEnumerationResult>> describe()
{
    miravolt_api::DescribeEnumerationRequest request;
    request.add_enumerationtypenames(enumerationName);
    return api::currentApiClient().call(
        [request](const api::Api &api) { return api.knowledgeBase().describeEnumeration(request); });
}

QCoro::Task<meta::Result<miravolt_api::Enumeration>> load()
{
    co_return compareOperators(co_await describe());
}

} // namespace

meta::FutureValue<miravolt_api::Enumeration> compareOperatorEnumeration()
{
    // The loader ignores the value it is passed, so each load sends the same full request.
    return meta::FutureValue<miravolt_api::Enumeration>(
        enumerationName, [](std::optional<miravolt_api::Enumeration>) { return load(); }, std::chrono::hours(1));
}

QString enumerationItemLabel(const miravolt_api::EnumerationItem &item)
{
    // A caption that is present but empty counts as missing, so the label falls back to the tag.
    if (item.has_displayvalue() && !item.displayvalue().value().empty())
        return QString::fromStdString(item.displayvalue().value());
    return QString::fromStdString(item.tag());
}

} // namespace query
