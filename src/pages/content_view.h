#pragma once

// A content view with a title and a row of named buttons: a dialog half the window wide in
// workstation mode (close button, content scrolled, the row even when empty), a page with a
// back button otherwise (no bottom bar without buttons). A button first closes the view,
// then runs its callback; a button without callback is disabled.

#include "widgets/buttons/button_look.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace widgets {
class ResponsiveDialogView;
}

namespace pages {

struct ContentAction {
    QString label;
    // None: the button is disabled.
    std::function<void()> callback;
};

// The kind of the button at `position` of `count`: "SAVE" or "OK" (upper-cased) primary, a
// single button primary; of two, secondary then primary; of more, tertiary, secondary, then
// primary.
widgets::ButtonType contentActionKind(const QString &label, int position, int count);

// The view, for the layout in force (widgets::workstationMode()).
widgets::ResponsiveDialogView *commonContentViewWithActions(QString title, QWidget *content,
                                                            std::vector<ContentAction> actions);
// Shows it on the navigator nearest to `context`; completes when it closes.
QCoro::Task<void> showCommonContentViewWithActions(QWidget *context, QString title, QWidget *content,
                                                   std::vector<ContentAction> actions);

} // namespace pages
