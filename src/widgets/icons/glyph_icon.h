#pragma once

#include "widgets/icons/icon_glyphs.h"

#include <QWidget>

namespace widgets {

// A font glyph in a square of `size` pixels, optionally turned about its centre.
class GlyphIcon final : public QWidget {
    Q_OBJECT
public:
    // An icon without a colour of its own (`color` invalid) takes the palette's text colour.
    GlyphIcon(Glyph glyph, int size, QColor color = QColor(), QWidget *parent = nullptr);

    const Glyph &glyph() const { return m_glyph; }
    int iconSize() const { return m_size; }
    QColor color() const { return m_color; }
    qreal rotation() const { return m_rotation; }

    void setGlyph(Glyph glyph);
    void setColor(QColor color);
    void setIconSize(int size);
    // Degrees, clockwise.
    void setRotation(qreal degrees);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    int m_size;
    QColor m_color;
    qreal m_rotation = 0;
};

} // namespace widgets
