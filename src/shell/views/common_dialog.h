#pragma once

// The shell's modal dialogs: a title, a message and a row of actions. Each action closes the
// dialog and then runs its step. Shown without blocking; the answer is the dialog.

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

namespace shell {

enum class DialogType { info, warning, danger };

struct DialogAction {
    QString label;
    std::function<void()> onPressed = {};
};

// `barrierDismissible` false: pressing Escape or clicking outside does not close it.
QDialog *showCommonDialog(QWidget *parent, DialogType type, const QString &title, const QString &message,
                          std::vector<DialogAction> actions, bool barrierDismissible = false);

} // namespace shell
