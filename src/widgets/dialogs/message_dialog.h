#pragma once

// The message dialog with caption buttons, and the yes/no confirmation built on it.

#include "widgets/widget_hooks.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace widgets {

struct MessageDialogOptions {
    DialogActions actions;
    bool barrierDismissible = true;
    // Shown above the message; owned by the dialog once given.
    QWidget *icon = nullptr;
    // The content is 40 % of the window wide.
    bool isFromStash = false;
};

// The message as the dialog shows it: sanitised Markdown rendered without raw HTML, images
// or link actions.
QString messageDialogHtml(const QString &message);

// Shows the message dialog on the navigator nearest to `context`; completes when it closes.
QCoro::Task<void> displayOptions(QWidget *context, QString message, MessageDialogOptions options = {});

// The message with "Yes" then "No"; true only for "Yes" (false for "No" and a tap outside).
QCoro::Task<bool> confirmationDialog(QWidget *context, QString message);

} // namespace widgets
