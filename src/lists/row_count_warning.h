#pragma once

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace lists {

// The question a heavy query asks before its page loads, only inside an object list page or
// the filter builder page: when `limit` (the system setting QueryRows when not given) is
// above 0 and below `count`, the dialog "Warning" reads "This query will return <count>
// rows.\n\nDo you want to continue?" with "Yes" and "No". Answers whether the load goes on;
// the caller ends the load (and the page) on "No".
QCoro::Task<bool> askRowCountWarning(QObject *context, int count, std::optional<int> limit = std::nullopt);

} // namespace lists
