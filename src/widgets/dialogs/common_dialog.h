#pragma once

// The common dialog that shows a failed result with an icon and a coloured frame, and the
// error dialog built on it, which never shows the same error text twice at once.

#include "widgets/widget_hooks.h"

#include "meta/results/failure.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>

namespace widgets {

enum class DialogType { plain, info, danger, warning, success };

QColor dialogTypeColor(DialogType type);
// The icon asset of the type ("images/icons/danger_alert_icon.png").
QString dialogTypeIcon(DialogType type);

// The title a common dialog shows: "Request took too long" (timed out), "Service Unavailable",
// "Not found", the given title (bad request), else the given title trimmed or "Something went
// wrong" when that is empty.
QString commonDialogTitle(const QString &title, const meta::FailurePtr &failure);
// The body: the failure's display text (its message, or an HTTP error's raw reply, after the
// error rewrite rules), or "" when it has neither.
QString commonDialogBody(const meta::FailurePtr &failure);

// The content of a common dialog: the icon, the title in the type's colour (18 px, weight 700),
// a close icon, then the body (15 px).
class DialogView final : public QWidget {
    Q_OBJECT
public:
    DialogView(const QString &title, const meta::FailurePtr &result, DialogType type, QWidget *parent = nullptr);
    QString title() const;
    QString body() const;
};

struct CommonDialogOptions {
    DialogActions actions;
    bool barrierDismissible = true;
};

// Shows a common dialog on the navigator nearest to `context`; a common dialog already open
// (on whichever navigator) closes first. Completes when the dialog closes.
QCoro::Task<void> displayCommonDialog(QWidget *context, QString title, meta::FailurePtr result, DialogType type,
                                      CommonDialogOptions options = {});

// Whether a common dialog is open.
bool commonDialogOpen();

// "An error has occurred" for the failure, type danger. With `coalesce`, a text already shown
// shows nothing until that dialog closes; a cancelled Err shows nothing. Completes when the
// dialog closed, or at once when nothing is shown.
QCoro::Task<void> showError(QWidget *context, meta::FailurePtr result, DialogActions actions = {}, bool coalesce = true);

// Makes showError the error presenter of the shared widgets.
void installErrorDialog();

} // namespace widgets
