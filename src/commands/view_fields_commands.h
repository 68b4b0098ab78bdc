#pragma once

// The filter builder's three list-field dialogs of a saved view: "Set View Fields" chooses the
// list fields of the view's context, the global variant those of the context for all users,
// and "Set Filter View Fields" those of the one filter, whose list then opens again. The
// command decides the dialog's title, its text and what "Ok" does; the screen (installed by
// src/app) shows the field chooser over the builder's controller.

#include "commands/record_command.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

namespace query {
class ViewEditorController;
}

namespace commands {

RecordCommandPtr setViewFieldsCommand();
RecordCommandPtr setGlobalViewFieldsCommand();
RecordCommandPtr setFilterViewFieldsCommand();

// One list-field dialog as a command hands it to the screen.
struct ViewFieldsDialogRequest {
    std::string title;
    // The text the field chooser is given.
    std::string text;
    // The controller whose chosen fields the dialog edits; it lives while the dialog is shown.
    QPointer<query::ViewEditorController> editor;
    // "Ok": saves the chosen fields and answers whether the dialog closes (false after a
    // failed save, which keeps the choices on screen).
    std::function<QCoro::Task<bool>()> accept;
};

// What the dialogs need of the screens (src/app installs them; the defaults print and close).
struct ViewFieldsHooks {
    // Shows the dialog on the navigator nearest `context`; completes when it closes.
    std::function<QCoro::Task<void>(QObject *context, ViewFieldsDialogRequest request)> showDialog;
    // Opens the list of the saved filter `filterId` titled `title`, for the list context
    // `filterContext`.
    std::function<void(QObject *context, std::string title, std::int32_t filterId, std::string filterContext)> showList;
};
// Installs `hooks` (members left empty take the defaults) and answers the previous ones.
ViewFieldsHooks installViewFieldsHooks(ViewFieldsHooks hooks);

} // namespace commands
