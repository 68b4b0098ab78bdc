#pragma once

// The client's pictures drawn as square icons, and the drawing of every icon element.

#include "icons/miravolt_icon_image.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

class QPainter;

namespace icons {

struct MiravoltIconElement;

// One picture in a square of `size` (the ambient icon size when none), decoded at that size.
class MiravoltIcon final : public QWidget {
    Q_OBJECT
public:
    explicit MiravoltIcon(MiravoltIconImage image, std::optional<double> size = std::nullopt, QWidget *parent = nullptr);

    MiravoltIconImage image() const { return m_image; }
    std::optional<double> iconSize() const { return m_size; }
    // The side of the square at this widget now: the size, else the ambient icon size.
    double side() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    MiravoltIconImage m_image;
    std::optional<double> m_size;
};

// The picture at `assetPath` decoded at exactly `pixels` (none: its own size), kept in
// QPixmapCache under the path and the size; a null pixmap for a missing or unreadable asset.
QPixmap decodedPicture(const QString &assetPath, std::optional<QSize> pixels);

// How many pictures have been decoded in this run (cache misses).
int pictureDecodeCount();

// The space an element takes, its inset not counted.
QSize elementContentSize(const MiravoltIconElement &element);

// Draws the element (without its inset) at the top left of `origin`.
void paintIconElement(QPainter &painter, QPointF origin, const MiravoltIconElement &element, qreal pixelRatio);

} // namespace icons
