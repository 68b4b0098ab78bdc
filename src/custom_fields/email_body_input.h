#pragma once

// The rich-text body of an e-mail merge template. The field holds HTML; the editor shows it
// formatted, writes its HTML back after every edit, and takes the merge placeholders the
// insert-field command hands to it ("{Action.ActionDescription}") at the cursor.

#include <QWidget>

#include <string>

class QTextEdit;

namespace meta {
class FieldState;
}

namespace widgets {
class RichTextToolbar;
}

namespace custom_fields {

class EmailBodyInput final : public QWidget {
    Q_OBJECT
public:
    static constexpr int editorHeight = 570;

    explicit EmailBodyInput(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~EmailBodyInput() override;

    QTextEdit *editor() const { return m_editor; }
    widgets::RichTextToolbar *toolbar() const { return m_toolbar; }
    // Puts "{name}" at the selection's start (the end without a cursor) and writes the field
    // after the frame.
    void insertField(const std::string &name);

    // The HTML the editor's document gives, as written to the field.
    QString html() const;

private:
    void load(const QString &html);
    void editorChanged();
    void fieldChanged();
    QString fieldText() const;
    void write(const QString &html);

    meta::FieldState &m_fieldState;
    QTextEdit *m_editor;
    widgets::RichTextToolbar *m_toolbar;
    bool m_updating = false;
    int m_listener = -1;
    int m_insertRegistration = 0;
};

} // namespace custom_fields
