#pragma once
// The faces the map's layers draw: an object's marker (MappedItemWidget), an object in the
// cluster layer that stands alone (ClusterWidget), a group of the cluster layer
// (ClusterGroupFace), the selection badge and cross-fade they share, the drawn point's pin
// (DropPinMarker), the device position (SmoothGpsMarker), the searched place, and the painter
// of free-hand strokes (MultiShapePainter). Faces are painters behind MarkerFace; the canvas
// steps their animations and the selection cross-fade on the run's clock.
#include "map/canvas/core/map_layers.h"
#include "map/geometry/mapped_item.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <vector>

class QPainter;
class QRectF;

namespace map {

inline constexpr std::uint32_t kMarkerRingColor = 0xFF2E71A0;
inline constexpr const char *kSelectedMapImage = "images/icons/miravolt_map.png";

// The selection badge: a white disc of 18 px (15 small) with a 14 px (12 small) check mark in
// the selection blue, centred on `centre`, at `opacity` (the cross-fade from nothing).
void paintSelectedIcon(QPainter &painter, const QPointF &centre, bool small, double opacity);

class MappedItemWidget final : public MarkerFace {
public:
    // `miravoltImageIcons`: the server is on API 4.3.7 or newer, so a "MiravoltIcons" style
    // shows its image icon.
    MappedItemWidget(MappedItemPtr item, bool selected, bool miravoltImageIcons, QColor primary = {});

    QString cacheKey() const override;
    void paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const override;
    bool selected() const override { return m_selected; }
    // "Selected" over the selected image.
    QString toolTip() const override { return m_selected ? QStringLiteral("Selected") : QString(); }

    // Parent data, or an item of the offline layer (group 0).
    bool shouldHighlightItem() const;
    // A "MiravoltIcons" style, or a style that describes no icon (or no style).
    bool isStyleIconEmpty() const;
    // 1 not highlighted; 2 highlighted outside group 0; 3 in group 0.
    int borderWidth() const;
    // The ringed circle (white fill, ring, shadow) rather than a transparent one.
    bool ringed() const { return isStyleIconEmpty() || shouldHighlightItem(); }
    // Fill, ring colour (transparent for none) and whether a shadow shows.
    QColor fillColor() const;
    QColor ringColor() const;
    bool hasShadow() const;
    // Which icon rule applies: the Asset type icon, the image icon (or an empty box), the
    // style's glyph, the item's own type icon.
    enum class IconRule { parentAssetTypeIcon, miravoltImage, styleIcon, objectTypeIcon };
    IconRule iconRule() const;
    // The selected image's size: 80 selected or without a style, else the style's size + 10.
    int selectedImageSize() const;
    const MappedItem &item() const { return *m_item; }

private:
    MappedItemPtr m_item;
    bool m_selected;
    bool m_miravoltImageIcons;
    QColor m_primary;
};

// An object of the cluster layer that is not grouped with others: a blue badge reading "1".
class ClusterWidget final : public MarkerFace {
public:
    explicit ClusterWidget(bool selected)
        : m_selected(selected)
    { }
    QString cacheKey() const override;
    void paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const override;
    bool selected() const override { return m_selected; }
    QString toolTip() const override;
    static QString label() { return QStringLiteral("1"); }

private:
    bool m_selected;
};

// A group of the cluster layer: a 45 px blue badge with the count ("999+" from 1000) and the
// selection badge while every asset of the group is selected.
class ClusterGroupFace final : public MarkerFace {
public:
    ClusterGroupFace(std::size_t count, bool selected)
        : m_count(count)
        , m_selected(selected)
    { }
    QString cacheKey() const override;
    void paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const override;
    bool selected() const override { return m_selected; }
    QString toolTip() const override;
    QString label() const { return clusterLabel(m_count); }

private:
    std::size_t m_count;
    bool m_selected;
};

// The red pin of a drawn point: 40 px and still, or 38 px dropping from half its height above
// with a bounce over 700 ms.
class DropPinMarker final : public MarkerFace {
public:
    explicit DropPinMarker(bool animate)
        : m_animate(animate)
    { }
    QString cacheKey() const override;
    void paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const override;
    FaceAnimation animation() const override;
    int iconSize() const { return m_animate ? 38 : 40; }
    // The pin's offset above its place at animation value `t` (0 to 1): half the height at 0,
    // none at 1, bouncing on the way.
    double slideOffset(double t, double height) const;

private:
    bool m_animate;
};

// The device position: a breathing blue dot with an expanding wave, 1600 ms back and forth.
class SmoothGpsMarker final : public MarkerFace {
public:
    QString cacheKey() const override { return QStringLiteral("gps"); }
    void paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const override;
    FaceAnimation animation() const override { return { meta::Duration(1600), true }; }
    // The three circles at animation value t: the wave (diameter, opacity), the dot's scale.
    struct Circles {
        double waveDiameter;
        double waveOpacity;
        double dotScale;
    };
    static Circles circlesAt(double t);
};

// The place an address search found: 37 × 41 px, the place's text as its tooltip.
class SearchedLocationFace final : public MarkerFace {
public:
    explicit SearchedLocationFace(QString text)
        : m_text(std::move(text))
    { }
    QString cacheKey() const override { return QStringLiteral("searched"); }
    void paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const override;
    QString toolTip() const override { return m_text; }

private:
    QString m_text;
};

// The strokes of a free-hand area: every shape of at least two points as an open path, 2 px in
// 0xFF2196F3, the finished shapes first, then the one being drawn.
struct MultiShapePainter {
    std::vector<std::vector<QPointF>> shapes;
    std::vector<QPointF> current;
    void paint(QPainter &painter) const;
};

} // namespace map
