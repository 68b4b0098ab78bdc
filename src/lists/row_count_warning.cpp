/*
 * Shows the row-limit dialog over the widget nearest to the context object and reports whether the
 * load goes on; when neither the context nor its parents include a widget, nothing is asked and
 * the answer is true.
 */
#include "lists/row_count_warning.h"

#include "widgets/dialogs/max_limit_dialog.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace lists {

QCoro::Task<bool> askRowCountWarning(QObject *context, int count, std::optional<int> limit)
{
    QWidget *widget = nullptr;
    for (QObject *at = context; at && !widget; at = at->parent())
        widget = qobject_cast<QWidget *>(at);
    if (!widget)
        co_return true;
    QPointer<QWidget> guard(widget);
    const widgets::Navigator *navigator = widgets::Navigator::nearest(widget);
    // The dialog pops the page's navigator itself when it can.
    const bool pops = navigator && navigator->canPop();
    // Shared because onCancel holds its own copy of the captures, while the coroutine reads the
    // answer after the dialog ends.
    auto declined = std::make_shared<bool>(false);
    const std::function<void()> onCancel = [declined, guard, pops] {
        *declined = true;
        if (!pops && guard)
            widgets::handleCloseNavigation(guard);
    };
    co_await widgets::showMaxLimitDialog(widget, count, onCancel, limit);
    co_return !*declined;
}

} // namespace lists
