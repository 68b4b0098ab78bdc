#pragma once

#include <QPlainTextEdit>

namespace form {

// A frameless plain-text editor without scroll bars whose height follows its text between
// a smallest and a largest number of lines. With one line at most, Return is not taken.
class GrowingTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit GrowingTextEdit(QWidget *parent = nullptr);

    // maximumLines 0: no limit.
    void setLineRange(int minimumLines, int maximumLines);
    int shownLines() const;
    // The lines of the text as laid out now, shown or not.
    int lineCount() const;
    // Space between the frame and the text.
    void setInnerMargins(const QMargins &margins);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Whether the editor grows to show every line of its text.
    bool fitsItsText() const;
    int heightForLines(int lines) const;

    int m_minimumLines = 1;
    int m_maximumLines = 20;
};

} // namespace form
