/*
 * Carries text and selection both ways between a text controller and a line or plain-text editor.
 * Editor signals arrive in edited() or selectionMoved(), which read the widget as one value; the
 * controller's changed signal arrives in syncEditor(), which writes that value back if it differs.
 * While it writes, m_syncing keeps the editor's own signals from being taken for user input.
 */
#include "form/editor_binding.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace form {

// The editor is the parent and so deletes the binding with itself. The controller is held by
// reference and must outlive it.
EditorBinding::EditorBinding(TextEditingController &controller, QLineEdit *editor, EditHandler onEdit)
    : QObject(editor), m_controller(controller), m_line(editor), m_onEdit(std::move(onEdit))
{
    connect(editor, &QLineEdit::textEdited, this, &EditorBinding::edited);
    connect(editor, &QLineEdit::cursorPositionChanged, this, &EditorBinding::selectionMoved);
    connect(editor, &QLineEdit::selectionChanged, this, &EditorBinding::selectionMoved);
    connect(&controller, &TextEditingController::changed, this, &EditorBinding::syncEditor);
    syncEditor();
}

EditorBinding::EditorBinding(TextEditingController &controller, QPlainTextEdit *editor, EditHandler onEdit)
    : QObject(editor), m_controller(controller), m_plain(editor), m_onEdit(std::move(onEdit))
{
    // Unlike QLineEdit::textEdited, this signal also fires when the program sets the text, so
    // edited() depends on m_syncing here.
    connect(editor, &QPlainTextEdit::textChanged, this, &EditorBinding::edited);
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, &EditorBinding::selectionMoved);
    connect(editor, &QPlainTextEdit::selectionChanged, this, &EditorBinding::selectionMoved);
    connect(&controller, &TextEditingController::changed, this, &EditorBinding::syncEditor);
    syncEditor();
}

EditedText EditorBinding::editorValue() const
{
    if (m_line) {
        const int caret = m_line->cursorPosition();
        if (!m_line->hasSelectedText())
            return EditedText::withCaret(m_line->text(), caret);
        const int start = m_line->selectionStart();
        const int end = start + int(m_line->selectedText().size());
        // The base is the end away from the caret. With characters 1 to 3 selected and the caret
        // at 1, start is 1 and end is 3, giving base 3 and extent 1: a backward selection.
        return EditedText{m_line->text(), caret == start ? end : start, caret};
    }
    const QTextCursor cursor = m_plain->textCursor();
    return EditedText{m_plain->toPlainText(), cursor.anchor(), cursor.position()};
}

void EditorBinding::edited()
{
    if (m_syncing)
        return;
    const EditedText value = editorValue();
    if (value.text == m_controller.text()) {
        selectionMoved();
        return;
    }
    m_onEdit(value);
    // The handler may have kept less than was typed, or nothing at all.
    syncEditor();
}

void EditorBinding::selectionMoved()
{
    if (m_syncing)
        return;
    const EditedText value = editorValue();
    // A differing text means an edit is under way. Passing it on from here would bypass m_onEdit
    // and store unformatted text.
    if (value.text == m_controller.text())
        m_controller.setValue(value);
}

void EditorBinding::syncEditor()
{
    const EditedText &value = m_controller.value();
    // Ends the round trip: a value that came from the editor returns through the changed signal
    // and stops here.
    if (editorValue() == value)
        return;
    m_syncing = true;
    if (m_line) {
        const QSignalBlocker blocker(m_line);
        // Setting the text clears the undo history and moves the caret, so equal text is left
        // alone.
        if (m_line->text() != value.text)
            m_line->setText(value.text);
        // A backward selection gives a negative length: base 3 and extent 1 make -2, which leaves
        // the caret at 1.
        if (value.base == value.extent)
            m_line->setCursorPosition(value.extent);
        else
            m_line->setSelection(value.base, value.extent - value.base);
    } else if (m_plain) {
        if (m_plain->toPlainText() != value.text)
            m_plain->setPlainText(value.text);
        QTextCursor cursor = m_plain->textCursor();
        // The first call moves anchor and caret together; the second moves only the caret, which
        // keeps the direction of the selection.
        cursor.setPosition(value.base);
        cursor.setPosition(value.extent, QTextCursor::KeepAnchor);
        m_plain->setTextCursor(cursor);
    }
    m_syncing = false;
}

} // namespace form

#include "moc_editor_binding.cpp"
