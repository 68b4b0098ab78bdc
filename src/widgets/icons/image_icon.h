#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace widgets {

// An image asset (a path under the build assets, such as "images/icons/asset.png") drawn in
// a square of `size` pixels, or at its own size when `size` is 0. A missing asset draws
// nothing.
class ImageIcon final : public QWidget {
    Q_OBJECT
public:
    explicit ImageIcon(QString assetPath, int size = 0, QWidget *parent = nullptr);

    const QString &assetPath() const { return m_assetPath; }
    int iconSize() const { return m_size; }
    bool loaded() const { return !m_pixmap.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_assetPath;
    int m_size;
    QPixmap m_pixmap;
};

// The default size of image icons: the icon size of the theme in force.
inline constexpr int defaultImageIconSize = 20;

} // namespace widgets
