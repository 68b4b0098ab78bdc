#pragma once

// The date of a valuation transaction, asked before a change that affects an existing
// valuation asset takes effect: the caller's title and message, a date input over the offered
// date and "Cancel" / "Ok". In workstation mode a dialog box 36 % of the screen wide, otherwise
// a page with a back button. The chosen date is the picked day (midnight UTC), else the
// offered date unchanged; the dialog applies no limit of its own.

#include "widgets/dialogs/dialog_launchers.h"

#include <QWidget>

class QLabel;

namespace commands {
class TransactionDateDialogState;
} // namespace commands

namespace form {
class SimpleDateInput;
} // namespace form

namespace widgets {
class ButtonsBar;
class ResponsiveDialogView;
} // namespace widgets

namespace actions {

// The body of the dialog: the message and the date input.
class TransactionDateDialog final : public QWidget {
    Q_OBJECT

public:
    // `onClose` closes the dialog after "Cancel" and "Ok".
    TransactionDateDialog(widgets::TransactionDateDialogArgs args, std::function<void()> onClose,
                          QWidget *parent = nullptr);

    QLabel *message() const { return m_message; }
    form::SimpleDateInput *dateInput() const { return m_input; }
    // The date "Ok" hands now: the picked day, else the offered date.
    QDateTime chosenDate() const;
    // "Cancel" (an invalid date to the callback) and "Ok" (the chosen date).
    void cancel();
    void accept();

private:
    void buildInput();

    widgets::TransactionDateDialogArgs m_args;
    std::function<void()> m_onClose;
    commands::TransactionDateDialogState *m_state;
    QLabel *m_message = nullptr;
    form::SimpleDateInput *m_input = nullptr;
};

// The dialog for `args` as the transaction date launcher shows it: a responsive view with the
// title in its app bar, the body and the button bar.
widgets::ResponsiveDialogView *newTransactionDateDialog(const widgets::TransactionDateDialogArgs &args);

} // namespace actions
