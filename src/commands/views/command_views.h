#pragma once

// Installs the screens of the command framework's hooks (commands::CommandDependencies): the
// message dialog, the object and command routes and the close navigation. The hierarchy store
// and the favourites in force are kept.

class QObject;
class QWidget;

namespace commands {

void installCommandViews();

// The widget a command's context stands in: the context itself, else its nearest widget
// ancestor (a record controller's context is a QObject inside its page); null without one.
QWidget *contextWidget(QObject *context);

} // namespace commands
