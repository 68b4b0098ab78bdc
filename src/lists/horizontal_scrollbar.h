#pragma once

#include "lists/horizontal_thumb.h"

#include <QPointer>
#include <QWidget>

#include <QScrollBar>

namespace lists {

// A wide table's own draggable thumb on its bottom edge, kept in step with the table's
// horizontal scroll bar (which the table itself need not show). The content fills the view.
class HorizontalScrollbar : public QWidget {
    Q_OBJECT

public:
    HorizontalScrollbar(QWidget *content, QScrollBar *horizontal, QWidget *parent = nullptr);

    const HorizontalThumb &thumb() const { return m_thumb; }
    // The thumb's widget (hidden while there is nothing to scroll).
    QWidget *thumbWidget() const { return m_thumbWidget; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateMetrics();
    void place();

    QWidget *m_content;
    QPointer<QScrollBar> m_horizontal;
    QWidget *m_thumbWidget;
    HorizontalThumb m_thumb;
    int m_lastValue = 0;
    double m_dragX = 0;
};

} // namespace lists
