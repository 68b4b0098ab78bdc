/*
 * Loads an image asset once, on construction, and paints it centred with its proportions kept.
 */
#include "widgets/icons/image_icon.h"

#include "meta/runtime/assets.h"

#include <QPainter>

namespace widgets {

ImageIcon::ImageIcon(QString assetPath, int size, QWidget *parent)
    : QWidget(parent), m_assetPath(std::move(assetPath)), m_size(size)
{
    try {
        m_pixmap.loadFromData(meta::readAsset(m_assetPath));
    } catch (const meta::AssetNotFound &) {
        // readAsset printed the missing path; the icon stays empty.
    }
    // Must follow the load, because for size 0 sizeHint() reads the pixmap's dimensions.
    setFixedSize(sizeHint());
}

QSize ImageIcon::sizeHint() const
{
    if (m_size > 0)
        return {m_size, m_size};
    return m_pixmap.isNull() ? QSize(0, 0) : m_pixmap.size();
}

void ImageIcon::paintEvent(QPaintEvent *)
{
    if (m_pixmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled in device pixels and then tagged with the ratio, to stay sharp: at ratio 2 a 20-pixel
    // square icon is scaled to 40 and drawn as 20.
    const QPixmap scaled = m_pixmap.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap shown = scaled;
    shown.setDevicePixelRatio(devicePixelRatioF());
    const QSizeF s = shown.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), shown);
}

} // namespace widgets

#include "moc_image_icon.cpp"
