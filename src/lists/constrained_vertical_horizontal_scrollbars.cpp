/*
 * Puts a table into a scroll area whose own horizontal bar is hidden and driven by a
 * HorizontalScrollbar instead, and optionally stretches the table to the visible area on resize.
 */
#include "lists/constrained_vertical_horizontal_scrollbars.h"

#include "lists/horizontal_scrollbar.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lists {

ConstrainedVerticalHorizontalScrollbars::ConstrainedVerticalHorizontalScrollbars(QWidget *content, QWidget *parent)
    : QWidget(parent), m_area(new QScrollArea), m_content(content),
      m_fillWidth(meta::getSetting(meta::enableFeaturesInDevelopment).value_or(false))
{
    setObjectName(QStringLiteral("ConstrainedVerticalHorizontalScrollbars"));
    m_area->setObjectName(QStringLiteral("tableScrollArea"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area leaves the content's size alone, so the table keeps the size from adjustSize()
    // below unless resizeEvent() changes it.
    m_area->setWidgetResizable(false);
    content->setFocusPolicy(Qt::StrongFocus);
    m_area->setWidget(content);
    content->adjustSize();
    m_bar = new HorizontalScrollbar(m_area, m_area->horizontalScrollBar(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
}

void ConstrainedVerticalHorizontalScrollbars::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_fillWidth)
        return;
    const QSize available = m_area->viewport()->size();
    const QSize wanted = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
    // Each direction takes the larger size: a table wanting 600 x 2000 in a 900 x 500 viewport
    // becomes 900 x 2000, filling the width and still scrolling vertically.
    m_content->resize(std::max(wanted.width(), available.width()), std::max(wanted.height(), available.height()));
}

} // namespace lists

#include "moc_constrained_vertical_horizontal_scrollbars.cpp"
