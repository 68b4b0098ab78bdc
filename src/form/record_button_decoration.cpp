#include "form/record_button_decoration.h"

#include "form/compact_form_field_item_rules.h"
#include "form/theme_stand_in.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace form {

namespace {

void setFramePen(QPainter &painter, bool readOnly)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(theme::grey300), 1));
    painter.setBrush(readOnly ? QBrush(QColor::fromRgba(theme::grey200)) : QBrush(Qt::NoBrush));
}

// The frame in the painter's pen and brush (`setFramePen`).
void drawRoundedFrame(QPainter &painter, const QRectF &rect)
{
    const qreal radius = CompactFormFieldItemRules::frameRadius;
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The side of the square at each corner that holds the corner's curve.
constexpr int cornerSide = CompactFormFieldItemRules::frameRadius + 2;

} // namespace

void paintRecordButtonDecoration(QPainter &painter, const QRectF &rect, bool readOnly)
{
    painter.save();
    // Laying an antialiased line out costs in proportion to its length: on whole pixels the
    // frame's straight sides are filled as rows and columns of whole pixels (which is what the
    // line covers there), and only each corner's square is painted as a rounded frame, of the
    // least size whose corner is the same, clipped to the square.
    const QTransform transform = painter.transform();
    const bool wholePixels = transform.type() <= QTransform::TxTranslate && transform.dx() == qRound(transform.dx()) &&
                             transform.dy() == qRound(transform.dy()) && painter.device() &&
                             painter.device()->devicePixelRatio() == 1 && painter.opacity() == 1 &&
                             painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                             rect == QRectF(rect.toRect()) && rect.width() >= 2 * cornerSide &&
                             rect.height() >= 2 * cornerSide;
    if (!wholePixels) {
        setFramePen(painter, readOnly);
        drawRoundedFrame(painter, rect);
        painter.restore();
        return;
    }
    const QRect box = rect.toRect();
    const int c = cornerSide;
    const QColor line = QColor::fromRgba(theme::grey300);
    painter.fillRect(QRect(box.left() + c, box.top(), box.width() - 2 * c, 1), line);
    painter.fillRect(QRect(box.left() + c, box.bottom(), box.width() - 2 * c, 1), line);
    painter.fillRect(QRect(box.left(), box.top() + c, 1, box.height() - 2 * c), line);
    painter.fillRect(QRect(box.right(), box.top() + c, 1, box.height() - 2 * c), line);
    if (readOnly) {
        const QColor fill = QColor::fromRgba(theme::grey200);
        painter.fillRect(QRect(box.left() + c, box.top() + 1, box.width() - 2 * c, box.height() - 2), fill);
        painter.fillRect(QRect(box.left() + 1, box.top() + c, c - 1, box.height() - 2 * c), fill);
        painter.fillRect(QRect(box.right() - c + 1, box.top() + c, c - 1, box.height() - 2 * c), fill);
    }
    setFramePen(painter, readOnly);
    // Each corner is clipped to its square: on top of the painter's clip when it has one (each
    // corner in a state of its own), else as the only clip, which the next corner replaces.
    const bool clipped = painter.hasClipping();
    for (const QPoint corner : {box.topLeft(), QPoint(box.right() - c + 1, box.top()),
                                QPoint(box.left(), box.bottom() - c + 1), QPoint(box.right() - c + 1, box.bottom() - c + 1)}) {
        const QRect square(corner, QSize(c, c));
        // The least frame with this corner: two squares wide and high, on the square's side.
        const QRect small(corner.x() == box.left() ? box.left() : box.right() - 2 * c + 1,
                          corner.y() == box.top() ? box.top() : box.bottom() - 2 * c + 1, 2 * c, 2 * c);
        if (clipped) {
            painter.save();
            painter.setClipRect(square, Qt::IntersectClip);
            drawRoundedFrame(painter, small);
            painter.restore();
        } else {
            painter.setClipRect(square, Qt::ReplaceClip);
            drawRoundedFrame(painter, small);
        }
    }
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
