/*
 * Builds a titled view around the given content with a row of action buttons, and can show it as
 * an awaited dialog. The layout mode is read once, while the view is built, and decides the row's
 * margins and whether an empty row is hidden. Each button gets its kind from contentActionKind,
 * and pressing it closes the view before the action's callback runs.
 */
#include "pages/content_view.h"

#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/observable_values.h"

#include <QHBoxLayout>
#include <QPointer>

namespace pages {

widgets::ButtonType contentActionKind(const QString &label, int position, int count)
{
    const QString upper = label.toUpper();
    // The label wins over the position: for "Cancel", "Ok", "Help" the kinds are tertiary,
    // primary, primary, although position 1 of three would otherwise be secondary.
    if (upper == QLatin1String("SAVE") || upper == QLatin1String("OK") || count == 1)
        return widgets::ButtonType::primary;
    if (position == 0)
        return count > 2 ? widgets::ButtonType::tertiary : widgets::ButtonType::secondary;
    if (position == 1)
        return count > 2 ? widgets::ButtonType::secondary : widgets::ButtonType::primary;
    return widgets::ButtonType::primary;
}

widgets::ResponsiveDialogView *commonContentViewWithActions(QString title, QWidget *content,
                                                            std::vector<ContentAction> actions)
{
    const bool wide = widgets::workstationMode().value();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("contentActions"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(wide ? QMargins(4, 4, 4, 4) : QMargins(8, 8, 8, 8));
    line->setSpacing(0);
    line->addStretch();
    const int count = int(actions.size());
    for (int i = 0; i < count; ++i) {
        const ContentAction &action = actions[std::size_t(i)];
        // Set once the button exists: the view closes before the callback runs.
        auto button = std::make_shared<QPointer<QWidget>>();
        widgets::Callback pressed;
        // The callback is copied into the lambda because the actions vector ends with this
        // function, long before a press.
        if (action.callback)
            pressed = [button, callback = action.callback] {
                // The guarded pointer turns null if the button is destroyed; closing is then
                // skipped, but the callback still runs.
                if (*button)
                    widgets::handleCloseNavigation(*button);
                callback();
            };
        widgets::TextButton *made =
            widgets::NewBuildButton(action.label, pressed, contentActionKind(action.label, i, count), row);
        *button = made;
        made->setObjectName(action.label);
        line->addSpacing(4);
        line->addWidget(made);
        line->addSpacing(4);
    }
    auto *view = new widgets::ResponsiveDialogView(
        content, {.title = std::move(title), .buttonBar = row, .buttonsInDialog = true});
    view->setObjectName(QStringLiteral("commonContentViewWithActions"));
    // The page layout has no bottom bar without buttons.
    if (!wide && actions.empty())
        row->hide();
    return view;
}

QCoro::Task<void> showCommonContentViewWithActions(QWidget *context, QString title, QWidget *content,
                                                   std::vector<ContentAction> actions)
{
    widgets::ResponsiveDialogView *view = commonContentViewWithActions(std::move(title), content, std::move(actions));
    co_await widgets::showResponsiveDialog(context, view);
}

} // namespace pages
