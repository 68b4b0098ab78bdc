#pragma once

// What the saved-filter commands share: the signed-in user, the financial tools' contexts, the
// page's filter and a filter's key.

#include <cstdint>
#include <optional>
#include <string>

class QObject;

namespace miravolt_api {
class Filter;
class ObjectKey;
}

namespace commands::filter_view_detail {

// The session's user name; empty without a session.
std::string signedInUser();
// The filter belongs to a financial tool (its context is of a financial-utility type).
bool financialContext(const miravolt_api::Filter &filter);
// The filter of the page selection above `context`; none without one.
std::optional<miravolt_api::Filter> pageFilter(QObject *context);
// {ObjectType_Filter, id}.
miravolt_api::ObjectKey filterKey(std::int32_t id);

} // namespace commands::filter_view_detail
