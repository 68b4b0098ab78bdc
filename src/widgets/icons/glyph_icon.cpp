/*
 * Paints one font glyph in a fixed-size square widget. The setters store their value and schedule
 * a repaint, and paintEvent works from the stored state, taking the pixmap from glyphPixmap.
 */
#include "widgets/icons/glyph_icon.h"

#include <QPainter>

namespace widgets {

GlyphIcon::GlyphIcon(Glyph glyph, int size, QColor color, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_size(size), m_color(color)
{
    setFixedSize(size, size);
}

void GlyphIcon::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    update();
}

void GlyphIcon::setColor(QColor color)
{
    m_color = color;
    update();
}

void GlyphIcon::setIconSize(int size)
{
    m_size = size;
    setFixedSize(size, size);
    update();
}

void GlyphIcon::setRotation(qreal degrees)
{
    m_rotation = degrees;
    update();
}

void GlyphIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    const QRectF box((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
    if (m_rotation != 0) {
        // Shifting the origin to the box's centre and back makes the glyph turn in place; without
        // it the glyph would swing about the widget's top left corner.
        p.translate(box.center());
        p.rotate(m_rotation);
        p.translate(-box.center());
    }
    p.drawPixmap(box.topLeft(), glyphPixmap(m_glyph, m_size, color));
}

} // namespace widgets

#include "moc_glyph_icon.cpp"
