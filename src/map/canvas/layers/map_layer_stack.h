#pragma once

// The vector layers over a canvas's tiles, bottom to top, each under an id of the caller's.
// `setLayers` updates the item of every id it has drawn before (so markers keep their states
// and clusters their groups, and nothing flickers) and makes items for new ids; a layer left
// out is hidden with its state kept, and shows again when its id comes back (the unclustered
// markers left out while the camera moves). The tiles are not touched. The items belong to the
// canvas's scene; the stack removes them when it ends first.

#include "map/canvas/core/map_layers.h"

#include <QString>

#include <memory>
#include <variant>
#include <vector>

class QGraphicsItem;

namespace map {

class MapCanvas;

// The cluster layer comes as options of its own or as options shared with their giver (the
// data source's layers), which the layer then shows without a copy.
using LayerDescription
    = std::variant<MarkerLayer, PolylineLayer, PolygonLayer, MarkerClusterLayerOptions, SharedClusterOptions>;

struct StackedLayer {
    QString id;
    LayerDescription layer;
};

class MapLayerStack {
public:
    explicit MapLayerStack(MapCanvas &canvas);
    ~MapLayerStack();
    MapLayerStack(const MapLayerStack &) = delete;
    MapLayerStack &operator=(const MapLayerStack &) = delete;

    void setLayers(std::vector<StackedLayer> layers);
    // Removes every item.
    void clear();

    // The item drawn for an id (a MarkerLayerItem, PolylineLayerItem, PolygonLayerItem or
    // MarkerClusterLayerItem), none when it was never given; hidden while left out.
    QGraphicsItem *item(const QString &id) const;

    // Above the tile layers, below the canvas's overlay.
    static constexpr double kBaseZ = 1e6;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace map
