/*
 * Decides whether a large query needs a confirmation and asks for it with the common dialog. Marks
 * set on widgets limit where the question may appear, and the answer travels back through a shared
 * flag that the coroutine reads after the dialog closes.
 */
#include "widgets/dialogs/max_limit_dialog.h"

#include "widgets/dialogs/common_dialog.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/widget_marks.h"

#include "meta/results/err.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace widgets {

namespace {

const char *scopeProperty = "miravoltQueryLimitScope";
const char *inputProperty = "miravoltRecordInput";

} // namespace

void markQueryLimitScope(QWidget *page)
{
    setMark(page, scopeProperty);
}

void markRecordInput(QWidget *input)
{
    setMark(input, inputProperty);
}

bool maxLimitWarningNeeded(const QWidget *context, int rowCount, std::optional<int> limit)
{
    if (!insideMarked(context, scopeProperty) || insideMarked(context, inputProperty))
        return false;
    // A context that already sits in a dialog route gets no warning on top of it.
    if (const Navigator *navigator = Navigator::nearest(context))
        if (navigator->isDialogRoute(navigator->routeOf(context)))
            return false;
    // The limit itself is still allowed: with 500, a count of 500 passes and 501 asks. Zero or
    // less turns the warning off.
    const int l = limit.value_or(0);
    return l > 0 && rowCount > l;
}

QString maxLimitMessage(int rowCount)
{
    return QString::fromUtf8("This query will return %1 rows.\n\nDo you want to continue?").arg(rowCount);
}

namespace {

// Built outside the coroutine: GCC mishandles brace-initialised lists inside coroutine bodies.
CommonDialogOptions yesNo(std::shared_ptr<bool> declined)
{
    CommonDialogOptions options;
    options.actions = {{QStringLiteral("Yes"), {}}, {QStringLiteral("No"), [declined] { *declined = true; }}};
    options.barrierDismissible = false;
    return options;
}

} // namespace

QCoro::Task<void> showMaxLimitDialog(QWidget *context, int rowCount, std::function<void()> onCancel,
                                     std::optional<int> limit)
{
    if (!limit)
        limit = meta::getSetting(&meta::SystemPreference::QueryRows);
    if (!maxLimitWarningNeeded(context, rowCount, limit))
        co_return;
    // The page may be destroyed while the dialog is open, so it is checked again before use.
    QPointer<QWidget> guard(context);
    // Shared, because the button's callback holds the flag as well as this coroutine.
    auto declined = std::make_shared<bool>(false);
    co_await displayCommonDialog(
        context, QString::fromUtf8("Warning"),
        std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, maxLimitMessage(rowCount).toStdString()),
        DialogType::warning, yesNo(declined));
    if (!*declined || !guard)
        co_return;
    Navigator *navigator = Navigator::nearest(guard);
    if (navigator && navigator->canPop())
        navigator->pop();
    // The pop above may have destroyed the context, hence the second look at the guard; `onCancel`
    // runs either way.
    if (onCancel)
        onCancel();
    else if (guard)
        handleCloseNavigation(guard);
}

} // namespace widgets
