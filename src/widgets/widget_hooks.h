#pragma once

// Hooks by which the shared widgets reach screens built elsewhere: the error dialog and the
// formatted text dialog. Each has a neutral default until the dialogs install theirs.

#include "meta/results/failure.h"

#include <QString>

#include <functional>
#include <optional>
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

// A snack bar's text and, when the caller names one, its text colour (0xAARRGGBB).
struct SnackBarMessage {
    QString text;
    std::optional<unsigned> textColor;
};
// Hides the snack bar shown now and shows `message` in a new one.
using StyledSnackBarPresenter = std::function<void(QWidget *context, const SnackBarMessage &message)>;

void openFormattedText(QWidget *context, const QString &text);
FormattedTextOpener setFormattedTextOpener(FormattedTextOpener opener);

// One hook serves both forms: a presenter of text alone gets the message's text, and the
// previous presenter comes back in the form asked for.
void showSnackBar(QWidget *context, const QString &text);
void showSnackBar(QWidget *context, const SnackBarMessage &message);
SnackBarPresenter setSnackBarPresenter(SnackBarPresenter presenter);
StyledSnackBarPresenter setStyledSnackBarPresenter(StyledSnackBarPresenter presenter);

} // namespace widgets
