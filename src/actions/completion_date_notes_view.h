#pragma once

// The completion date and notes asked when a request or a defect is completed. A request's
// date is left out while the system setting "Use latest Completion Date of related Actions for
// Request" is on (the server then takes it from the related actions).

#include "form/local_date_time.h"
#include "widgets/dialogs/dialog_launchers.h"

#include <QObject>
#include <QWidget>

#include <optional>

class QPlainTextEdit;

namespace form {
class SimpleDateInput;
}

namespace widgets {
class ResponsiveDialogView;
}

namespace actions {

// What the dialog shows and hands back, without a display.
class CompletionDateNotesState final : public QObject {
    Q_OBJECT

public:
    // `useLatestActionDate`: the system setting's value (none: off).
    CompletionDateNotesState(const widgets::CompletionDialogArgs &args, std::optional<bool> useLatestActionDate,
                             QObject *parent = nullptr);

    // The word, blanks around it removed, is "Request" and the setting is on.
    static bool shouldHideCompletionDate(const QString &objectTypeWord, bool useLatestActionDate);

    QString title() const { return m_word + QStringLiteral(" Completion"); }
    // None while the date is left out.
    const std::optional<form::LocalDateTime> &date() const { return m_date; }
    void setDate(const form::LocalDateTime &date);
    const QString &notes() const { return m_notes; }
    void setNotes(const QString &notes);
    // The notes differ from those at opening.
    bool notesChanged() const { return m_notes != m_openingNotes; }
    // What "Ok" hands the callback: the date's timestamp (none when left out), the notes trimmed.
    std::pair<std::optional<google::protobuf::Timestamp>, QString> answer() const;

Q_SIGNALS:
    void changed();

private:
    QString m_word;
    std::optional<form::LocalDateTime> m_date;
    QString m_notes;
    QString m_openingNotes;
};

// The body: the date field (or a gap 5 high) and the notes field.
class CompletionDateNotesDialog final : public QWidget {
    Q_OBJECT

public:
    // `onClose` closes the dialog after "Cancel" and "Ok".
    CompletionDateNotesDialog(widgets::CompletionDialogArgs args, std::function<void()> onClose, QWidget *parent = nullptr);

    CompletionDateNotesState &state() const { return *m_state; }
    form::SimpleDateInput *dateInput() const { return m_input; }
    QPlainTextEdit *notesInput() const { return m_notes; }
    void cancel();
    void accept();

private:
    void buildDateInput();
    void showNotesHighlight();

    widgets::CompletionDialogArgs m_args;
    std::function<void()> m_onClose;
    CompletionDateNotesState *m_state;
    QWidget *m_dateField = nullptr;
    form::SimpleDateInput *m_input = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};

// The dialog as the completion launcher shows it: a responsive view titled with the word and
// " Completion", the body and "Cancel" / "Ok".
widgets::ResponsiveDialogView *newCompletionDateNotesDialog(const widgets::CompletionDialogArgs &args);

} // namespace actions
