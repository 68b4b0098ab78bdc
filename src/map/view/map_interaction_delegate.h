#pragma once

// The two transparent layers over the interactive map that turn pointer gestures into
// geometry. MapGeometryDrawLayer records free-hand strokes while the map draws a free area and
// hands each finished stroke to the data source's drawnShapes; it only watches the pointer,
// which goes on to the map. MapAreaSelectionLayer keeps the pointer for itself while area
// selection is on, draws the dragged rectangle and hands its corners to the controller.
//
// Their rules (FreeHandStroke, AreaSelection) hold no widgets; the layers only show them.

#include "map/canvas/core/map_camera.h"
#include "map/geometry/geometry_kinds.h"
#include "meta/values/lat_lng.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace map {

class MapCanvas;
class MapDataSource;

// The stroke being drawn and the finished ones, in screen offsets of a camera.
class FreeHandStroke {
public:
    // Moves closer than 6 px to the last accepted offset are dropped.
    static constexpr double kMinimumSquaredStep = 36;

    void down(const QPointF &offset, const MapCamera &camera);
    // Whether the offset was taken.
    bool move(const QPointF &offset, const MapCamera &camera);
    // A stroke of at least two points: the shape to keep; else none.
    std::optional<std::vector<meta::LatLng>> up();
    void clear();

    const std::vector<meta::LatLng> &current() const { return m_current; }
    const std::vector<std::vector<QPointF>> &finished() const { return m_finished; }
    // The offsets of the stroke being drawn under `camera`.
    static std::vector<QPointF> offsetsOf(const std::vector<meta::LatLng> &points, const MapCamera &camera);

private:
    std::vector<std::vector<QPointF>> m_finished;
    std::vector<QPointF> m_currentOffsets;
    std::vector<meta::LatLng> m_current;
    std::optional<QPointF> m_lastAccepted;
};

// The dragged rectangle: a primary-button press alone or a touch starts it.
class AreaSelection {
public:
    bool press(const QPointF &offset, Qt::MouseButtons buttons, bool touch);
    void move(const QPointF &offset);
    bool selecting() const { return m_selecting; }
    const std::optional<QPointF> &start() const { return m_start; }
    const std::optional<QPointF> &end() const { return m_end; }
    // The rectangle to draw, once both corners are set.
    std::optional<QRectF> rectangle() const;
    void reset();

private:
    std::optional<QPointF> m_start;
    std::optional<QPointF> m_end;
    bool m_selecting = false;
};

// Selection blue at 0.2 for the fill, the same blue 2 px wide for the outline.
inline constexpr unsigned kAreaSelectionColour = 0xFF3366FF;
inline constexpr double kAreaSelectionFillOpacity = 0.2;
inline constexpr double kAreaSelectionOutlineWidth = 2;

class MapGeometryDrawLayer final : public QWidget {
    Q_OBJECT

public:
    // Covers `canvas` and watches its pointer while the data source draws a free area.
    MapGeometryDrawLayer(MapCanvas &canvas, MapDataSource &dataSource, QWidget *parent = nullptr);
    ~MapGeometryDrawLayer() override;

    const FreeHandStroke &stroke() const { return m_stroke; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onDrawingModeChanged();

    QPointer<MapCanvas> m_canvas;
    MapDataSource *m_dataSource;
    FreeHandStroke m_stroke;
};

class MapAreaSelectionLayer final : public QWidget {
    Q_OBJECT

public:
    using OnSelection = std::function<void(std::optional<QPointF> start, std::optional<QPointF> end)>;
    using OnSelecting = std::function<void(bool selecting)>;

    MapAreaSelectionLayer(OnSelection onSelection, OnSelecting onSelecting, QWidget *parent = nullptr);

    const AreaSelection &selection() const { return m_selection; }

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void press(const QPointF &offset, Qt::MouseButtons buttons, bool touch);
    void move(const QPointF &offset);
    void release();

    OnSelection m_onSelection;
    OnSelecting m_onSelecting;
    AreaSelection m_selection;
};

} // namespace map
