#pragma once

// The dialogs of an action completion: the master-action question (create a new master action
// for the repeated sub-actions, with two copy ticks) and the form that completes several
// actions at once. Their rules live in commands (complete_action.h).

#include "commands/command_dependencies.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace actions {

class MasterActionDialog final : public QWidget {
    Q_OBJECT

public:
    explicit MasterActionDialog(QWidget *parent = nullptr);

    // The ticks once "Yes" was pressed; none before, after "No" or a tap outside.
    const std::optional<commands::MasterActionTicks> &answer() const { return m_answer; }
    QLabel *title() const { return m_title; }
    QLabel *text() const { return m_text; }
    QCheckBox *copyUserFields() const { return m_copyUserFields; }
    QCheckBox *copyDocumentLinks() const { return m_copyDocumentLinks; }
    QAbstractButton *noButton() const { return m_no; }
    QAbstractButton *yesButton() const { return m_yes; }

Q_SIGNALS:
    // "No" or "Yes" was pressed.
    void answered();

private:
    std::optional<commands::MasterActionTicks> m_answer;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QCheckBox *m_copyUserFields = nullptr;
    QCheckBox *m_copyDocumentLinks = nullptr;
    QAbstractButton *m_no = nullptr;
    QAbstractButton *m_yes = nullptr;
};

// Installs both behind commands::CommandDependencies (masterActionDialog and
// bulkActionCompletionForm): the question on the navigator above the caller's context, the
// form for several actions (BuildActionCompletionForm) as the command's page in a dialog a tap
// outside does not close.
void installActionCompletionDialogs();

} // namespace actions
