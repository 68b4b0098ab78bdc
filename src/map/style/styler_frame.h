#pragma once

// The frame every styler page repeats: a row of preview boxes with a vertical slider beside
// them, a tab bar and the tab pages under it.

#include "map/style/polygon_painter.h"
#include "map/style/style_models.h"

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace map {

// A paint area of a fixed size that repaints only when what it paints changes.
class PolygonView final : public QWidget {
    Q_OBJECT
public:
    PolygonView(QSize size, QWidget *parent = nullptr);

    void setPolygon(Polygon polygon);
    const Polygon &polygon() const { return m_painter.polygon(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PolygonPainter m_painter{Polygon{}};
};

// The vertical slider of a styler: the minimum at the bottom, the scale's labels beside it and,
// in the floating picker, the caption. A move snaps to the nearest step and is handed on.
class VerticalSlider final : public QWidget {
    Q_OBJECT
public:
    VerticalSlider(int breadth, std::function<void(double)> onMoved, QWidget *parent = nullptr);

    void present(const SliderSpec &spec, double value, bool selectorDialog);
    QSlider *slider() const { return m_slider; }
    QStringList labels() const;
    QString caption() const;
    // What a user moving the thumb to `position` does.
    void moveTo(int position);

private:
    std::function<void(double)> m_onMoved;
    SliderSpec m_spec;
    QSlider *m_slider;
    QWidget *m_scale;
    QLabel *m_caption;
};

// A preview box: 2 px black border with corners of radius 10 inside a 10 px margin.
class PreviewBox final : public QWidget {
    Q_OBJECT
public:
    PreviewBox(QSize size, QWidget *parent = nullptr);
    // The 36 x 36 button in the top left or right corner.
    QToolButton *addCornerButton(Qt::Corner corner, const QString &glyph, QRgb colour, const QString &tooltip);
    void setCentre(QWidget *content, Qt::Alignment alignment = Qt::AlignCenter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QWidget *m_content = nullptr;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    std::vector<std::pair<Qt::Corner, QToolButton *>> m_buttons;
};

// The tab bar of the picker and of each styler: left-aligned, black labels, the selected tab
// filled light blue inside a grey border on three sides.
QTabBar *makeStyleTabBar(const QStringList &titles, QWidget *parent);

class StylerFrame final : public QWidget {
    Q_OBJECT
public:
    StylerFrame(const std::vector<QWidget *> &previews, VerticalSlider *slider, const QStringList &tabs,
                const std::vector<QWidget *> &pages, QWidget *parent = nullptr);

    QTabBar *tabBar() const { return m_tabBar; }
    QStackedWidget *pages() const { return m_pages; }

private:
    QTabBar *m_tabBar;
    QStackedWidget *m_pages;
};

} // namespace map
