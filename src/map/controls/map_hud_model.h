#pragma once

// The rules of the controls drawn over a ready map, without widgets: which entries of the
// right-edge column are present, visible and enabled in each mode, the hints, the texts and
// borders of the data-status controls, the zoom slider's steps, the thumb label's scale, the
// draw menu's kinds and tooltips, and the free shapes' well-known text. MapHudModel reads the
// inputs from one controller; MapHUD only shows what these functions answer.

#include "map/geometry/geometry_kinds.h"
#include "meta/values/lat_lng.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace map {

class MapViewController;
class MapViewObjectsFilter;

// What the panel reads of the map, as plain values.
struct MapHudInputs {
    bool online = true;
    bool hasViewDataSource = false;
    bool viewDataSourceEmpty = false;
    bool hasMapViewId = false;
    int viewLayerCount = 0;
    bool hasEditingLayer = false;
    bool editable = false;
    bool editingLayerHasChange = false;
    bool editingLayerHasParent = false;
    bool focusHasCentroid = false;
    bool isDrawing = false;
    DrawingMode mode = DrawingMode::none;
    GeometryAction action = GeometryAction::createNew;
    int drawnPointCount = 0;
    bool assetsShown = false;
    bool hasSelection = false;
    bool hasFocus = false;
    bool baseLayersPresent = true;
    bool objectTypeIsAsset = false;
    bool api442 = false;
    bool mapObjectIsPin = false;
    bool locationEnabled = false;
    bool searchConfigured = false;
    // The search bar is in use while its model is ready or busy.
    bool searchInUse = false;
};

// The column's entries, top to bottom.
enum class HudEntry {
    north, baseMap, mapViewSelector, dataLayers, moveToFocus, undo, selectArea, drawMenu,
    drawAreaForSelection, donePolygon, doneLine, doneFreeArea, donePin, cancelLine, cancelPolygon,
    cancelFreeArea, cancelPin, removeSelection, deleteGeometry, pinAtMyPosition
};

struct HudEntryState {
    HudEntry entry;
    bool visible = true;
    bool enabled = true;
    QString tooltip;
};

// The present entries, in order; the map view selector is not listed (it has no widget yet).
std::vector<HudEntryState> hudColumn(const MapHudInputs &in);
// The present and visible entries only.
std::vector<HudEntry> visibleHudEntries(const MapHudInputs &in);

// The hint at the top centre, or none.
std::optional<QString> editHint(const MapHudInputs &in);
// The hint at the bottom centre, or none.
std::optional<QString> freeAreaHint(const MapHudInputs &in);

// The controls outside the column.
struct HudExtras {
    bool moveToCurrentLocation = false;
    bool moveToMapViewArea = false;
    bool loadPill = false;
    bool reloadButton = false;
    bool refreshPill = false;
    bool searchBar = false;
    bool zoomSlider = true;
    bool noDataPill = false;
};
HudExtras hudExtras(const MapHudInputs &in);

// The cancel confirmation's text; whether cancelling asks.
inline const QString kCancelConfirmation =
    QStringLiteral("Are you sure you want to cancel?\n\nThis will discard your most recent changes.");
inline const QString kDeleteConfirmation = QStringLiteral("Are you sure you want to delete this geometry?");
bool cancelNeedsConfirmation(int drawnPoints, int drawnShapes, int selected);

// "MULTILINESTRING ((lng lat, …), (…))", numbers with a fractional part.
std::string buildMultiLineStringWKT(const std::vector<std::vector<meta::LatLng>> &shapes);

// The data-status controls.
struct LoadStatus {
    bool busy = false;
    bool reload = false;
    int countdown = 4;
    bool streaming = false;
    QString progressText;
};
QString loadingLabel(const LoadStatus &status);
bool loadPillSpinner(const LoadStatus &status);
// Taps while a load runs: the pill only during a reload, the reload button never during one.
bool loadPillAcceptsTap(const LoadStatus &status);
bool reloadButtonAcceptsTap(const LoadStatus &status);
bool reloadGlyphTurns(const LoadStatus &status);
QString refreshPillLabel(const LoadStatus &status);
// Offline: the spinner and the busy colour while any load runs.
bool refreshPillSpinner(const LoadStatus &status);
bool refreshPillAcceptsTap(const LoadStatus &status);
QString noDataText(bool hasMapViewId);

struct StatusBorder {
    unsigned color = 0; // 0xAARRGGBB; 0 with width 0: none
    int width = 0;
    friend bool operator==(const StatusBorder &, const StatusBorder &) = default;
};
inline constexpr unsigned kLoadBlue = 0xFF0D47A1;
inline constexpr unsigned kAccentBlue = 0xFF448AFF;
inline constexpr unsigned kAccentRed = 0xFFFF5252;
inline constexpr unsigned kOrange = 0xFFFF9800;
inline constexpr unsigned kTrackingBackground = 0xFF9DD3FF;
// The column's box: white in a light theme, black at 50 % opacity in a dark one.
unsigned hudColumnBackground(bool darkTheme);
StatusBorder statusBorder(bool loadOnPan, bool layerInfoLoaded, bool timedOut);

// The zoom slider: one step per level; the target of a drag, none within the same level.
int zoomDivisions(double minZoom, double maxZoom);
std::optional<double> zoomSliderTarget(double cameraZoom, double value);
QString zoomThumbLabel(double cameraZoom);
// The thumb label is scaled down to 0.8 of the 24 px diameter.
inline constexpr double kThumbLabelMaxWidth = 19.2;
double thumbLabelScale(double textWidth);

// A row of the data layer menu: ticked when selected, the crossed-out eye when the layer is
// not drawn at the zoom (or the zoom is unknown), the stash glyph for the items modified
// offline (context "Stash").
struct DataLayerRow {
    QString name;
    bool checked = false;
    bool eyeCrossed = false;
    bool stash = false;
    // The layer's object type icon: 18 for asset inspections, 16 for the others.
    int iconSize = 16;
};
DataLayerRow dataLayerRow(const MapViewObjectsFilter &layer, std::optional<int> zoom);
inline const QString kSelectLayers = QStringLiteral("Select Layers");

// The draw menu.
struct DrawMenuItem {
    GeometryType type;
    QString text;
    bool enabled = false;
    QString tooltip;
};
std::optional<QString> shapeStyleToStyleName(const std::optional<std::string> &styleType);
bool geometryTypeEnabled(GeometryType type, const std::optional<std::string> &styleType, bool featuresInDevelopment);
std::vector<DrawMenuItem> drawMenuItems(const std::optional<std::string> &styleType, bool featuresInDevelopment);
inline const QString kEditOrNewQuestion = QStringLiteral("Do you want to edit the existing geometry or draw a new one?");

// The inputs of one map, refreshed on every change of its sources.
class MapHudModel final : public QObject {
    Q_OBJECT
public:
    explicit MapHudModel(MapViewController &controller, QObject *parent = nullptr);
    MapViewController &controller() const { return *m_controller; }
    const MapHudInputs &inputs() const { return m_inputs; }
    LoadStatus loadStatus() const;
    StatusBorder border() const;
    void setSearchInUse(bool inUse);
    void refresh();

Q_SIGNALS:
    void changed();

private:
    MapViewController *m_controller;
    MapHudInputs m_inputs;
    bool m_searchInUse = false;
};

} // namespace map
