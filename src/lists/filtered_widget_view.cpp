/*
 * Stacks a caption above a box of fixed height that takes over the given child, keeping both at
 * the top left when the view is larger than they need.
 */
#include "lists/filtered_widget_view.h"

#include "widgets/display/elided_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lists {

FilteredWidgetView::FilteredWidgetView(const QString &caption, QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("FilteredWidgetView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto *label = new widgets::ElidedLabel(caption, this);
    label->setObjectName(QStringLiteral("caption"));
    layout->addWidget(label);

    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("childBox"));
    box->setFixedHeight(childHeight);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    // Without a child the box remains, empty but at its full height, so the view keeps its size
    // beside others. A given child is reparented and from then on deleted with the box.
    if (child) {
        child->setParent(box);
        boxLayout->addWidget(child);
    }
    layout->addWidget(box);
}

} // namespace lists

#include "moc_filtered_widget_view.cpp"
