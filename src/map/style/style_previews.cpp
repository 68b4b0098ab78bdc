/*
 * Shows a finished style as small widgets: a bordered rectangle, that rectangle with the icon
 * beside it, or the wave-topped shape. The style is taken at construction and there is no setter,
 * so a changed style needs a new widget. The rectangle is painted by a PolygonView child, the icon
 * and the wave shape by their own paint events. All of them let mouse events through.
 */
#include "map/style/style_previews.h"

#include "icons/icon_picker.h"
#include "map/style/polygon_painter.h"
#include "map/style/style_models.h"
#include "map/style/styler_frame.h"
#include "icons/font_awesome_glyph.h"
#include "meta/values/font_style_extensions.h"
#include "meta/values/style_extensions.h"

#include <QHBoxLayout>
#include <QPainter>

namespace map {

namespace {

// An icon at its size and colour.
class IconView final : public QWidget {
public:
    IconView(meta::Icon icon, QWidget *parent) : QWidget(parent), m_icon(std::move(icon))
    {
        setObjectName(QStringLiteral("compositeIcon"));
        // Without a size the icon is 40 px; fractions are cut off, so 26.7 becomes 26, and the
        // minimum of 1 keeps the widget from vanishing.
        const int size = int(std::max(1.0, m_icon.size.value_or(40)));
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintStyleIcon(painter, rect(), m_icon, width());
    }

private:
    meta::Icon m_icon;
};

} // namespace

void paintStyleIcon(QPainter &painter, const QRectF &cell, const meta::Icon &icon, double size)
{
    if (!icon.glyph)
        return;
    // Works on a copy, so the package name is exchanged for drawing only and the caller's icon
    // keeps the stored one.
    meta::IconGlyph glyph = *icon.glyph;
    if (glyph.fontPackage == meta::defaultFontPackage)
        glyph.fontPackage = std::string(icons::fontAwesomePackage);
    // Save and restore give the caller's painter back with its own pen and hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor::fromRgba(icon.color ? icon.color->argb() : 0xFF000000));
    icons::paintIconGlyph(painter, cell, glyph, size);
    painter.restore();
}

// The view needs no layout: it has the same fixed size and sits at the origin, so it covers the
// widget.
SizedShapePreview::SizedShapePreview(QSize size, const miravolt_api::Style &style, QWidget *parent)
    : QWidget(parent), m_area(new PolygonView(size, this))
{
    setObjectName(QStringLiteral("SizedShapePreview"));
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_area->setPolygon(styledPolygon(style, sizedShapePoints(size.width(), size.height()), true));
}

CompositeStyle::CompositeStyle(const miravolt_api::Style &style, QWidget *parent)
    : QWidget(parent), m_shape(new SizedShapePreview(QSize(200, 40), style, this)), m_key(style.DebugString())
{
    setObjectName(QStringLiteral("CompositeStyle"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_shape, 0, Qt::AlignTop);
    row->addSpacing(15);
    // Without an icon m_icon stays null, while the 15 px space remains.
    if (const std::optional<meta::Icon> icon = meta::StyleExtensions::font(style)) {
        m_icon = new IconView(*icon, this);
        row->addWidget(m_icon, 0, Qt::AlignTop | Qt::AlignLeft);
    }
    // Takes up the spare width, keeping the shape and icon at the left.
    row->addStretch(1);
}

ShapeStylePreview::ShapeStylePreview(const miravolt_api::Style &style, QWidget *parent) : QWidget(parent), m_style(style)
{
    setObjectName(QStringLiteral("ShapeStylePreview"));
    setFixedSize(100, 200);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeStylePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double inset = 2;
    // Moving by 2 and shrinking by 4 leaves an even margin for the stroke: the shape gets 96 x 196
    // of the 100 x 200 widget.
    painter.translate(inset, inset);
    CustomShapePainter(m_style.shapestyle(), m_style.linestyle()).paint(painter, QSizeF(size()) - QSizeF(2 * inset, 2 * inset));
}

} // namespace map

#include "moc_style_previews.cpp"
