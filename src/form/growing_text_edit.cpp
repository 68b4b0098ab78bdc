#include "form/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace form {

GrowingTextEdit::GrowingTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTabChangesFocus(true);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

void GrowingTextEdit::setLineRange(int minimumLines, int maximumLines)
{
    m_minimumLines = std::max(1, minimumLines);
    m_maximumLines = maximumLines;
    setLineWrapMode(m_maximumLines == 1 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    updateGeometry();
}

int GrowingTextEdit::lineCount() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return lines;
}

int GrowingTextEdit::shownLines() const
{
    const int lines = std::max(lineCount(), m_minimumLines);
    return m_maximumLines > 0 ? std::min(lines, m_maximumLines) : lines;
}

void GrowingTextEdit::setInnerMargins(const QMargins &margins)
{
    setViewportMargins(margins);
    updateGeometry();
}

int GrowingTextEdit::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    const QMargins inner = viewportMargins();
    return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + margins.top() +
           margins.bottom() + inner.top() + inner.bottom() + 2 * frameWidth();
}

QSize GrowingTextEdit::sizeHint() const { return QSize(QPlainTextEdit::sizeHint().width(), heightForLines(shownLines())); }

QSize GrowingTextEdit::minimumSizeHint() const { return QSize(40, heightForLines(shownLines())); }

void GrowingTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_maximumLines == 1 && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void GrowingTextEdit::wheelEvent(QWheelEvent *event)
{
    // Grown to hold every line, the editor has nothing to scroll: the page under it scrolls.
    if (fitsItsText()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

bool GrowingTextEdit::fitsItsText() const { return m_maximumLines <= 0 || lineCount() <= m_maximumLines; }

void GrowingTextEdit::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void GrowingTextEdit::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

void GrowingTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // Grown to hold every line, the editor shows its text from the top. It scrolled to keep
    // the caret in sight while it was lower than its text, and it counts its last line as cut
    // off by the margin under it, so it would keep the first line out of sight.
    if (fitsItsText())
        verticalScrollBar()->setValue(0);
    updateGeometry();
}

} // namespace form

#include "moc_growing_text_edit.cpp"
