#pragma once

// The consequences dialog of a code list's deletion, beside the code list editor: the text of
// what the deletion does to the kind of list, one option that ticks that consequence, and
// "Cancel" and "Ok" at its foot. Its rules are commands::CodeListDeletionConfirmation.

#include <QCoroTask>
#include <QDialog>

#include <memory>

class QLabel;
class QRadioButton;

namespace commands {
class CodeListDeletionConfirmation;
}

namespace explorers {

class CodeListDeletionDialog final : public QDialog {
    Q_OBJECT

public:
    // At most 40 % of the screen wide; "Ok" closes it accepted only with the option ticked.
    explicit CodeListDeletionDialog(std::shared_ptr<commands::CodeListDeletionConfirmation> confirmation,
                                    QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    std::shared_ptr<commands::CodeListDeletionConfirmation> m_confirmation;
    QRadioButton *m_option;
    QLabel *m_title;
};

// Opens the dialog, modal over the window of `context` (the active window without one), and
// completes with its answer: false after "Cancel", Escape, or "Ok" without the option.
QCoro::Task<bool> showCodeListDeletionDialog(QObject *context,
                                             std::shared_ptr<commands::CodeListDeletionConfirmation> confirmation);

// Puts the dialog behind the code list deletion (commands::installCodeListDeletionDialog).
void installCodeListDeletionDialog();

} // namespace explorers
