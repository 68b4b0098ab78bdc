#pragma once

// The rich-text block of an e-mail body: a toolbar over an editor of the same document.

#include <QMargins>
#include <QString>
#include <QWidget>

#include <vector>

class QLineEdit;
class QTextDocument;
class QTextEdit;

namespace widgets {

// The toolbar's buttons, in order; sections are separated by dividers.
enum class RichTextButton {
    Undo,
    Redo,
    FontFamily,
    FontSize,
    Bold,
    Italic,
    Underline,
    StrikeThrough,
    InlineCode,
    Subscript,
    Superscript,
    TextColor,
    BackgroundColor,
    ClearFormat,
    HeadingStyle,
    NumberedList,
    BulletList,
    CheckList,
    CodeBlock,
    BlockQuote,
    IndentMore,
    IndentLess,
    Link,
    Search,
};

std::vector<std::vector<RichTextButton>> richTextToolbarSections();
// The object name of a button ("bold", "fontFamily", …).
QString richTextButtonName(RichTextButton button);

// The toolbar over `editor`: its sections one after the other, one row; with `wrap` each
// section on a row of its own.
class RichTextToolbar final : public QWidget {
    Q_OBJECT
public:
    RichTextToolbar(QTextEdit *editor, bool wrap, QWidget *parent = nullptr);

    int rowCount() const { return m_rows; }
    // The buttons in order, named after richTextButtonName.
    QList<QWidget *> buttons() const { return m_buttons; }
    // The search field the search button shows.
    QLineEdit *searchField() const { return m_search; }

private:
    QWidget *makeButton(RichTextButton button);
    void find(const QString &text);

    QTextEdit *m_editor;
    QList<QWidget *> m_buttons;
    QLineEdit *m_search = nullptr;
    int m_rows = 0;
};

struct EmailBodyOptions {
    QMargins margin{10, 0, 0, 0};
};

// A 5-pixel gap, then a framed box: the toolbar (several rows in workstation mode), a 15-pixel
// gap and the editor of `document`, 35 % of the window high. `highlighted` fills the box with
// the theme's highlighted list item colour.
class EmailBody final : public QWidget {
    Q_OBJECT
public:
    EmailBody(QTextDocument *document, bool highlighted, EmailBodyOptions options = {}, QWidget *parent = nullptr);

    RichTextToolbar *toolbar() const { return m_toolbar; }
    QTextEdit *editor() const { return m_editor; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitEditor();

    QTextEdit *m_editor;
    RichTextToolbar *m_toolbar;
};

QWidget *buildEmailBody(QWidget *context, QTextDocument *document, bool highlighted, EmailBodyOptions options = {});

} // namespace widgets
