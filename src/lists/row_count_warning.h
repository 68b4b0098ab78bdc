#pragma once

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace lists {

// The question a heavy query asks before its page loads: the widgets' row-limit warning
// ("Warning", "Yes" and "No") inside a page marked as a query-limit scope (object list and
// filter builder pages), when `limit` (the system setting QueryRows when not given) is above
// 0 and below `count`. Answers whether the load goes on. On "No" the page closes: its
// navigator pops when it can, else the close navigation runs.
QCoro::Task<bool> askRowCountWarning(QObject *context, int count, std::optional<int> limit = std::nullopt);

} // namespace lists
