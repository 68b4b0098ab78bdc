#pragma once

// The row-limit warning of list queries.

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace widgets {

// Object list pages and the filter builder page mark their root: the warning is considered
// only inside one. Record inputs of forms mark theirs: never inside one.
void markQueryLimitScope(QWidget *page);
void markRecordInput(QWidget *input);

// Whether a query of `rowCount` rows asks first, for `limit` (the system setting "QueryRows";
// none or 0: never) at `context`.
bool maxLimitWarningNeeded(const QWidget *context, int rowCount, std::optional<int> limit);

// The text of the warning.
QString maxLimitMessage(int rowCount);

// "Warning" (not closed by tapping outside) with "Yes" and "No" when the count exceeds the
// system setting "QueryRows". "No" pops the calling navigator once more when it can, then calls
// `onCancel`, or runs the close navigation without one. Completes after the answer, or at once.
// `limit` stands for the setting when given.
QCoro::Task<void> showMaxLimitDialog(QWidget *context, int rowCount, std::function<void()> onCancel = {},
                                     std::optional<int> limit = std::nullopt);

} // namespace widgets
