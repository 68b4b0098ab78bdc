/*
 * Decodes asset pictures at the pixel size they are drawn at, caches them, and paints icon
 * elements of every kind. Widgets ask elementContentSize for the space in logical units and
 * paintIconElement for the drawing; both go by the element's kind and pictureLayout, so a new kind
 * needs a case in each. MiravoltIcon is the simplest user: it builds a Picture element at each
 * paint from its own or the ambient size.
 */
#include "icons/miravolt_icon.h"

#include "icons/icon_theme.h"
#include "icons/miravolt_icon_rules.h"
#include "meta/runtime/assets.h"

#include <QBuffer>
#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>

namespace icons {

namespace {

int &decodeCount()
{
    static int count = 0;
    return count;
}

// The size is in device pixels, so one picture at 20 units has an entry "@20x20" for ratio 1 and
// another "@40x40" for ratio 2.
QString cacheKey(const QString &assetPath, std::optional<QSize> pixels)
{
    return pixels ? QStringLiteral("miravolt_icon:%1@%2x%3").arg(assetPath).arg(pixels->width()).arg(pixels->height())
                  : QStringLiteral("miravolt_icon:%1@natural").arg(assetPath);
}

QString pathOf(const MiravoltIconImage &image)
{
    return QString::fromUtf8(image.assetPath.data(), qsizetype(image.assetPath.size()));
}

// Cuts the side to whole logical pixels before scaling: 20.7 at ratio 2 gives 40, not 41.
int sideInPixels(double side, qreal pixelRatio)
{
    return int(std::lround(pictureLayout(side).pixels * pixelRatio));
}

} // namespace

QPixmap decodedPicture(const QString &assetPath, std::optional<QSize> pixels)
{
    const QString key = cacheKey(assetPath, pixels);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QByteArray bytes;
    try {
        bytes = meta::readAsset(assetPath);
    } catch (const std::exception &) {
        // readAsset printed the missing path; the icon stays empty.
        return {};
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    if (pixels) {
        // A side that came out as zero draws nothing and is not counted as a decode.
        if (pixels->isEmpty())
            return {};
        // Must be set before read(). Both sides are forced, so a picture that is not square is
        // stretched to the square.
        reader.setScaledSize(*pixels);
    }
    // Counts the attempt, so an unreadable picture counts too; as failures are not cached, each
    // later call tries again.
    ++decodeCount();
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

int pictureDecodeCount()
{
    return decodeCount();
}

QSize elementContentSize(const MiravoltIconElement &element)
{
    using Kind = MiravoltIconElement::Kind;
    switch (element.kind) {
    case Kind::Picture:
    case Kind::Mask:
    case Kind::Glyph: {
        // Rounded up so that a fractional box fits: 20.5 takes 21.
        const int side = int(std::ceil(pictureLayout(element.size).box));
        return {side, side};
    }
    // The size is known only after decoding; the pixmap then stays in the cache for the paint that
    // follows.
    case Kind::NaturalPicture: return decodedPicture(element.assetPath, std::nullopt).size();
    case Kind::EmptyBox:
    case Kind::ZeroBox:
    case Kind::EmptyElement: break;
    }
    return {0, 0};
}

void paintIconElement(QPainter &painter, QPointF origin, const MiravoltIconElement &element, qreal pixelRatio)
{
    using Kind = MiravoltIconElement::Kind;
    switch (element.kind) {
    case Kind::Picture:
    case Kind::Mask:
    case Kind::NaturalPicture: {
        std::optional<QSize> pixels;
        if (element.kind != Kind::NaturalPicture) {
            const int side = sideInPixels(element.size, pixelRatio);
            pixels = QSize(side, side);
        }
        QPixmap picture = decodedPicture(element.assetPath, pixels);
        if (picture.isNull())
            return;
        if (element.kind == Kind::Mask) {
            // The picture's shape in one colour.
            QPixmap mask(picture.size());
            // A new pixmap has undefined content, and leftover alpha would show up in the mask.
            mask.fill(Qt::transparent);
            QPainter p(&mask);
            p.drawPixmap(0, 0, picture);
            // SourceIn keeps the alpha already drawn and replaces the colour, so the fill lands
            // only on the picture's shape.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(mask.rect(), element.color);
            p.end();
            picture = mask;
        }
        // Makes 40 device pixels at ratio 2 cover 20 logical units. A natural picture stays at one
        // logical unit per pixel, matching elementContentSize. The cached pixmap keeps its own
        // ratio, since the change detaches this copy.
        if (element.kind != Kind::NaturalPicture)
            picture.setDevicePixelRatio(pixelRatio);
        painter.drawPixmap(origin, picture);
        return;
    }
    case Kind::Glyph: {
        // Glyphs are asked for in logical pixels; the pixel ratio plays no part here.
        const int side = pictureLayout(element.size).pixels;
        if (side > 0)
            painter.drawPixmap(origin, widgets::glyphPixmap(element.glyph, side, element.color));
        return;
    }
    case Kind::EmptyBox:
    case Kind::ZeroBox:
    case Kind::EmptyElement: return;
    }
}

MiravoltIcon::MiravoltIcon(MiravoltIconImage image, std::optional<double> size, QWidget *parent)
    : QWidget(parent), m_image(image), m_size(size)
{
    setObjectName(QStringLiteral("miravoltIcon"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double MiravoltIcon::side() const
{
    return m_size ? *m_size : ambientIcons(this).size;
}

QSize MiravoltIcon::sizeHint() const
{
    const int side = int(std::ceil(pictureLayout(this->side()).box));
    return {side, side};
}

bool MiravoltIcon::event(QEvent *event)
{
    // Without a size of its own the icon takes the size of its new surroundings.
    if (event->type() == QEvent::ParentChange && !m_size)
        updateGeometry();
    return QWidget::event(event);
}

void MiravoltIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    MiravoltIconElement element;
    element.kind = MiravoltIconElement::Kind::Picture;
    element.assetPath = pathOf(m_image);
    element.size = side();
    paintIconElement(painter, QPointF(0, 0), element, devicePixelRatioF());
}

} // namespace icons

#include "moc_miravolt_icon.cpp"
