#pragma once
// The object layers of one map, built from the items the map data source composed: which
// item is a cluster member, a marker at its centroid or its full geometry, with which line,
// fill and icon style, which items are selected, and where a tap or a long press on a marker
// or a cluster goes. A pure function of its inputs; the layers are values the canvas draws.
//
// Two variants: the flat one (four lists: unclustered markers, cluster members, lines,
// polygons) for servers before API 4.3.5, and, from 4.3.5, one group of polygon, polyline and
// marker layers per layer order number of the map view, with one cluster layer over all.
#include "map/canvas/core/map_layers.h"
#include "map/geometry/map_position.h"
#include "map/geometry/mapped_item.h"

#include "miravolt_software/api_v4/map_view.pb.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace map {

using OrderLayer = std::variant<PolygonLayer, PolylineLayer, MarkerLayer>;

struct GeometryLayers {
    MarkerLayer markerLayer;
    // Shared with the map's cluster layer, which shows them without a copy; none without
    // cluster members.
    SharedClusterOptions clusterOptions;
    std::optional<PolylineLayer> polylineLayer;
    std::optional<PolygonLayer> polygonLayer;
    // Order-number variant only: per order number its polygon, polyline and marker layers (those
    // present, in that order). The map holds the numbers ascending; draw higher ones above.
    std::optional<std::map<int, std::vector<OrderLayer>>> mapObjectBasedOnOrderNumber;
    // The order numbers in the order they were entered (descending).
    std::vector<int> orderNumbersEntered;
};

using SelectCallback = std::function<void(const std::vector<MappedItemPtr> &items)>;
using PointTapCallback = std::function<void(const meta::LatLng &point)>;

struct GeometryLayersInput {
    int clusteredMarkersZoomThreshold = 19;
    MapPosition position;
    std::vector<MappedItemPtr> items;
    // The settings of the map view's layer of a filter id (an item's group); none without a
    // map view or without such a layer.
    std::function<std::optional<miravolt_api::MapViewFilter>(std::int32_t group)> layerOf;
    bool markersOnly = false;
    SelectCallback onSelect;
    PointTapCallback onPointTap;
    std::vector<MappedItemPtr> selectedItems;
};

// The order-number variant from API 4.3.5, else the flat one.
GeometryLayers buildGeometryLayers(const GeometryLayersInput &input);
GeometryLayers buildGeometryLayersFlat(const GeometryLayersInput &input);
GeometryLayers buildGeometryLayersBasedOnOrderNumber(const GeometryLayersInput &input);

// One build spread over steps, so that a large one can run over several turns of the event
// loop: `advance` visits at most `count` more items and says whether items are left; `finish`
// makes the layers (the variant is chosen when the build starts). Equal to
// buildGeometryLayers(input) once every item was visited.
class GeometryLayersBuild {
public:
    explicit GeometryLayersBuild(GeometryLayersInput input);
    ~GeometryLayersBuild();
    GeometryLayersBuild(const GeometryLayersBuild &) = delete;
    GeometryLayersBuild &operator=(const GeometryLayersBuild &) = delete;
    bool advance(std::size_t count);
    // Whether a call of `advance` found no item left (the next step can be `finish` alone).
    bool finishing() const;
    GeometryLayers finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// "[" + group + "," + index (or "null") + "]" + the object key string.
QString mappedItemKey(const MappedItem &item, std::optional<int> index);

// The width and height of an item's marker: 50 selected; without a style 33 for group 0 or
// parent data, else 25; with a style the icon's size + 10 when it describes one, else 30.
double markerSize(const MappedItem &item, bool selected);

// The style lines and polygons of an item are drawn with: its valid copy, the grey outline
// for group 0, or the dotted blue highlight while selected.
miravolt_api::Style resolvedStyle(const MappedItem &item, bool selected);

// How a style draws: the width (the valid width, at least 2), the stroke colour, dotted or
// solid, and the fill colour with the alpha of the valid fill opacity (transparent without).
double drawnStrokeWidth(const miravolt_api::Style &style);
std::uint32_t drawnStrokeColor(const miravolt_api::Style &style);
StrokePattern drawnStrokePattern(const miravolt_api::Style &style);
std::uint32_t drawnFillColor(const miravolt_api::Style &style);
// A polyline and a polygon in that style.
MapPolyline styledPolyline(LatLngList points, const miravolt_api::Style &style);
MapPolygon styledPolygon(LatLngList points, std::vector<LatLngList> holes, const miravolt_api::Style &style);

// The items, in their order, that a tap at `point` touches at the integer `zoom`
// (MappedItem::nearPoint), bad geographies left out. An item whose envelope, grown by the
// pick tolerance, does not hold the point is passed over without the exact test.
std::vector<MappedItemPtr> itemsNearPoint(const std::vector<MappedItemPtr> &items, int zoom, const meta::LatLng &point);

// Whether `selected` holds an item of the same object key.
bool isSelectedItem(const MappedItem &item, const std::vector<MappedItemPtr> &selected);

inline constexpr std::uint32_t kSelectionBlue = 0xFF3366FF;
inline constexpr std::uint32_t kGroupZeroGrey = 0xFF9E9E9E;

} // namespace map
