/*
 * Gives the view-field commands their dialog and their list. The dialog's close callback and the
 * saving coroutine share one ViewFieldsAcceptance: "Ok" runs the request's accept function and
 * closes the dialog if that answers true, while a close without a value skips the save.
 */
#include "app/view_fields_dialog.h"

#include "commands/view_fields_commands.h"
#include "commands/views/command_views.h"
#include "query/filter_builder_rules.h"
#include "query/pages/view_field_panels.h"
#include "query/view_editor_controller.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/close_navigation.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace app {

namespace {

// Falls back to the active window when the context leads to no widget; the result is still null
// when no window of the application is active.
QWidget *viewFieldsParent(QObject *context)
{
    QWidget *widget = commands::contextWidget(context);
    return widget ? widget : QApplication::activeWindow();
}

// The dialog's "Ok": one save at a time; the dialog closes when the command says so.
struct ViewFieldsAcceptance {
    // Does not own the view: the view's callback holds this struct, and the pointer turns null if
    // the dialog is destroyed during a save.
    QPointer<widgets::ResponsiveDialogView> view;
    std::function<QCoro::Task<bool>()> accept;
    bool saving = false;
};

QCoro::Task<void> acceptViewFields(std::shared_ptr<ViewFieldsAcceptance> acceptance)
{
    // A second "Ok" during a running save is dropped. Nothing suspends between this test and
    // setting the flag, so two clicks cannot both pass.
    if (acceptance->saving)
        co_return;
    acceptance->saving = true;
    QCoro::Task<bool> accepting = acceptance->accept();
    const bool closes = co_await std::move(accepting);
    // Cleared also when the save was refused, so that "Ok" works again in the dialog that stayed
    // open.
    acceptance->saving = false;
    if (closes && acceptance->view)
        widgets::handleCloseNavigation(acceptance->view.data());
}

QCoro::Task<void> showViewFieldsDialog(QObject *context, commands::ViewFieldsDialogRequest request)
{
    QWidget *parent = viewFieldsParent(context);
    // Without an editor or a parent no dialog appears, and the request's accept function is not
    // called.
    if (!request.editor || !parent)
        co_return;
    auto acceptance = std::make_shared<ViewFieldsAcceptance>();
    acceptance->accept = std::move(request.accept);
    auto *content = new query::SetViewFieldsContentWidget(request.editor.data(), request.text);
    // The top-level window sets the dialog's width and its minimum height: a window 1000 pixels
    // high gives at least 800.
    const QWidget *window = parent->window();
    auto *view = new widgets::ResponsiveDialogView(
        content, {.onClose = [acceptance](std::optional<bool> ok) {
                      if (ok)
                          shell::runDetached(acceptViewFields(acceptance));
                      else if (acceptance->view)
                          widgets::handleCloseNavigation(acceptance->view.data());
                  },
                  .title = QString::fromStdString(request.title),
                  .secondaryCaption = QStringLiteral("Cancel"),
                  .primaryCaption = QStringLiteral("Ok"),
                  .buttonsInDialog = true,
                  .dialogWidth = window ? window->width() : 1280});
    view->setObjectName(QStringLiteral("ViewFieldsDialog"));
    // The two field lists take most of the window's height.
    view->setMinimumHeight(int((window ? window->height() : 800) * 0.8));
    // Can be set only now, because the callback passed to the view's constructor already needs the
    // struct.
    acceptance->view = view;
    co_await widgets::showResponsiveDialog(parent, view);
}

} // namespace

void installViewFieldsDialog()
{
    commands::installViewFieldsHooks({
        .showDialog = &showViewFieldsDialog,
        .showList = [](QObject *context, std::string title, std::int32_t filterId, std::string filterContext) {
            shell::Routes::ListOptions options;
            options.filterContext = std::move(filterContext);
            shell::runDetached(shell::Routes::showList(viewFieldsParent(context), QString::fromStdString(title),
                                                       query::savedFilterListQuery(filterId), std::move(options)));
        },
    });
}

} // namespace app
