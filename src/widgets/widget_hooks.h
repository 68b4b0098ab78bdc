#pragma once

// Hooks by which the shared widgets reach screens built elsewhere: the error dialog and the
// formatted text dialog. Each has a neutral default until the dialogs install theirs.

#include "meta/results/failure.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace widgets {

// The buttons of a message dialog in order: caption and callback (which may be empty).
using DialogActions = std::vector<std::pair<QString, std::function<void()>>>;

// Shows `error` for `context`; `actions` are the dialog's buttons (empty: the default) and
// `coalesce` keeps the same text from showing twice at once.
using ErrorPresenter =
    std::function<void(QWidget *context, const meta::FailurePtr &error, const DialogActions &actions, bool coalesce)>;

// Shows a formatted (Markdown) text in a dialog that a tap outside also closes.
using FormattedTextOpener = std::function<void(QWidget *context, const QString &text)>;

// The presenter in force; the default prints the error to the console.
void presentError(QWidget *context, const meta::FailurePtr &error, const DialogActions &actions = {}, bool coalesce = true);
// Installs `presenter` and returns the previous one.
ErrorPresenter setErrorPresenter(ErrorPresenter presenter);

// Hides the snack bar shown now and shows `text` in a new one.
using SnackBarPresenter = std::function<void(QWidget *context, const QString &text)>;

void openFormattedText(QWidget *context, const QString &text);
FormattedTextOpener setFormattedTextOpener(FormattedTextOpener opener);

void showSnackBar(QWidget *context, const QString &text);
SnackBarPresenter setSnackBarPresenter(SnackBarPresenter presenter);

} // namespace widgets
