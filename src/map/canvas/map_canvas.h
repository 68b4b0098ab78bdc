#pragma once

// The map canvas: a QGraphicsView over a QGraphicsScene whose coordinates are world pixels at
// the reference zoom (kSceneZoom). The view's transform scales by 2^(zoom − kSceneZoom) and
// turns by the camera's rotation, so that the camera's centre shows in the middle. Tile layers
// are drawn bottom to top, each tile a pixmap item of its level; while a level loads, the
// tiles of the levels above it that are in the pixmap cache stand in, scaled. Where no tile is
// drawn the background colour of the options shows. Pointer, wheel, touch and key input goes
// to the gesture recognizer unless an item of the scene takes the press (vector layers add
// items that do; a one-finger touch on a marker comes to its layer as mouse events). Children of the overlay (`overlay()`) lie above every layer and let the
// pointer through.
//
// The canvas marks the controller drawn at its first paint; from then on the camera can be
// read and moved.

#include "map/canvas/core/map_options.h"
#include "map/canvas/core/tile_index.h"

#include <QGraphicsView>

#include <memory>
#include <vector>

class QGraphicsItemGroup;

namespace store {
struct MapTileLayer;
}

namespace map {

class MapCamera;
class MapController;
class MapGestureRecognizer;
class TileLoader;

class MapCanvas : public QGraphicsView {
    Q_OBJECT

public:
    // The zoom at which a scene unit is one world pixel.
    static constexpr double kSceneZoom = 20;
    // The levels above the shown one that may stand in for a missing tile.
    static constexpr int kStandInLevels = 4;

    explicit MapCanvas(MapOptions options = {}, QWidget *parent = nullptr);
    ~MapCanvas() override;

    MapController &controller();
    MapGestureRecognizer &gestures();
    TileLoader &tileLoader();

    // The tile layers, bottom to top; replaces the ones drawn.
    void setTileLayers(std::vector<store::MapTileLayer> layers);
    const std::vector<store::MapTileLayer> &tileLayers() const;

    // The scene point of a world pixel at `zoom`.
    static QPointF scenePoint(const QPointF &worldPixel, double zoom);
    // The group above every layer for items that ignore the pointer (the position marker).
    QGraphicsItemGroup *overlay() const;

    // Whether a visible marker layer has a marker (or cluster) under a screen offset.
    bool markerAt(const QPointF &offset) const;

    // Tiles asked for and not yet drawn or failed.
    int pendingTiles() const;
    // The level drawn for `layer` at the camera's zoom.
    int levelFor(std::size_t layer) const;
    // The tiles that have a pixmap item in the scene now, of one layer.
    std::vector<TileIndex> drawnTiles(std::size_t layer) const;

Q_SIGNALS:
    // Every tile asked for has been drawn or has failed.
    void tilesSettled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Private;
    void applyCamera(const MapCamera &camera);
    void updateTiles();
    std::unique_ptr<Private> d;
};

} // namespace map
