/*
 * Draws the zoom slider as a rounded box with a round thumb that carries the zoom level.
 * ZoomSlider::show() turns the camera's state into range, value and label; when painting, the
 * style reads the label back from the slider. Its metrics make the handle as large as the drawn
 * circle, so the area that takes the mouse matches what is seen.
 */
#include "map/controls/zoom_slider.h"

#include "map/controls/map_hud_model.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>

namespace map {

void ZoomThumbShape::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_Slider || !slider) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
    const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::white, 1));
    painter->setBrush(QColor(0, 0, 0, 77));
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    const int y = groove.center().y();
    painter->setPen(QPen(Qt::white, 2));
    painter->drawLine(groove.left() + kRadius, y, groove.right() - kRadius, y);
    const QPointF centre = handle.center();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0x21, 0x96, 0xF3));
    painter->drawEllipse(centre, kRadius, kRadius);
    const auto *owner = qobject_cast<const ZoomSlider *>(widget);
    const QString text = owner ? owner->label() : QString();
    QFont font = painter->font();
    font.setPointSize(11);
    font.setBold(true);
    painter->setFont(font);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    m_lastScale = thumbLabelScale(width);
    // Moving the origin to the thumb's centre before scaling keeps a shrunken label centred on it.
    painter->translate(centre);
    painter->scale(m_lastScale, m_lastScale);
    painter->setPen(Qt::white);
    painter->drawText(QRectF(-width / 2 - 1, -kRadius, width + 2, 2 * kRadius), Qt::AlignCenter, text);
    painter->restore();
}

int ZoomThumbShape::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_SliderLength || metric == PM_SliderThickness || metric == PM_SliderControlThickness)
        return 2 * kRadius;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

ZoomSlider::ZoomSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent), m_thumb(new ZoomThumbShape)
{
    // setStyle() does not take ownership, so the style is made a child of the slider to be deleted
    // with it.
    m_thumb->setParent(this);
    setStyle(m_thumb);
    setObjectName(QStringLiteral("MapHudZoomSlider"));
    setFixedSize(220, 28);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString());
    setPageStep(1);
}

ZoomSlider::~ZoomSlider() = default;

void ZoomSlider::show(double minZoom, double maxZoom, double cameraZoom)
{
    // Blocked signals keep a camera update from coming back as a user's drag. The range must be
    // set before the value, which is clamped to it: zooms 2.5 to 20 give a range of 2 to 19. The
    // label shows the camera's own level even when the value was clamped.
    const QSignalBlocker block(this);
    const int low = static_cast<int>(minZoom);
    setRange(low, low + zoomDivisions(minZoom, maxZoom));
    setValue(static_cast<int>(std::trunc(cameraZoom)));
    m_label = zoomThumbLabel(cameraZoom);
    update();
}

} // namespace map

#include "moc_zoom_slider.cpp"
