/*
 * Paints the map's markers and free-hand strokes with QPainter. A face places its circles, glyphs
 * and images around the centre or bottom of the box it is given, and takes the progress of its
 * animation and of the selection cross-fade from the frame, so it keeps no running state of its
 * own. Icons come from the widgets' glyph functions or, for images, through one shared pixmap
 * cache. The cacheKey() strings spell out what the item and the constructor arguments add to a
 * picture, so a new input to a paint method belongs in its key as well.
 */
#include "map/layers/marker_faces.h"

#include "meta/runtime/assets.h"
#include "meta/values/font_style_extensions.h"
#include "meta/values/icon.h"
#include "meta/values/style_extensions.h"
#include "widgets/icons/font_style_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/theme/miravolt_theme.h"

#include <QCache>
#include <QEasingCurve>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <cmath>

namespace map {

namespace {

constexpr QRgb kBlue = 0xFF3366FF;
constexpr QRgb kDeviceBlue = 0xFF2196F3;
constexpr QRgb kPinRed = 0xFFF44336;
// The map marker of the icon font the client ships (its version has no U+F3C5, the newer
// code point of the same mark).
constexpr char32_t kMapMarkerGlyph = 0xF041;

// Image assets read once per run.
QPixmap assetPixmap(const QString &path)
{
    // Holds up to 64 pixmaps at the default cost of 1. QCache owns what is inserted and deletes
    // the least recently used entry when full, so callers get a copy (implicitly shared, cheap)
    // and not the pointer.
    static QCache<QString, QPixmap> cache(64);
    if (QPixmap *found = cache.object(path))
        return *found;
    QPixmap pixmap;
    try {
        pixmap.loadFromData(meta::readAsset(path));
    } catch (const meta::AssetNotFound &) {
        // readAsset printed the missing path; nothing is drawn.
    }
    // A failed read is stored too, as a null pixmap: a missing path is not read again while its
    // entry lasts, and callers have to test isNull().
    cache.insert(path, new QPixmap(pixmap));
    return pixmap;
}

void paintIconSpec(QPainter &painter, const widgets::IconSpec &spec, const QRectF &box)
{
    // The shorter side decides, rounded: a box of 20 by 16.4 gives 16, and one below half a pixel
    // gives 0 and draws nothing.
    const int size = int(std::lround(std::min(box.width(), box.height())));
    if (size <= 0)
        return;
    switch (spec.kind) {
    case widgets::IconSpec::Kind::Image:
    case widgets::IconSpec::Kind::PlainImage: {
        // The whole image is stretched over the box without regard to its proportions, so callers
        // pass a square.
        const QPixmap pixmap = assetPixmap(spec.asset);
        if (!pixmap.isNull())
            painter.drawPixmap(box, pixmap, QRectF(pixmap.rect()));
        return;
    }
    case widgets::IconSpec::Kind::Glyph:
        // The glyph goes to the top left corner at the shorter side's size. It is centred only
        // because callers pass square boxes.
        painter.drawPixmap(
            box.topLeft(), widgets::glyphPixmap(spec.glyph, size, spec.color.isValid() ? spec.color : Qt::black));
        return;
    case widgets::IconSpec::Kind::None:
    case widgets::IconSpec::Kind::Default:
        return;
    }
}

// The result may be larger than the box: size 16 around a box from 0 to 10 runs from -3 to 13.
// Callers that need a limit apply std::min first.
QRectF centred(const QRectF &box, double size)
{
    return QRectF(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
}

// Hex text holds neither "|" nor "%", so the style can't be mistaken for a separator of the cache
// key or for a place marker by the arg() calls that follow it.
QString styleText(const std::optional<miravolt_api::Style> &style)
{
    return style ? QString::fromLatin1(QByteArray::fromStdString(style->SerializeAsString()).toHex()) : QString();
}

bool namesMiravoltIcons(const std::optional<miravolt_api::Style> &style)
{
    return style && style->has_fontstyle() && style->fontstyle().fontpackage() == meta::miravoltIconsFontPackage;
}

} // namespace

void paintSelectedIcon(QPainter &painter, const QPointF &centre, bool small, double opacity)
{
    // Faces call this on every paint, selected or not; an opacity of 0 is the unselected case.
    if (opacity <= 0)
        return;
    const double disc = small ? 15 : 18;
    const int check = small ? 12 : 14;
    painter.save();
    // Multiplied with the opacity the painter already has, so a marker drawn at 0.5 shows a
    // half-faded badge at 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, disc / 2, disc / 2);
    const QPixmap mark
        = widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("check")), check, QColor::fromRgba(kBlue));
    painter.drawPixmap(QPointF(centre.x() - check / 2.0, centre.y() - check / 2.0), mark);
    painter.restore();
}

// The item must not be null, as the methods dereference it unchecked. An invalid colour, which is
// the default argument, is replaced by the theme's primary colour here, so the cache key holds the
// colour really used.
MappedItemWidget::MappedItemWidget(MappedItemPtr item, bool selected, bool miravoltImageIcons, QColor primary)
    : m_item(std::move(item))
    , m_selected(selected)
    , m_miravoltImageIcons(miravoltImageIcons)
    , m_primary(primary.isValid() ? primary : widgets::MiravoltTheme::of(nullptr).theme().primaryColor)
{ }

bool MappedItemWidget::shouldHighlightItem() const
{
    return m_item->isParentAssetData() || m_item->group() == 0;
}

// A "MiravoltIcons" style counts as empty even if font() finds a glyph in it, which gives it the
// ringed circle. The test for a missing style must stand before the dereference.
bool MappedItemWidget::isStyleIconEmpty() const
{
    return namesMiravoltIcons(m_item->style()) || !m_item->style() || !meta::StyleExtensions::font(*m_item->style());
}

// Group 0 wins over parent data: a parent item in group 0 gets 3, not 2. paint() also derives the
// icon's box from this width.
int MappedItemWidget::borderWidth() const
{
    if (!shouldHighlightItem())
        return 1;
    return m_item->group() == 0 ? 3 : 2;
}

QColor MappedItemWidget::fillColor() const
{
    if (!ringed() || m_selected)
        return Qt::transparent;
    return Qt::white;
}

// Parent data is tested before the selection, so a selected parent keeps its primary ring while
// other items lose theirs.
QColor MappedItemWidget::ringColor() const
{
    if (!ringed())
        return Qt::transparent;
    if (m_item->isParentAssetData())
        return m_primary;
    return m_selected ? QColor(Qt::transparent) : QColor::fromRgba(kMarkerRingColor);
}

bool MappedItemWidget::hasShadow() const
{
    return ringed() && shouldHighlightItem() && !m_selected;
}

// The first matching rule wins, so the order matters. A parent item outside group 0 with a
// "MiravoltIcons" style gets the Asset icon even when image icons are on. With image icons off,
// such a style on another item falls through to its glyph if font() finds one, else to the item's
// type icon. paint() relies on miravoltImage and styleIcon being chosen only when a style exists.
MappedItemWidget::IconRule MappedItemWidget::iconRule() const
{
    if (m_item->isParentAssetData() && m_item->group() != 0 && isStyleIconEmpty())
        return IconRule::parentAssetTypeIcon;
    if (m_miravoltImageIcons && namesMiravoltIcons(m_item->style()))
        return IconRule::miravoltImage;
    if (m_item->style() && meta::StyleExtensions::font(*m_item->style()))
        return IconRule::styleIcon;
    return IconRule::objectTypeIcon;
}

// A valid font size of 20 gives 30. paint() still caps the result at the box's width.
int MappedItemWidget::selectedImageSize() const
{
    if (m_selected || !m_item->style())
        return 80;
    return int(meta::FontStyleExtensions::validFontSize(m_item->style()->fontstyle())) + 10;
}

// The group enters only as "is it 0", since the painting depends on nothing more: items of groups
// 3 and 5 that are otherwise alike share a key. The cross-fade's progress is left out, as it comes
// with the frame.
QString MappedItemWidget::cacheKey() const
{
    return QStringLiteral("item|%1|%2|%3|%4|%5|%6|%7")
        .arg(styleText(m_item->style()))
        .arg(int(m_item->objectKey().objecttype()))
        .arg(m_item->group() == 0)
        .arg(m_item->isParentAssetData())
        .arg(m_selected)
        .arg(m_miravoltImageIcons)
        .arg(m_primary.rgba(), 0, 16);
}

// Paints from back to front: halo, circle, icon, selected image. Circle and ring follow m_selected
// at once, while only icon and image follow the cross-fade.
void MappedItemWidget::paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = borderWidth();
    // A pen straddles its path, so the circle is drawn in by half the border to keep the ring
    // inside the box: 40 px with a border of 3 gives a circle of 37.
    const QRectF circle = box.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    if (hasShadow()) {
        // Spread 2, blur 7: a soft halo of the ring colour around the circle.
        const double outer = circle.width() / 2 + 2 + 7;
        QRadialGradient halo(circle.center(), outer);
        // For a circle of 37 the halo's radius is 27.5 and this stop lies at 18.5 / 27.5, about
        // 0.67: solid up to the circle's edge, then fading out. The solid middle is covered by the
        // white fill, so the halo must be painted first. It reaches 7.5 px beyond a 40 px box.
        const double inner = (circle.width() / 2) / outer;
        QColor ring = QColor::fromRgba(kMarkerRingColor);
        halo.setColorAt(inner, ring);
        ring.setAlpha(0);
        halo.setColorAt(1, ring);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(circle.center(), outer, outer);
    }
    if (ringed()) {
        painter.setBrush(fillColor());
        const QColor ring = ringColor();
        painter.setPen(ring.alpha() ? QPen(ring, border) : QPen(Qt::NoPen));
        painter.drawEllipse(circle);
    }

    // The icon fades out and the selected image in as the selection cross-fade runs.
    const double iconOpacity = 1 - frame.selection;
    if (iconOpacity > 0) {
        painter.setOpacity(iconOpacity);
        const bool centredIcon = isStyleIconEmpty() || shouldHighlightItem();
        // Only the styleIcon rule uses this box. In group 0 the border of 3 gives 28 and a glyph
        // of 22 (0.8 of it, rounded); an item without a circle uses its whole box, so 30 gives 24.
        const QRectF iconBox = centredIcon ? centred(box, std::min(box.width(), 16.0 + 4 * border)) : box;
        switch (iconRule()) {
        case IconRule::parentAssetTypeIcon:
            paintIconSpec(painter, widgets::objectTypeIconSpec(miravolt_api::ObjectType_Asset, 16, false, false),
                centred(box, 16));
            break;
        case IconRule::miravoltImage:
            paintIconSpec(painter,
                widgets::parseMiravoltIcon(QString::fromStdString(m_item->style()->fontstyle().name()).toLower(), 20),
                centred(box, 20));
            break;
        case IconRule::styleIcon: {
            // iconRule() chose this case because font() returned a value for the same style, so
            // the optional is set here.
            const auto icon = meta::StyleExtensions::font(*m_item->style());
            const QColor colour = icon->color ? QColor::fromRgba(icon->color->argb()) : QColor(Qt::black);
            const int size = int(std::lround(iconBox.width() * 0.8));
            painter.drawPixmap(centred(iconBox, size).topLeft(),
                widgets::glyphPixmap(widgets::fontAwesomeGlyph(char32_t(icon->glyph->codePoint)), size, colour));
            break;
        }
        case IconRule::objectTypeIcon:
            paintIconSpec(painter, widgets::objectTypeIconSpec(m_item->objectKey().objecttype(), 16, false, false),
                centred(box, 16));
            break;
        }
    }
    if (frame.selection > 0) {
        painter.setOpacity(frame.selection);
        const QPixmap image = assetPixmap(QString::fromLatin1(kSelectedMapImage));
        if (!image.isNull())
            painter.drawPixmap(
                centred(box, std::min<double>(selectedImageSize(), box.width())), image, QRectF(image.rect()));
    }
    painter.restore();
}

QString ClusterWidget::cacheKey() const
{
    return QStringLiteral("cluster1|%1").arg(m_selected);
}

QString ClusterWidget::toolTip() const
{
    return m_selected ? QStringLiteral("Selected") : QString();
}

void ClusterWidget::paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // At full size the badge is 30 px inside a 33 px square, which leaves the selection badge a
    // little room outside it. A narrower box shrinks both in proportion.
    const QRectF outer = centred(box, std::min(box.width(), 33.0));
    const QRectF badge = centred(outer, outer.width() * 30 / 33);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kBlue));
    painter.drawEllipse(badge);
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    // A badge of 30 gives 13 px text. The floor of 8 applies to badges below 20 px.
    font.setPixelSize(std::max(8, int(badge.height() * 0.45)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, label());
    painter.restore();
    // 7.5 is half the small disc's 15 px, so the disc touches the right and bottom edges of the
    // outer square.
    paintSelectedIcon(painter, QPointF(outer.right() - 7.5, outer.bottom() - 7.5), true, frame.selection);
}

QString ClusterGroupFace::cacheKey() const
{
    // Uses the label and not the count: groups of 1000 and 5000 both read "999+" and share a key.
    return QStringLiteral("group|%1|%2").arg(label()).arg(m_selected);
}

QString ClusterGroupFace::toolTip() const
{
    return m_selected ? QStringLiteral("Selected") : QString();
}

void ClusterGroupFace::paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge = centred(box, std::min(box.width(), 45.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kBlue));
    painter.drawEllipse(badge);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, label());
    painter.restore();
    // 9 is half the large disc's 18 px, which puts the disc into the corner of the badge's square.
    paintSelectedIcon(painter, QPointF(badge.right() - 9, badge.bottom() - 9), false, frame.selection);
}

QString DropPinMarker::cacheKey() const
{
    return QStringLiteral("pin|%1").arg(m_animate);
}

FaceAnimation DropPinMarker::animation() const
{
    return m_animate ? FaceAnimation { meta::Duration(700), false } : FaceAnimation {};
}

double DropPinMarker::slideOffset(double t, double height) const
{
    if (!m_animate)
        return 0;
    const QEasingCurve bounce(QEasingCurve::OutBounce);
    // With a height of 80 the pin starts 40 above its place. The bounce curve first reaches 1 at
    // about t = 0.36, so the pin touches its point early and rebounds before it rests.
    return (1 - bounce.valueForProgress(std::clamp(t, 0.0, 1.0))) * height / 2;
}

// The box's bottom centre is the marked point, not the box's middle.
void DropPinMarker::paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const
{
    const int size = iconSize();
    // The glyph fills 0.86 of its square, centred: its tip stands 0.07 of the size above the
    // square's bottom, and goes on the point.
    const double top = box.bottom() - size * 0.93 - slideOffset(frame.animation, box.height());
    const QPixmap pin
        = widgets::glyphPixmap(widgets::fontAwesomeGlyph(kMapMarkerGlyph), size, QColor::fromRgba(kPinRed));
    painter.drawPixmap(QPointF(box.center().x() - size / 2.0, top), pin);
}

// Waves grow and fade as t rises: t = 0 gives 30 px, opacity 0.35, scale 1; t = 0.5 gives 65 px,
// about 0.04, 1.06; t = 1 gives 70 px, 0, 1.12.
SmoothGpsMarker::Circles SmoothGpsMarker::circlesAt(double t)
{
    const double w = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const double scale = 1.0 + 0.12 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
    return { 30 + 40 * w, (1 - w) * 0.35, scale };
}

void SmoothGpsMarker::paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const
{
    const Circles circles = circlesAt(frame.animation);
    const QPointF centre = box.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor blue = QColor::fromRgba(kDeviceBlue);
    blue.setAlphaF(float(circles.waveOpacity));
    painter.setBrush(blue);
    painter.drawEllipse(centre, circles.waveDiameter / 2, circles.waveDiameter / 2);
    // A steady disc of 26 px between wave and dot; it does not change with the animation.
    blue.setAlphaF(0.25f);
    painter.setBrush(blue);
    painter.drawEllipse(centre, 13, 13);
    const double dot = 7 * circles.dotScale;
    painter.setBrush(QColor::fromRgba(kDeviceBlue));
    painter.drawEllipse(centre, dot, dot);
    // The white border lies inside the dot's edge.
    painter.setPen(QPen(Qt::white, 1.5 * circles.dotScale));
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width is taken off the radius: at scale 1 the 1.5 px pen covers 5.5 to 7,
    // ending exactly at the dot's edge.
    const double inset = dot - 0.75 * circles.dotScale;
    painter.drawEllipse(centre, inset, inset);
    painter.restore();
}

void SearchedLocationFace::paint(QPainter &painter, const QRectF &box, const FaceFrame &) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFF851313));
    painter.drawEllipse(box.center(), 9, 9);
    const auto glyph = widgets::fontAwesomeGlyph(kMapMarkerGlyph);
    // The darker glyph is 3 px larger than the one painted over it, so about 1.5 px of it shows
    // around the pin. Each offset is half its glyph's size, apart from a shift of 0.14 to the
    // left.
    const QPixmap back = widgets::glyphPixmap(glyph, 37, QColor::fromRgba(0xFF851313));
    painter.drawPixmap(QPointF(box.center().x() - 18.5 - 0.14, box.center().y() - 18.5), back);
    const QPixmap front = widgets::glyphPixmap(glyph, 34, QColor::fromRgba(0xFFD84315));
    painter.drawPixmap(QPointF(box.center().x() - 17, box.center().y() - 17), front);
    painter.restore();
}

void MultiShapePainter::paint(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(kDeviceBlue), 2));
    // Without this a brush left on the painter would fill the strokes, since drawPath() closes
    // open paths for filling.
    painter.setBrush(Qt::NoBrush);
    auto stroke = [&](const std::vector<QPointF> &shape) {
        if (shape.size() < 2)
            return;
        QPainterPath path(shape.front());
        for (std::size_t i = 1; i < shape.size(); ++i)
            path.lineTo(shape[i]);
        painter.drawPath(path);
    };
    for (const auto &shape : shapes)
        stroke(shape);
    stroke(current);
    painter.restore();
}

} // namespace map
