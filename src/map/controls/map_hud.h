#pragma once

// The controls over a ready map: the column of map tools at the right edge, the camera
// buttons at the bottom right, the data-status pills at the top centre, the zoom slider at
// the bottom left and the hints. What is shown comes from MapHudModel's rules; every control
// calls the map's controller or data source. Outside its controls the panel lets the pointer
// through to the map.

#include "map/controls/map_hud_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "meta/runtime/clock.h"

class QFrame;
class QLabel;
class QMenu;
class QToolButton;
class QPushButton;

namespace widgets {
class ClockAnimation;
class ProgressCircle;
}

namespace map {

class MapHudMenuButton;
class MapViewTertiaryCommonButton;
class LocationSearchBar;
class MapViewController;
class ZoomSlider;
struct LocationSearchResult;

class MapHUD final : public QWidget {
    Q_OBJECT
public:
    MapHUD(MapViewController &controller, QWidget *parent = nullptr);
    ~MapHUD() override;

    MapHudModel &model() const { return *m_model; }
    // The column's button of an entry; none when it is not shown.
    QToolButton *entryButton(HudEntry entry) const;
    ZoomSlider *zoomSlider() const { return m_slider; }
    // The reload glyph's turn in degrees: it turns once per 1.5 s while a reload runs.
    double reloadGlyphAngle() const;
    // The small round progress indicator of the load pill (or, offline, the refresh pill)
    // while a load runs; it turns on the clock in force.
    widgets::ProgressCircle *loadSpinner() const { return m_spinner; }

    // The actions behind the controls, as the buttons run them.
    void run(HudEntry entry);
    QCoro::Task<bool> confirm(QString message);
    QCoro::Task<void> cancel();
    QCoro::Task<void> deleteGeometry();
    QCoro::Task<void> drawKind(GeometryType type);
    // Offline: reloads the area from scratch, then redraws the geometry layers.
    QCoro::Task<void> refreshArea();
    // A change of the shown layers; `switchedOn`: a layer went on, or all layers are on.
    void onLayersChanged(bool switchedOn);
    void moveToCurrentLocation();
    void moveToMapViewArea();
    void onSliderMoved(double value);
    // A place chosen in the search bar: shown as the searched place, the camera moved to it at
    // zoom 18 and, over a map view, that area loaded.
    QCoro::Task<void> moveToAddressLocation(LocationSearchResult result);
    LocationSearchBar *searchBar() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void relayout();
    QToolButton *makeEntry(const HudEntryState &state);
    // The buttons of the column's menus live across rebuilds, so that an open menu survives
    // the change it makes.
    MapHudMenuButton *menuButton(HudEntry entry);
    void fillBaseMapMenu(QMenu &menu);
    std::vector<DrawMenuItem> drawItems() const;
    void updateReloadTurn(bool turning);
    void paintReloadGlyph();
    meta::LatLng cameraCentre() const;

    MapViewController *m_controller;
    MapHudModel *m_model;
    QFrame *m_column = nullptr;
    QPushButton *m_loadPill = nullptr;
    QToolButton *m_reload = nullptr;
    widgets::ClockAnimation *m_reloadTurn = nullptr;
    widgets::ProgressCircle *m_spinner = nullptr;
    QPointer<MapHudMenuButton> m_baseMapButton;
    QPointer<MapHudMenuButton> m_dataLayerButton;
    QPointer<MapHudMenuButton> m_drawButton;
    QPushButton *m_refreshPill = nullptr;
    MapViewTertiaryCommonButton *m_moveToLocation = nullptr;
    MapViewTertiaryCommonButton *m_moveToArea = nullptr;
    ZoomSlider *m_slider = nullptr;
    QLabel *m_editHint = nullptr;
    QLabel *m_bottomHint = nullptr;
    QLabel *m_noData = nullptr;
    QPointer<LocationSearchBar> m_searchBar;
    meta::Timer m_pendingLoad;
    bool m_rebuilding = false;
};

} // namespace map
