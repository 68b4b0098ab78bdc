#include "form/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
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

int GrowingTextEdit::shownLines() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::max(lines, m_minimumLines);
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
    updateGeometry();
}

} // namespace form
