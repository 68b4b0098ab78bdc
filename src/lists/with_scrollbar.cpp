/*
 * Places the builder's content beside a vertical bar in a row layout and shows or hides the bar as
 * its range changes. The bar is either the caller's or made here, and that choice, fixed at
 * construction, decides whether the destructor hands it back or deletes it.
 */
#include "lists/with_scrollbar.h"

#include <QHBoxLayout>
#include <QScrollBar>

namespace lists {

namespace {

const char *barStyle = "QScrollBar:vertical { background: white; width: 12px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: #BDBDBD; border-radius: 6px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: white; }";

} // namespace

WithScrollbar::WithScrollbar(const Builder &builder, QScrollBar *controller, bool show, QWidget *parent)
    : QWidget(parent), m_controller(controller ? controller : new QScrollBar(Qt::Vertical)),
      m_ownsController(controller == nullptr), m_show(show)
{
    setObjectName(QStringLiteral("WithScrollbar"));
    m_controller->setObjectName(QStringLiteral("verticalScrollbar"));
    m_controller->setStyleSheet(QString::fromLatin1(barStyle));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The builder gets the bar before it is in the layout, and may return null, which leaves the
    // bar alone in the row.
    if (QWidget *content = builder(m_controller))
        layout->addWidget(content, 1);
    layout->addWidget(m_controller);
    connect(m_controller, &QScrollBar::rangeChanged, this, [this] { updateVisibility(); });
    updateVisibility();
}

WithScrollbar::~WithScrollbar()
{
    // The caller's bar outlives this view: it is handed back unparented.
    if (!m_ownsController && m_controller) {
        // Unparenting matters because the base class destructor deletes remaining child widgets,
        // and the layout made the bar one.
        layout()->removeWidget(m_controller);
        m_controller->setParent(nullptr);
    } else if (m_ownsController && m_controller) {
        delete m_controller.data();
    }
}

void WithScrollbar::updateVisibility()
{
    // The guarded pointer turns null if the bar is destroyed elsewhere.
    if (m_controller)
        m_controller->setVisible(m_show || m_controller->maximum() > m_controller->minimum());
}

} // namespace lists

#include "moc_with_scrollbar.cpp"
