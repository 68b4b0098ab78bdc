#pragma once

// The previews of a style outside the picker: a rectangle of any size drawn with a style's
// shape and line style, the complete style (that rectangle and the style's icon), and the
// wave-topped shape of a shape style.

#include "meta/values/icon.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QWidget>

class QPainter;

namespace map {

class PolygonView;

// Draws a style's icon `size` pixels high in the middle of `cell` in its colour (black without
// one). The Font Awesome package of stored styles draws through the client's Font Awesome font.
void paintStyleIcon(QPainter &painter, const QRectF &cell, const meta::Icon &icon, double size);

class SizedShapePreview final : public QWidget {
    Q_OBJECT
public:
    SizedShapePreview(QSize size, const miravolt_api::Style &style, QWidget *parent = nullptr);
    PolygonView *area() const { return m_area; }

private:
    PolygonView *m_area;
};

// The 200 x 40 shape preview, 15 px of space, then the style's icon at the top left (nothing
// without one). Built anew for each style.
class CompositeStyle final : public QWidget {
    Q_OBJECT
public:
    explicit CompositeStyle(const miravolt_api::Style &style, QWidget *parent = nullptr);

    SizedShapePreview *shapePreview() const { return m_shape; }
    // The icon shown; null without one.
    QWidget *icon() const { return m_icon; }
    // The style's full text form, which keys the preview.
    const std::string &key() const { return m_key; }

private:
    SizedShapePreview *m_shape;
    QWidget *m_icon = nullptr;
    std::string m_key;
};

// The wave-topped shape the style input shows for a shape style.
class ShapeStylePreview final : public QWidget {
    Q_OBJECT
public:
    explicit ShapeStylePreview(const miravolt_api::Style &style, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    miravolt_api::Style m_style;
};

} // namespace map
