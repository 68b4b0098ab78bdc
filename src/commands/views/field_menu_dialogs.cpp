/*
 * Shows the screens that field menu commands wait for and turns their outcome into coroutine
 * results. A call finds the widget to stand over, opens a screen there, suspends until it ends and
 * then returns what the screen's callback stored meanwhile. That store is a small shared value, so
 * callback and suspended coroutine can both reach it, and it stays empty when nothing was chosen.
 * The field browser differs: it hands its picks straight to the caller's function.
 * installFieldMenuDialogs places all of this behind the hooks the commands call.
 */
#include "commands/views/field_menu_dialogs.h"

#include "commands/field_command_dependencies.h"
#include "commands/views/command_views.h"

#include "lists/look_up_dialog.h"
#include "meta/keys/pinned_item.h"
#include "meta/runtime/async.h"
#include "meta/values/date_format.h"
#include "pages/pinned_item_forms.h"
#include "query/field_criterion_holder.h"
#include "query/views/view_field_selector.h"
#include "shell/models/routes.h"
#include "widgets/dialogs/dialog_launchers.h"
#include "widgets/dialogs/message_dialog.h"

#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QApplication>
#include <QWidget>

#include <qcoro/qcorosignal.h>

namespace commands {

namespace {

// The widget of the context or the first widget above it (a page's context object is a child
// of its page), else the active window.
QWidget *widgetOf(QObject *context)
{
    if (QWidget *widget = contextWidget(context))
        return widget;
    // This is null too when no window of the application is active, so a result is not guaranteed.
    return QApplication::activeWindow();
}

QCoro::Task<void> openFieldBrowser(QObject *context, miravolt_api::ObjectType objectType, std::string listContext,
    std::function<void(const PickedViewField &)> picked)
{
    // The selector is not shown: it only holds the browser's state and reports the picks.
    auto *holder = new query::FieldCriterionHolder(query::FieldCriterionModelState::empty(0, objectType));
    // Held weakly because the parent widget owns the selector and can delete it while the browser
    // is still open.
    QPointer<query::ViewFieldSelector> selector = new query::ViewFieldSelector(
        holder,
        [picked](const miravolt_api::ViewField &field) {
            picked(PickedViewField {
                field.objectattribute().objecttype(), field.objectattribute().path(), field.contextpath() });
        },
        holder->state().contextPath(), std::move(listContext), {}, widgetOf(context));
    // The selector now owns the holder, so deleting the selector below frees both. The holder has
    // to be created first because the selector's constructor takes it.
    holder->setParent(selector);
    co_await selector->openBrowser();
    if (selector)
        selector->deleteLater();
}

// Returns the chosen text, or nullopt when the dialog ends without a choice; an empty text that
// was chosen is still a value.
QCoro::Task<std::optional<std::string>> openLookUp(
    QObject *context, const miravolt_api::ExtensionConfiguration &extension, meta::FieldState &state)
{
    auto chosen = std::make_shared<std::optional<std::string>>();
    QPointer<lists::LookUpDialog> dialog = new lists::LookUpDialog(
        lists::LookUpDialog::optionsFor(state, extension, [chosen](QString text) { *chosen = text.toStdString(); }),
        widgetOf(context));
    // Deleted once its end has been awaited: the awaited signal arrives queued on the dialog, and
    // a dialog deleted on close would take that call with it, leaving the choice unwritten.
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog is already gone here if its parent was destroyed during the wait.
    if (dialog)
        dialog->deleteLater();
    co_return *chosen;
}

} // namespace

QCoro::Task<std::optional<std::string>> WidgetValuationDialogs::showOptions(
    std::string message, std::vector<std::string> actions)
{
    auto picked = std::make_shared<std::optional<std::string>>();
    widgets::MessageDialogOptions options;
    // Each action keeps its own copy of its text, which is also the answer: with "Keep" and
    // "Replace", pressing the second returns "Replace", and closing the dialog returns nullopt.
    for (const std::string &action : actions)
        options.actions.emplace_back(QString::fromStdString(action), [picked, action] { *picked = action; });
    if (!m_context)
        co_return std::nullopt;
    co_await widgets::displayOptions(m_context, QString::fromStdString(message), std::move(options));
    co_return *picked;
}

QCoro::Task<std::optional<google::protobuf::Timestamp>> WidgetValuationDialogs::pickTransactionDate(
    std::string title, std::string prompt, QDateTime proposed)
{
    auto picked = std::make_shared<std::optional<google::protobuf::Timestamp>>();
    // The pointer clears itself when the widget is deleted, so a rule that resumes late gets
    // nullopt instead of a dialog.
    if (!m_context)
        co_return std::nullopt;
    // A named argument: GCC 12 destroys a braced temporary handed to a coroutine twice.
    widgets::TransactionDateDialogArgs args;
    args.title = QString::fromStdString(title);
    args.message = QString::fromStdString(prompt);
    args.initialDate = proposed;
    args.onDate = [picked](QDateTime date) {
        // An invalid date is dropped and reads as no choice.
        if (date.isValid())
            *picked = meta::dateTimeToTimestamp(date);
    };
    co_await widgets::showTransactionDateDialog(m_context, std::move(args));
    co_return *picked;
}

QCoro::Task<bool> WidgetValuationDialogs::confirm(std::string message)
{
    // Without a widget to ask over, the answer is a refusal.
    if (!m_context)
        co_return false;
    co_return co_await widgets::confirmationDialog(m_context, QString::fromStdString(message));
}

QCoro::Task<> WidgetValuationDialogs::pause(std::chrono::milliseconds delay)
{
    co_await meta::delay(delay, m_context.data());
}

void installFieldMenuDialogs()
{
    FieldCommandDependencies dependencies;
    // Each request gets its own object, bound to the widget found at that moment without keeping
    // it alive.
    dependencies.valuationDialogs = [](QObject *context) -> std::shared_ptr<meta::ValuationDialogs> {
        return std::make_shared<WidgetValuationDialogs>(widgetOf(context));
    };
    dependencies.fieldBrowser = openFieldBrowser;
    dependencies.lookUpDialog = openLookUp;
    // The lambda captures nothing, so its coroutine depends only on its parameters, which live in
    // the coroutine's frame across the wait.
    dependencies.openPinned = [](QObject *context, meta::PinnedItem item) -> QCoro::Task<void> {
        co_await shell::Routes::openPinned(widgetOf(context), std::move(item));
    };
    dependencies.parsePinnedItem = [](const std::string &text) { return pages::tryParseDeepLinkAsPinnedItem(text); };
    dependencies.clearFocus = [] {
        // There may be no focused widget, for example while another application is in front.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
    };
    FieldCommandDependencies::install(std::move(dependencies));
}

} // namespace commands
