/*
 * Renders the small images that list rows share. Type icons come from a widget drawn off screen
 * and are kept as pixmaps, while the other two functions paint straight through the caller's
 * painter.
 */
#include "lists/list_icons.h"

#include "widgets/icons/object_type_icon.h"

#include <QPainter>
#include <QPolygon>
#include <QSvgRenderer>

#include <map>
#include <tuple>

namespace lists {

QPixmap typeIcon(miravolt_api::ObjectType type, bool done, int size)
{
    // Entries stay until the program ends, so anything new that changes the look must also join
    // the key.
    static std::map<std::tuple<int, bool, int>, QPixmap> cache;
    const auto key = std::make_tuple(int(type), done, size);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    widgets::ObjectTypeIcon icon(type, {.size = double(size), .completed = done});
    icon.resize(size, size);
    if (icon.icon())
        icon.icon()->resize(size, size);
    // The widget is never shown, so its sizes are set by hand before grab() draws it.
    const QPixmap pixmap = icon.grab();
    cache.emplace(key, pixmap);
    return pixmap;
}

void paintNewObjectGlyph(QPainter *painter, const QRect &box)
{
    static QSvgRenderer renderer(QStringLiteral(":/images/icons/new_object.svg"));
    renderer.render(painter, box);
}

void paintCheckBox(QPainter *painter, const QRect &box, bool ticked, const QColor &color)
{
    // A 22-wide box starting at 0 has its centre at 10, so the square covers 2 to 17.
    const QRect square = QRect(0, 0, 16, 16).translated(box.center() - QPoint(8, 8));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (ticked) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawRoundedRect(square, 2, 2);
        painter->setPen(QPen(Qt::white, 2));
        painter->drawPolyline(QPolygon({square.topLeft() + QPoint(3, 8), square.topLeft() + QPoint(7, 12),
                                        square.topLeft() + QPoint(13, 4)}));
    } else {
        painter->setPen(QPen(QColor(0x8A000000), 2));
        painter->setBrush(Qt::NoBrush);
        // The 2-wide pen straddles the outline, so moving in by one keeps the stroke within the
        // square.
        painter->drawRoundedRect(square.adjusted(1, 1, -1, -1), 2, 2);
    }
    painter->restore();
}

} // namespace lists
