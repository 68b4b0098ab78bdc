#pragma once
// The one object behind one displayed map. It composes the run's base layers, the objects of
// a map view or list (optional), the geometry of the record being edited (optional) and the
// address search result; keeps the camera position; re-reads the cached objects 300 ms and
// reloads them 4 s after the last user move; derives the zoom thresholds for clustering and
// for selection; builds the geometry layers; and holds the multi-selection and the drawing
// state. The map widget, its controller, the control panel and the pages that host a map read
// and change the map only through it.
//
// The view and editing sources belong to whoever created them; the search source is made and
// released here.
#include "map/canvas/layers/map_layer_stack.h"
#include "map/geometry/geometry_kinds.h"
#include "map/geometry/map_position.h"
#include "map/geometry/mapped_item.h"
#include "map/layers/geometry_layers.h"
#include "meta/runtime/clock.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace map {

class MapBaseLayerDataSource;
class MapEditingLayerDataSource;
class MapLocationSearchDataSource;
class MapViewDataSource;

enum class MapTrackingMode { none, tracking, userPanning };

// The parameters of the last layer build: two equal ones build once.
struct UpdateMappedItemParameters {
    int itemCount = 0;
    meta::LatLng center;
    int zoom = 0;
    std::int64_t stateCounter = 0;
    friend bool operator==(const UpdateMappedItemParameters &, const UpdateMappedItemParameters &) = default;
    // "(" latitude "," longitude ", " zoom ")".
    std::string toString() const;
};

struct MapDataSourceOptions {
    MapEditingLayerDataSource *edits = nullptr;
    bool isFromObjectMapPage = false;
    std::optional<miravolt_api::ObjectType> objectType;
};

class MapDataSource final : public QObject {
    Q_OBJECT
public:
    static constexpr meta::Duration kRereadDelay { 300 };
    static constexpr meta::Duration kReloadDelay { 4000 };
    // A build of more items runs in steps, so the map never holds the UI thread for long:
    // a step takes `kItemsPerBuildSlice` items at a time until `kBuildStepBudgetMs` have
    // passed or it has taken this many; `changed` follows its last step. The time bound keeps
    // a step short where the machine is busy and the same items take longer.
    static constexpr std::size_t kItemsPerBuildStep = 1500;
    static constexpr std::size_t kItemsPerBuildSlice = 250;
    static constexpr int kBuildStepBudgetMs = 8;

    explicit MapDataSource(
        MapViewDataSource *viewDataSource, MapDataSourceOptions options = {}, QObject *parent = nullptr);
    ~MapDataSource() override;

    MapBaseLayerDataSource &baseLayers() const { return *m_baseLayers; }
    MapEditingLayerDataSource *edits() const { return m_edits; }
    MapViewDataSource *viewDataSource() const { return m_viewDataSource; }
    MapLocationSearchDataSource &searchDataSource() const { return *m_searchDataSource; }
    bool isFromObjectMapPage() const { return m_isFromObjectMapPage; }
    const std::optional<miravolt_api::ObjectType> &objectType() const { return m_objectType; }

    std::string key() const;
    std::optional<std::string> name() const;

    // The editing layer's items at once, then the search source, the base layers and the view.
    QCoro::Task<void> loadAll(bool reload);

    const MapPosition &position() const;
    // `notByUser`: a move made by code or while tracking the device, which restarts no timer.
    void setPosition(const MapPosition &position, bool notByUser);

    // Builds the layers (a large set in steps over several turns) and then signals `changed`.
    void updateGeometryLayers();
    // A build in steps is running.
    bool isBuildingLayers() const { return m_buildingLayers; }
    const std::optional<GeometryLayers> &geometryLayers() const { return m_geometryLayers; }
    const std::vector<MappedItemPtr> &allMappedItems() const { return m_allMappedItems; }
    // MappedItem::calculateViewBounds of allMappedItems, kept until they change (the map's first
    // fit asks twice over tens of thousands of items).
    std::optional<meta::LatLngBounds> allMappedItemsViewBounds() const;

    int clusteredMarkersZoomThreshold() const;
    int markersOnlyZoomThreshold() const;
    bool markersOnly() const;
    bool loadOnPanEnabled() const;

    std::vector<MappedItemPtr> selectItemsAtPoint(const meta::LatLng &point) const;
    void geometryContainingPoint(const MappedItemPtr &item, const meta::LatLng &point, bool select);
    // Toggles the given assets in the selection (`addOnly`: only adds); other types are ignored.
    void updateSelectedMultipleItems(const std::vector<MappedItemPtr> &items, bool addOnly = false);
    void clearSelectedItems();
    const std::vector<MappedItemPtr> &selectedMultipleItems() const { return m_selectedMultipleItems; }

    // Drawing.
    bool isDrawing() const { return m_isDrawing; }
    void toggleIsDrawing();
    DrawingMode drawingMode() const { return m_drawingMode; }
    void setDrawingMode(DrawingMode mode);
    GeometryAction geometryAction() const { return m_geometryAction; }
    void setGeometryAction(GeometryAction action);
    std::vector<meta::LatLng> &drawnPoints() { return m_drawnPoints; }
    const std::vector<meta::LatLng> &drawnPoints() const { return m_drawnPoints; }
    std::vector<std::vector<meta::LatLng>> &drawnShapes() { return m_drawnShapes; }
    void startNewDrawing(GeometryType type);
    void startEditDrawing(GeometryType type);
    void cancelDrawing();
    void resetDrawingState(bool clearShapes = true);
    void saveDrawnAreaObjects(bool select);

    int currentZoom() const { return m_currentZoom; }
    void setCurrentZoom(int zoom);
    MapTrackingMode trackingMode() const { return m_trackingMode; }
    void setTrackingMode(MapTrackingMode mode);

    // Runs a timer's step; an error it throws is dropped (the next move restarts the timers).
    static void runDroppingErrors(const std::function<void()> &step);

    // Cancels the timers and lets go of the sources; the view and editing sources stay.
    void dispose();

    // What the last build printed ("updated layer data: clustering = …"), for the console.
    const std::string &lastUpdateText() const { return m_lastUpdateText; }
    int rebuildCount() const { return m_rebuildCount; }

Q_SIGNALS:
    void changed();
    // A tap near items, at this point (the map then selects the items there).
    void selectNearByPoint(const meta::LatLng &point);
    // The centroid of an item long-pressed on an object's map.
    void selectedItemCentroid(const meta::LatLng &point);
    void selectedMultipleItemsChanged();
    void isDrawingChanged();
    void drawingModeChanged();
    void geometryActionChanged();
    void currentZoomChanged();
    void trackingModeChanged();

private:
    void _updateMappedItems();
    void resetPanInteraction();
    void startTimer(meta::Timer &timer, meta::Duration delay, void (MapDataSource::*step)());
    void reread();
    void reloadOnPan();
    void onSelect(const std::vector<MappedItemPtr> &items);
    std::int64_t stateCounter() const;
    void buildStep(const std::shared_ptr<GeometryLayersBuild> &build, std::uint64_t generation);
    void builtLayers(GeometryLayers layers);

    MapBaseLayerDataSource *m_baseLayers;
    // Set to null when the source they point at goes.
    MapEditingLayerDataSource *m_edits;
    MapViewDataSource *m_viewDataSource;
    MapLocationSearchDataSource *m_searchDataSource;
    bool m_ownsSearch = false;
    bool m_isFromObjectMapPage;
    std::optional<miravolt_api::ObjectType> m_objectType;
    mutable std::optional<MapPosition> m_position;
    std::optional<UpdateMappedItemParameters> m_lastParameters;
    std::vector<meta::LatLng> m_drawnPoints;
    int m_currentZoom = 6;
    bool m_isDrawing = false;
    std::vector<std::vector<meta::LatLng>> m_drawnShapes;
    DrawingMode m_drawingMode = DrawingMode::none;
    GeometryAction m_geometryAction = GeometryAction::createNew;
    std::vector<MappedItemPtr> m_selectedMultipleItems;
    MapTrackingMode m_trackingMode = MapTrackingMode::none;
    std::vector<MappedItemPtr> m_allMappedItems;
    // Set once computed for the items now held.
    mutable std::optional<std::optional<meta::LatLngBounds>> m_allMappedItemsViewBounds;
    std::optional<GeometryLayers> m_geometryLayers;
    meta::Timer m_rereadTimer;
    meta::Timer m_reloadTimer;
    bool m_disposed = false;
    std::string m_lastUpdateText;
    int m_rebuildCount = 0;
    // Counts builds started: a step of an older build stops.
    std::uint64_t m_buildGeneration = 0;
    bool m_buildingLayers = false;
    std::vector<QMetaObject::Connection> m_subscriptions;
};

// The layers of the map, bottom to top, under stable ids for MapLayerStack: polygons, lines,
// the order-number groups ascending, the markers, the cluster layer, the searched place, then
// the drawn points' line, area (not in line mode) and pins.
std::vector<StackedLayer> stackedLayers(const MapDataSource &source);

} // namespace map
