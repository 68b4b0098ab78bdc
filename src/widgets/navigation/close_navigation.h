#pragma once

// The one way pages, tabs and dialogs close.

#include <QCoroTask>

class QWidget;

namespace widgets {

// True when `context` lies in a route that is the top route of its navigator.
bool isCurrentDialogShowing(const QWidget *context);

// In workstation mode: the dialog or page on top of the page navigator closes when the context
// lies in it and the navigator can pop; otherwise the current tab closes (PageNavigation found
// above the context). A step that throws pops when it can and prints "Navigation Exception".
// Outside workstation mode the nearest navigator pops when it can.
void handleCloseNavigation(QWidget *context);

} // namespace widgets
