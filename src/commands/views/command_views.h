#pragma once

// Installs the screens of the command framework's hooks (commands::CommandDependencies): the
// message dialog, the object and command routes, the close navigation and the tabs, and the
// command form page on a route or in a dialog. The hierarchy store and the favourites in force
// are kept.

class QObject;
class QWidget;

namespace miravolt_api {
class JobKey;
}

namespace commands {

void installCommandViews();

// The creation commands' views (commands::CreationDependencies): the selector of a standard
// item over a list, with its ad-hoc tile, and the list page of a history; the stores and
// services in force are kept. Part of installCommandViews.
void installCreationViews();

// The routes of stored commands (shell::CommandRoutes): the registry's first built command of
// the record key's type parameter runs, reopens or re-sends it; a placeholder's id is not found.
void installCommandRoutes();

// The widget a command's context stands in: the context itself, else its nearest widget
// ancestor (a record controller's context is a QObject inside its page); null without one.
QWidget *contextWidget(QObject *context);

// Gives the nearest notification scope above `context` the job key ("View Error" in its error
// dialog); nothing without a scope.
void setScopeJobKey(QObject *context, const miravolt_api::JobKey &job);

} // namespace commands
