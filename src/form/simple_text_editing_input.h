#pragma once

#include "form/text_input_configuration.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

#include <QLabel>
class QLineEdit;
class QPlainTextEdit;

namespace form {

class EditorBinding;
class GrowingTextDisplay;
class GrowingTextEdit;
class TextEditingController;

// The one text editor every text-like input draws: a selectable read-only display, a
// single-line editor (obscured for secrets) or an editor growing from 1 to 20 lines, with
// the prefix icon, the suffix, the formatters of the value type, and the length counter.
// Reads and writes only the given controller, which belongs to the caller.
class SimpleTextEditingInput : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool obscure = false;
        std::optional<QMargins> padding;
        bool singleLine = false;
        QString hintText;
        // A multi-line editor is painted until first needed (see GrowingTextDisplay).
        bool deferEditor = false;
    };

    SimpleTextEditingInput(TextEditingController &controller, TextInputConfiguration configuration,
                           Options options, QWidget *parent = nullptr);
    SimpleTextEditingInput(TextEditingController &controller, TextInputConfiguration configuration,
                           QWidget *parent = nullptr)
        : SimpleTextEditingInput(controller, std::move(configuration), Options{}, parent)
    {
    }

    void setConfiguration(TextInputConfiguration configuration);
    const TextEditorRules &rules() const { return m_rules; }

    // The editor widget: a QLineEdit, a GrowingTextEdit, or the read-only QLabel. A deferred
    // multi-line editor is made now if it was not yet.
    QWidget *editor() const;
    // The length counter; null for a field without a length limit.
    QLabel *counter() const { return m_counter; }
    bool editorHasFocus() const;

Q_SIGNALS:
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void rememberParts();
    GrowingTextEdit *makeGrowingEditor(bool late);
    void setLook(QWidget *view) const;
    void setUpEditor(QWidget *editor);
    void refreshFocusRules();
    void edit(const struct EditedText &edited);

    TextEditingController &m_controller;
    TextEditorRules m_rules;
    Options m_options;
    QPointer<QWidget> m_editor;
    QPointer<GrowingTextDisplay> m_display;
    QPointer<QLabel> m_readOnlyText;
    QPointer<QLabel> m_counter;
    // The widgets the present configuration made.
    std::vector<QPointer<QWidget>> m_parts;
};

} // namespace form
