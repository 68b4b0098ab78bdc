#include "widgets/display/wrapping_label.h"

#include <QEvent>

#include <algorithm>

namespace widgets {

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setWordWrap(true);
    forget();
}

void WrappingLabel::forget() const
{
    m_heights.fill({-1, 0});
    m_oneLineFrom = QWIDGETSIZE_MAX;
}

int WrappingLabel::heightForWidth(int width) const
{
    // The text is compared too: QLabel::setText is not virtual, so a new text is seen here.
    if (text() != m_text || font() != m_font) {
        forget();
        m_text = text();
        m_font = font();
    }
    for (std::size_t i = 0; i < m_heights.size(); ++i) {
        if (m_heights[i].first == width) {
            const std::pair<int, int> found = m_heights[i];
            std::move_backward(m_heights.begin(), m_heights.begin() + i, m_heights.begin() + i + 1);
            m_heights[0] = found;
            return found.second;
        }
    }
    if (width >= m_oneLineFrom)
        return minimumSizeHint().height();
    const int height = QLabel::heightForWidth(width);
    // QLabel's smallest height is that of its text laid out on one line.
    if (height <= minimumSizeHint().height())
        m_oneLineFrom = std::min(m_oneLineFrom, width);
    std::move_backward(m_heights.begin(), m_heights.end() - 1, m_heights.end());
    m_heights[0] = {width, height};
    return height;
}

void WrappingLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        forget();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace widgets

#include "moc_wrapping_label.cpp"
