#pragma once

// The one map widget of the client, around one MapDataSource: it owns the map's controller,
// shows the canvas with the data source's layers once the controller is initialised, hands it
// the camera, the taps and long presses once it is ready, and shows the items found at a tap
// in the "Select an item" dialog. Over the map lie the loading overlay, the drawing and
// area-selection layers, the control panel's place and, on a page without an app bar, a back
// button. The view's rules live in MapViewState; this file only shows them.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace map {

class LoadingOverlay;
class MapAreaSelectionLayer;
class MapCanvas;
class MapDataSource;
class MapGeometryDrawLayer;
class MapLayerStack;
class MapViewController;
class MapViewState;
struct MapViewControllerOptions;

class MapView;

class InteractiveMap final : public QWidget {
    Q_OBJECT

public:
    // `options`: the controller's (the tests' position source); the defaults otherwise.
    explicit InteractiveMap(MapDataSource &dataSource, QWidget *parent = nullptr);
    InteractiveMap(MapDataSource &dataSource, const MapViewControllerOptions &options, QWidget *parent = nullptr);
    ~InteractiveMap() override;

    MapViewController &controller() const { return *m_controller; }
    // The inner view; none before the controller is initialised.
    MapView *view() const { return m_view; }
    // The control panel over the ready map (an empty overlay while no panel is installed).
    QWidget *hud() const { return m_hud; }
    // What builds the control panel of every map made from now on; the client installs it.
    using HudFactory = std::function<QWidget *(MapViewController &controller, QWidget *parent)>;
    static void setHudFactory(HudFactory factory);
    QWidget *backButton() const { return m_back; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void onInitialised();
    void onReady();
    void layoutChildren();

    MapDataSource *m_dataSource;
    std::unique_ptr<MapViewController> m_controller;
    QPointer<MapView> m_view;
    QPointer<QWidget> m_hud;
    QPointer<QWidget> m_back;
    bool m_started = false;
};

// The canvas with its layer stack and overlays, over the view's rules.
class MapView final : public QWidget {
    Q_OBJECT

public:
    MapView(MapViewController &controller, QWidget *parent = nullptr);
    ~MapView() override;

    MapCanvas &canvas() const { return *m_canvas; }
    MapViewState &state() const { return *m_state; }
    MapLayerStack &layers() const { return *m_layers; }
    MapAreaSelectionLayer *areaSelectionLayer() const;
    MapGeometryDrawLayer *drawLayer() const;
    int layerBuilds() const { return m_layerBuilds; }

    // The controller became ready: callbacks, the draw layer, the first fit.
    void onReady();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLayers(bool moving);
    void updateTiles();
    void updateOverlay();
    void updateAreaSelection();
    void applyInteraction();

    MapViewController *m_controller;
    MapCanvas *m_canvas;
    std::unique_ptr<MapLayerStack> m_layers;
    std::unique_ptr<MapViewState> m_state;
    LoadingOverlay *m_loading;
    QPointer<MapAreaSelectionLayer> m_areaSelection;
    QPointer<MapGeometryDrawLayer> m_drawLayer;
    int m_layerBuilds = 0;
    std::optional<std::string> m_tileLayerId;
};

} // namespace map
