#pragma once

// The page that shows a long text: an app bar with the title and a copy button over the text
// rendered as Markdown.

#include <QString>
#include <QWidget>

class QLabel;

namespace widgets {
class CopyButton;
}

namespace shell {

class DisplayTextPage final : public QWidget {
    Q_OBJECT
public:
    DisplayTextPage(const QString &title, const QString &text, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // Null when the title is empty.
    QLabel *titleLabel() const { return m_title; }
    QLabel *body() const { return m_body; }
    widgets::CopyButton *copyButton() const { return m_copy; }

private:
    QString m_text;
    QLabel *m_title = nullptr;
    QLabel *m_body;
    widgets::CopyButton *m_copy;
};

} // namespace shell
