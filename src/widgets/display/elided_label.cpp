/*
 * Keeps the whole text in m_text and hands QLabel only the cut form, so each resize cuts from the
 * whole text again and a widened label gets its words back.
 */
#include "widgets/display/elided_label.h"

#include <QResizeEvent>

namespace widgets {

ElidedLabel::ElidedLabel(QString text, QWidget *parent) : QLabel(parent), m_text(std::move(text))
{
    setWordWrap(false);
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setToolTip(m_text);
    setText(m_text);
}

QSize ElidedLabel::sizeHint() const
{
    // Measures m_text, since the shown text may already be cut.
    return QSize(fontMetrics().horizontalAdvance(m_text), QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(m_text, Qt::ElideRight, event->size().width()));
}

} // namespace widgets
