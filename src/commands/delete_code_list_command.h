#pragma once

// Delete a code list from the list editor: instead of the plain confirmation it asks in a
// dialog of its own that states what the deletion does to the kind of list being edited and
// counts "Ok" only once the user has ticked that consequence. The rules of that dialog are
// `CodeListDeletionConfirmation`; its screen is installed by the explorers
// (installCodeListDeletionDialog), and without one the dialog counts as cancelled.

#include "commands/record_command.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace commands {

RecordCommandPtr deleteCodeListCommand();

enum class ConfirmationChoice { notSelected, continueAndRemoveReference };

// The consequences dialog's state for one kind of code list: its texts, the one option (which,
// once chosen, stays chosen) and what each button answers.
class CodeListDeletionConfirmation final : public QObject {
    Q_OBJECT

public:
    explicit CodeListDeletionConfirmation(miravolt_api::CodeListType kind, QObject *parent = nullptr);

    miravolt_api::CodeListType kind() const { return m_kind; }
    // The Markdown text above the option.
    std::string text() const;
    std::string optionTitle() const;
    ConfirmationChoice choice() const { return m_choice; }
    // Ticks the option; tells the listeners when it changes.
    void choose();
    // What "Ok" answers: true only with the option ticked. "Cancel" answers false.
    bool okAnswer() const { return m_choice == ConfirmationChoice::continueAndRemoveReference; }

Q_SIGNALS:
    void changed();

private:
    miravolt_api::CodeListType m_kind;
    ConfirmationChoice m_choice = ConfirmationChoice::notSelected;
};

// Shows the dialog over `context` and completes with its answer (false when dismissed).
using CodeListDeletionDialog =
    std::function<QCoro::Task<bool>(QObject *context, std::shared_ptr<CodeListDeletionConfirmation> confirmation)>;

// Installs the dialog and returns the one before (tests put theirs back).
CodeListDeletionDialog installCodeListDeletionDialog(CodeListDeletionDialog dialog);

} // namespace commands
