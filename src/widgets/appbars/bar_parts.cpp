/*
 * Builds the small pieces the bars are put together from: labels and backgrounds coloured through
 * the widget's palette, and pictures read from assets. A picture reads and measures its asset
 * once, in its constructor, and later paints only from that result. The logo is such a picture,
 * with its path taken from the theme found at the parent.
 */
#include "widgets/appbars/bar_parts.h"

#include "widgets/theme/theme_data.h"

#include <QLabel>
#include <QPalette>

namespace widgets {

QLabel *styledLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(style.pixelSize);
    font.setWeight(QFont::Weight(style.weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

void fillBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // A plain child widget does not fill itself with its Window colour unless this flag is on; the
    // parent would show through.
    widget->setAutoFillBackground(true);
}

} // namespace widgets

#include "widgets/theme/miravolt_theme.h"

#include "meta/runtime/assets.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace widgets {

namespace {

class AssetPicture final : public QWidget {
public:
    AssetPicture(const QString &assetPath, int height, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("assetPicture"));
        setProperty("assetPath", assetPath);
        // Stays empty when the asset is missing, so neither the renderer nor the pixmap becomes
        // valid and paintEvent draws nothing.
        QByteArray data;
        try {
            data = meta::readAsset(assetPath);
        } catch (const meta::AssetNotFound &) {
            // readAsset printed the missing path; the picture stays empty.
        }
        QSizeF natural;
        if (assetPath.endsWith(QStringLiteral(".svg"))) {
            m_svg.load(data);
            natural = m_svg.defaultSize();
        } else {
            m_pixmap.loadFromData(data);
            natural = m_pixmap.size();
        }
        // Keeps the aspect ratio: a 200 by 50 picture at height 30 becomes 200 * 30 / 50 = 120
        // wide. A picture that did not load has no positive height and gets width 0, which also
        // avoids a division by zero.
        const int width = natural.height() > 0 ? int(natural.width() * height / natural.height()) : 0;
        setFixedSize(width, height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_svg.isValid())
            m_svg.render(&painter, rect());
        else if (!m_pixmap.isNull())
            painter.drawPixmap(rect(), m_pixmap);
    }

private:
    QSvgRenderer m_svg;
    QPixmap m_pixmap;
};

} // namespace

QWidget *assetPicture(const QString &assetPath, int height, QWidget *parent)
{
    return new AssetPicture(assetPath, height, parent);
}

QWidget *brandLogo(int height, QWidget *parent)
{
    QWidget *logo = assetPicture(MiravoltTheme::of(parent).theme().logoAsset, height, parent);
    // Replaces the name "assetPicture" that the constructor set, so a search by that name does not
    // find the logo.
    logo->setObjectName(QStringLiteral("logo"));
    return logo;
}

} // namespace widgets
