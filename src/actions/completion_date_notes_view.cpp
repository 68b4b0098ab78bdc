/*
 * Asks for a completion date and notes, and hands both to the caller's callback on "Ok". The state
 * object holds the values and decides once, when built, whether a date is asked at all; the dialog
 * widget feeds edits into it and reads the answer from it. A picked date goes into the state
 * first, and the date field is then built anew from the state. The free function at the end joins
 * the body with its buttons and the close action through a shared weak pointer.
 */
#include "actions/completion_date_notes_view.h"

#include "actions/cancel_ok_buttons.h"
#include "actions/captioned_field.h"

#include "form/date_inputs.h"
#include "meta/runtime/async.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/close_navigation.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace actions {

// m_openingNotes is copied from m_notes, so m_notes has to stay declared before it.
CompletionDateNotesState::CompletionDateNotesState(const widgets::CompletionDialogArgs &args,
                                                   std::optional<bool> useLatestActionDate, QObject *parent)
    : QObject(parent), m_word(args.objectTypeWord), m_notes(args.notes.value_or(QString())), m_openingNotes(m_notes)
{
    // No date given means now. A left-out date stays empty for good, since setDate() does nothing
    // without one.
    if (!shouldHideCompletionDate(m_word, useLatestActionDate.value_or(false)))
        m_date = args.completionDate ? form::LocalDateTime(*args.completionDate) : form::LocalDateTime::now();
}

bool CompletionDateNotesState::shouldHideCompletionDate(const QString &objectTypeWord, bool useLatestActionDate)
{
    return objectTypeWord.trimmed() == QStringLiteral("Request") && useLatestActionDate;
}

void CompletionDateNotesState::setDate(const form::LocalDateTime &date)
{
    if (!m_date)
        return;
    m_date = date;
    Q_EMIT changed();
}

void CompletionDateNotesState::setNotes(const QString &notes)
{
    // The editor can report a change that leaves the text the same, as when formatting is applied;
    // no signal is sent then.
    if (notes == m_notes)
        return;
    m_notes = notes;
    Q_EMIT changed();
}

std::pair<std::optional<google::protobuf::Timestamp>, QString> CompletionDateNotesState::answer() const
{
    std::optional<google::protobuf::Timestamp> date;
    if (m_date)
        date = m_date->timestamp();
    // Trimmed only here, so the editor keeps blanks as typed, and a trailing blank still counts as
    // a change for the highlight.
    return {date, m_notes.trimmed()};
}

CompletionDateNotesDialog::CompletionDateNotesDialog(widgets::CompletionDialogArgs args, std::function<void()> onClose,
                                                     QWidget *parent)
    : QWidget(parent), m_args(std::move(args)), m_onClose(std::move(onClose)),
      m_state(new CompletionDateNotesState(
          m_args, meta::getSetting(&meta::SystemPreference::UseLatestCmpDateOfRelatedActionsForRequest), this))
{
    setObjectName(QStringLiteral("completionDateNotesDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 16, 8, 16);
    layout->setSpacing(12);
    // Needs the layout already set, and puts the date field at index 0, above the notes added
    // below.
    buildDateInput();
    m_notes = new QPlainTextEdit(m_state->notes());
    m_notes->setObjectName(QStringLiteral("completionNotesInput"));
    m_notes->setMinimumHeight(150);
    layout->addWidget(captionedField(QStringLiteral("Completion Notes"), m_notes, this));
    layout->addStretch();
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_state->setNotes(m_notes->toPlainText()); });
    connect(m_state, &CompletionDateNotesState::changed, this, [this] { showNotesHighlight(); });
    showNotesHighlight();
}

void CompletionDateNotesDialog::buildDateInput()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    QWidget *field = nullptr;
    m_input = nullptr;
    if (!m_state->date()) {
        field = new QWidget(this);
        field->setObjectName(QStringLiteral("completionDateGap"));
        field->setFixedHeight(5);
    } else {
        m_input = new form::SimpleDateInput(
            *m_state->date(),
            [this, state = QPointer<CompletionDateNotesState>(m_state)](const form::LocalDateTime &picked) {
                if (!state)
                    return;
                // The state first, as the rebuild reads its date from there.
                state->setDate(picked);
                // Not from inside the input's own report.
                meta::afterFrame(this, [this] { buildDateInput(); });
            },
            form::SimpleDateInput::Options{.dateField = true});
        m_input->setObjectName(QStringLiteral("completionDateInput"));
        field = captionedField(QStringLiteral("Completion Date"), m_input, this);
    }
    // On a rebuild the new field takes the old one's place in the layout; deleteLater() takes the
    // old input with it, as its child.
    if (m_dateField) {
        layout->replaceWidget(m_dateField, field);
        m_dateField->deleteLater();
    } else {
        layout->insertWidget(0, field);
    }
    m_dateField = field;
}

void CompletionDateNotesDialog::showNotesHighlight()
{
    const bool changed = m_state->notesChanged();
    m_notes->setProperty("highlighted", changed);
    m_notes->setStyleSheet(changed ? QStringLiteral("QPlainTextEdit { border: 2px solid palette(highlight); }") : QString());
}

void CompletionDateNotesDialog::cancel()
{
    if (m_onClose)
        m_onClose();
}

void CompletionDateNotesDialog::accept()
{
    // Callback and answer are copied out before closing, because closing may delete this dialog
    // together with its state; from then on only these locals are used.
    const auto onComplete = m_args.onComplete;
    auto [date, notes] = m_state->answer();
    if (m_onClose)
        m_onClose();
    if (onComplete)
        onComplete(std::move(date), std::move(notes));
}

widgets::ResponsiveDialogView *newCompletionDateNotesDialog(const widgets::CompletionDialogArgs &args)
{
    // The close action must exist before the body does, so both share a holder that is filled in
    // afterwards. As a QPointer it turns null once the body is deleted, and close and the buttons
    // then do nothing.
    auto holder = std::make_shared<QPointer<CompletionDateNotesDialog>>();
    auto close = [holder] {
        if (*holder)
            widgets::handleCloseNavigation(holder->data());
    };
    auto *body = new CompletionDateNotesDialog(args, close);
    *holder = body;
    widgets::ButtonsBar *bar = cancelOkButtons(holder);
    bar->setObjectName(QStringLiteral("completionDateNotesButtons"));
    auto *view = new widgets::ResponsiveDialogView(
        body, {.title = body->state().title(), .buttonBar = bar, .buttonsInDialog = true, .dialogWidth = 480});
    view->setObjectName(QStringLiteral("completionDateNotesDialogView"));
    view->setMinimumWidth(480);
    // Room for the whole body: the dialog box does not scroll.
    view->setMinimumHeight(body->sizeHint().height() + view->appBar()->sizeHint().height() + bar->sizeHint().height() + 40);
    return view;
}

} // namespace actions

#include "moc_completion_date_notes_view.cpp"
