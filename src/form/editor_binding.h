#pragma once

#include "form/text_editing_controller.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace form {

// Keeps one editor widget and a text controller in step. An edit typed in the editor goes
// to `onEdit` (which formats it and sets the controller); the editor then shows the
// controller's text and selection again, restored in one step. Selection-only changes go
// straight to the controller.
class EditorBinding final : public QObject {
    Q_OBJECT
public:
    using EditHandler = std::function<void(const EditedText &edited)>;

    EditorBinding(TextEditingController &controller, QLineEdit *editor, EditHandler onEdit);
    EditorBinding(TextEditingController &controller, QPlainTextEdit *editor, EditHandler onEdit);

    // Shows the controller's text and selection in the editor.
    void syncEditor();

private:
    EditedText editorValue() const;
    void edited();
    void selectionMoved();

    TextEditingController &m_controller;
    QPointer<QLineEdit> m_line;
    QPointer<QPlainTextEdit> m_plain;
    EditHandler m_onEdit;
    bool m_syncing = false;
};

} // namespace form
