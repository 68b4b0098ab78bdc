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
class GrowingTextEdit;
class TextEditingController;

// The one text editor every text-like input draws: a selectable read-only display, a
// single-line editor (obscured for secrets) or an editor growing from 1 to 20 lines, with
// the prefix icon, the suffix, the formatters of the value type, and the length counter.
// Reads and writes only the given controller, which belongs to the caller.
class SimpleTextEditingInput final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool obscure = false;
        std::optional<QMargins> padding;
        bool singleLine = false;
        QString hintText;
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

    // The editor widget: a QLineEdit, a GrowingTextEdit, or the read-only QLabel.
    QWidget *editor() const { return m_editor; }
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
    void refreshFocusRules();
    void edit(const struct EditedText &edited);

    TextEditingController &m_controller;
    TextEditorRules m_rules;
    Options m_options;
    QPointer<QWidget> m_editor;
    QPointer<QLabel> m_readOnlyText;
    QPointer<QLabel> m_counter;
    // The widgets the present configuration made.
    std::vector<QPointer<QWidget>> m_parts;
};

} // namespace form
