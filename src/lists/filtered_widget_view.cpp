#include "lists/filtered_widget_view.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace lists {

namespace {

// A one-line label that cuts its text with an ellipsis to the width it gets.
class ElidedLabel final : public QLabel {
public:
    ElidedLabel(QString text, QWidget *parent) : QLabel(parent), m_text(std::move(text))
    {
        setWordWrap(false);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(m_text);
        setText(m_text);
    }

    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(m_text), QLabel::sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_text, Qt::ElideRight, event->size().width()));
    }

private:
    QString m_text;
};

} // namespace

FilteredWidgetView::FilteredWidgetView(const QString &caption, QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("FilteredWidgetView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto *label = new ElidedLabel(caption, this);
    label->setObjectName(QStringLiteral("caption"));
    layout->addWidget(label);

    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("childBox"));
    box->setFixedHeight(childHeight);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        child->setParent(box);
        boxLayout->addWidget(child);
    }
    layout->addWidget(box);
}

} // namespace lists

#include "moc_filtered_widget_view.cpp"
