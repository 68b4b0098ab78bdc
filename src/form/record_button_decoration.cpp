#include "form/record_button_decoration.h"

#include "form/compact_form_field_item_rules.h"
#include "form/theme_stand_in.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace form {

void paintRecordButtonDecoration(QPainter &painter, const QRectF &rect, bool readOnly)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(theme::grey300), 1));
    painter.setBrush(readOnly ? QBrush(QColor::fromRgba(theme::grey200)) : QBrush(Qt::NoBrush));
    const qreal radius = CompactFormFieldItemRules::frameRadius;
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

DropDownArrow::DropDownArrow(int size, QRgb colour, QWidget *parent) : QWidget(parent), m_size(size), m_colour(colour)
{
    setObjectName(QStringLiteral("dropDownArrow"));
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void DropDownArrow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(m_colour));
    const qreal s = m_size;
    QPainterPath triangle;
    triangle.moveTo(s * 0.29, s * 0.42);
    triangle.lineTo(s * 0.71, s * 0.42);
    triangle.lineTo(s * 0.5, s * 0.625);
    triangle.closeSubpath();
    painter.drawPath(triangle);
}

void DropDownArrow::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

} // namespace form

#include "moc_record_button_decoration.cpp"
