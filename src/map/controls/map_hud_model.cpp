/*
 * Answers what the controls over a map show by running plain functions over a snapshot of the
 * map's state. MapHudModel gathers that snapshot: signals of the data source, the controller and
 * the location setting lead to refresh(), which builds a new MapHudInputs, stores it and emits
 * changed(). A listener then passes inputs() to functions such as hudColumn() or hudExtras(). Load
 * progress and the status border are not in the snapshot; loadStatus() and border() read them at
 * each call, so they must be asked again after changed().
 */
#include "map/controls/map_hud_model.h"

#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/data/map_view_info_model.h"
#include "map/data/offline_mode.h"
#include "map/editing/map_editing_layer_data_source.h"
#include "map/layers/map_data_source.h"
#include "map/search/map_location_search_data_source.h"
#include "map/view/map_view_controller.h"
#include "meta/values/api_version_gate.h"

#include <charconv>
#include <cmath>

namespace map {

namespace {

// selectArea counts as idle just like none, so the menus stay in the column in that mode; a
// running drawing ends idleness in both.
bool idle(const MapHudInputs &in)
{
    return !in.isDrawing && (in.mode == DrawingMode::none || in.mode == DrawingMode::selectArea);
}

bool viewing(const MapHudInputs &in)
{
    return in.online && !in.isDrawing && in.mode != DrawingMode::polygon && in.mode != DrawingMode::point;
}

void add(std::vector<HudEntryState> &out, HudEntry entry, QString tooltip, bool visible = true, bool enabled = true)
{
    out.push_back({ entry, visible, enabled, std::move(tooltip) });
}

// std::to_chars writes the shortest text that reads back as the same double, ignores the locale
// and adds no terminator, hence the end taken from result.ptr.
std::string wktNumber(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // A whole number gets a fractional part: 12 is written as "12" and becomes "12.0". Text with
    // an exponent, and inf or nan (both contain an n), stays as it is.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

// The order of the add() calls is the column's order. Most entries are left out when their
// condition fails, but the cancel and delete entries can be present and invisible, so callers must
// check `visible` or use visibleHudEntries().
std::vector<HudEntryState> hudColumn(const MapHudInputs &in)
{
    std::vector<HudEntryState> out;
    const bool isIdle = idle(in);
    const DrawingMode mode = in.mode;
    if (in.hasViewDataSource && viewing(in))
        add(out, HudEntry::north, QStringLiteral("Rotate north"));
    if (in.baseLayersPresent && isIdle)
        add(out, HudEntry::baseMap, QStringLiteral("Select a Base Map"));
    if (in.hasViewDataSource && in.viewLayerCount > 1 && isIdle)
        add(out, HudEntry::dataLayers, QStringLiteral("Select Map Layers"));
    if (in.hasFocus && isIdle)
        add(out, HudEntry::moveToFocus, QStringLiteral("Move to object"));
    if (in.hasEditingLayer && isIdle && in.editingLayerHasChange)
        add(out, HudEntry::undo, QString());
    // Tests the mode but not isIdle: with mode none and a drawing running, this entry stays and
    // its tooltip turns to Cancel, while drawAreaForSelection below goes away.
    if (!in.editable && mode == DrawingMode::none && in.assetsShown)
        add(out, HudEntry::selectArea, in.isDrawing ? QStringLiteral("Cancel") : QStringLiteral("Select an area"));
    if (in.editable && mode != DrawingMode::line && in.objectTypeIsAsset && in.api442 && isIdle && mode != DrawingMode::freeArea)
        add(out, HudEntry::drawMenu, QStringLiteral("Draw an area"));
    if (!in.editable && mode == DrawingMode::none && in.assetsShown && isIdle)
        add(out, HudEntry::drawAreaForSelection, QStringLiteral("Draw an area"));
    const QString done = QStringLiteral("Done");
    if (mode == DrawingMode::polygon)
        add(out, HudEntry::donePolygon, done);
    if (mode == DrawingMode::line)
        add(out, HudEntry::doneLine, done);
    if (mode == DrawingMode::freeArea)
        add(out, HudEntry::doneFreeArea, done);
    if (mode == DrawingMode::point)
        add(out, HudEntry::donePin, done, true, in.drawnPointCount > 0);
    const QString cancel = QStringLiteral("Cancel");
    add(out, HudEntry::cancelLine, cancel, mode == DrawingMode::line);
    add(out, HudEntry::cancelPolygon, cancel, mode == DrawingMode::polygon);
    add(out, HudEntry::cancelFreeArea, cancel, mode == DrawingMode::freeArea);
    add(out, HudEntry::cancelPin, cancel, mode == DrawingMode::point);
    if (!in.editable && in.hasSelection && mode != DrawingMode::polygon && !in.isDrawing)
        add(out, HudEntry::removeSelection, QStringLiteral("Remove selected objects"));
    if (in.action == GeometryAction::selectArea)
        add(out, HudEntry::deleteGeometry, QStringLiteral("Delete"), mode != DrawingMode::none);
    if (in.editable && (mode == DrawingMode::point || mode == DrawingMode::polygon || mode == DrawingMode::line))
        add(out, HudEntry::pinAtMyPosition, QStringLiteral("Drop a pin at current Location"));
    return out;
}

// Visibility is the sole test, so a disabled entry is listed too: in point mode with no drawn
// point, donePin is still in the result.
std::vector<HudEntry> visibleHudEntries(const MapHudInputs &in)
{
    std::vector<HudEntry> out;
    for (const auto &entry : hudColumn(in))
        if (entry.visible)
            out.push_back(entry.entry);
    return out;
}

// The first matching check decides. With api442 a pin on an asset gets no hint; without it the
// same pin falls through to the long-press text, which says "move" if there is a focus and "add"
// if not. The centroid hint needs api442 and an object that is not a pin.
std::optional<QString> editHint(const MapHudInputs &in)
{
    if (!in.editable)
        return std::nullopt;
    if (in.api442 && in.objectTypeIsAsset && in.mapObjectIsPin)
        return std::nullopt;
    if (in.mapObjectIsPin || !in.api442)
        return QStringLiteral("Long press to %1 a pin").arg(in.hasFocus ? QStringLiteral("move") : QStringLiteral("add"));
    if (!in.editingLayerHasParent && in.focusHasCentroid)
        return QStringLiteral("Long press on object's geometry to edit");
    return std::nullopt;
}

std::optional<QString> freeAreaHint(const MapHudInputs &in)
{
    if (in.editable || in.isDrawing || in.mode == DrawingMode::none || in.mode == DrawingMode::selectArea)
        return std::nullopt;
    return QStringLiteral("Tap on the map to draw an area");
}

// loadPill and refreshPill exclude each other through `online`, as do moveToMapViewArea and
// noDataPill through `noData`. searchBar alone ignores `shown`; otherwise the bar would vanish as
// soon as it was in use.
HudExtras hudExtras(const MapHudInputs &in)
{
    HudExtras out;
    const bool shown = !in.searchInUse;
    const bool noData = in.hasViewDataSource && in.viewDataSourceEmpty && !in.hasEditingLayer;
    out.moveToCurrentLocation = shown && in.locationEnabled && in.online;
    out.moveToMapViewArea = shown && !noData;
    const bool pills = shown && !in.editable && in.hasViewDataSource;
    out.loadPill = pills && in.online;
    out.reloadButton = pills && in.online;
    out.refreshPill = pills && !in.online;
    out.searchBar = in.searchConfigured && in.online;
    out.zoomSlider = shown;
    out.noDataPill = shown && noData;
    return out;
}

bool cancelNeedsConfirmation(int drawnPoints, int drawnShapes, int selected)
{
    return drawnPoints > 0 || drawnShapes > 0 || selected > 0;
}

// Longitude goes first because WKT orders a point as x y. One shape with the points (lat 1, lng 2)
// and (lat 3.5, lng 4) gives "MULTILINESTRING ((2.0 1.0, 4.0 3.5))". Shapes are written as they
// come, without closing them or dropping short ones.
std::string buildMultiLineStringWKT(const std::vector<std::vector<meta::LatLng>> &shapes)
{
    std::string text = "MULTILINESTRING (";
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        if (s)
            text += ", ";
        text += "(";
        for (std::size_t p = 0; p < shapes[s].size(); ++p) {
            if (p)
                text += ", ";
            text += wktNumber(shapes[s][p].longitude) + " " + wktNumber(shapes[s][p].latitude);
        }
        text += ")";
    }
    return text + ")";
}

// A countdown from 0 to 3 outranks the busy state: 3 gives "Loading in 3" even during a load. With
// other values, such as the default 4, busy and reload decide.
QString loadingLabel(const LoadStatus &status)
{
    if (status.countdown >= 0 && status.countdown <= 3)
        return QStringLiteral("Loading in %1").arg(status.countdown);
    if (!status.busy)
        return QStringLiteral("Tap to load area");
    if (status.reload)
        return status.streaming ? QStringLiteral("Reloading layer ") + status.progressText : QStringLiteral("Reloading ...");
    return status.streaming ? QStringLiteral("Loading layer ") + status.progressText : QStringLiteral("Loading ...");
}

bool loadPillSpinner(const LoadStatus &status) { return status.busy && !status.reload; }
// The exact opposite of loadPillSpinner(): the pill refuses taps just while it shows the spinner.
// Change the two together.
bool loadPillAcceptsTap(const LoadStatus &status) { return !status.busy || status.reload; }
bool reloadButtonAcceptsTap(const LoadStatus &status) { return !(status.busy && status.reload); }
bool reloadGlyphTurns(const LoadStatus &status) { return status.busy && status.reload; }
bool refreshPillAcceptsTap(const LoadStatus &status) { return !status.busy; }
bool refreshPillSpinner(const LoadStatus &status) { return status.busy; }
unsigned hudColumnBackground(bool darkTheme) { return darkTheme ? 0x80000000u : 0xFFFFFFFFu; }

QString refreshPillLabel(const LoadStatus &status)
{
    if (!status.busy)
        return QStringLiteral("Refresh the area");
    return status.reload ? QStringLiteral("Reloading ...") : QStringLiteral("Searching ...");
}

QString noDataText(bool hasMapViewId)
{
    return QStringLiteral("No mapped items in this ") + (hasMapViewId ? QStringLiteral("map view") : QStringLiteral("filter"));
}

// Later tests overwrite earlier ones, so a timeout outranks missing layer info, which outranks
// load on pan. If none applies, the border keeps colour 0 and width 0.
StatusBorder statusBorder(bool loadOnPan, bool layerInfoLoaded, bool timedOut)
{
    StatusBorder border;
    if (loadOnPan)
        border = { kAccentBlue, 1 };
    if (!layerInfoLoaded)
        border = { kAccentRed, 2 };
    if (timedOut)
        border = { kOrange, 2 };
    return border;
}

// The absolute value keeps the count from going negative if the bounds are swapped, and the cast
// drops a partial level: 2.5 to 20 spans 17.5 and gives 17.
int zoomDivisions(double minZoom, double maxZoom)
{
    return static_cast<int>(std::fabs(maxZoom - minZoom));
}

// Both zooms are truncated before the comparison: with the camera at 12.7, a value of 12.1 gives
// none and 13.9 gives 13.0.
std::optional<double> zoomSliderTarget(double cameraZoom, double value)
{
    if (std::trunc(cameraZoom) == std::trunc(value))
        return std::nullopt;
    return std::trunc(value);
}

QString zoomThumbLabel(double cameraZoom)
{
    return QString::number(static_cast<int>(std::trunc(cameraZoom)));
}

// Shrinks but never enlarges: a 24 px text gets 19.2 / 24 = 0.8, a 10 px text keeps 1.0. Zero
// width also takes the 1.0 branch, so it is never a divisor.
double thumbLabelScale(double textWidth)
{
    return textWidth > kThumbLabelMaxWidth ? kThumbLabelMaxWidth / textWidth : 1.0;
}

DataLayerRow dataLayerRow(const MapViewObjectsFilter &layer, std::optional<int> zoom)
{
    // The `!zoom` test must come first, as it keeps an empty optional from being dereferenced.
    return { QString::fromStdString(layer.name()), layer.selected(), !zoom || !layer.visibleAtZoom(*zoom),
        layer.context() == "Stash", layer.filterObjectType() == miravolt_api::ObjectType_AssetInspection ? 18 : 16 };
}

std::optional<QString> shapeStyleToStyleName(const std::optional<std::string> &styleType)
{
    if (!styleType)
        return std::nullopt;
    if (*styleType == "shape_style" || *styleType == "style")
        return QStringLiteral("Polygon");
    if (*styleType == "line_style")
        return QStringLiteral("Line");
    if (*styleType == "icon_style" || *styleType == "font_style")
        return QStringLiteral("Point");
    return std::nullopt;
}

// At most one of polygon, line and point is enabled for a given style type. freeArea follows the
// development flag instead, but still needs some style type because the check at the top runs
// first.
bool geometryTypeEnabled(GeometryType type, const std::optional<std::string> &styleType, bool featuresInDevelopment)
{
    if (!styleType)
        return false;
    switch (type) {
    case GeometryType::polygon:
        return *styleType == "shape_style" || *styleType == "style";
    case GeometryType::lineString:
        return *styleType == "line_style";
    case GeometryType::point:
        return *styleType == "icon_style" || *styleType == "font_style";
    case GeometryType::freeArea:
        return featuresInDevelopment;
    }
    return false;
}

// Kinds that do not fit the style stay in the menu, disabled and with a tooltip; freeArea alone
// can be left out. With "line_style" and the flag off there are three items, of which just "Draw
// line" is enabled, and the polygon's tooltip ends in "to change it to Polygon."
std::vector<DrawMenuItem> drawMenuItems(const std::optional<std::string> &styleType, bool featuresInDevelopment)
{
    struct Kind {
        GeometryType type;
        const char *text;
        const char *target;
    };
    static const Kind kinds[] = {
        { GeometryType::polygon, "Draw polygon", "Polygon" },
        { GeometryType::lineString, "Draw line", "Line" },
        { GeometryType::freeArea, "Draw free area", nullptr },
        { GeometryType::point, "Drop a pin", "Point" },
    };
    const auto styleName = shapeStyleToStyleName(styleType);
    std::vector<DrawMenuItem> items;
    for (const Kind &kind : kinds) {
        if (kind.type == GeometryType::freeArea && !featuresInDevelopment)
            continue;
        DrawMenuItem item { kind.type, QString::fromLatin1(kind.text), geometryTypeEnabled(kind.type, styleType, featuresInDevelopment), {} };
        if (!item.enabled) {
            const QString target = kind.target ? QStringLiteral("to ") + QString::fromLatin1(kind.target) : QStringLiteral("to this style");
            item.tooltip = styleName
                ? QStringLiteral("This asset type is configured with %1 map style. Please contact your Miravolt Administrator to change it %2.").arg(*styleName, target)
                : QStringLiteral("No map style is configured for this asset type. Please contact your Miravolt Administrator to set it %1.").arg(target);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The view data source and the editing layer are connected if they exist at this point. The
// closing refresh() fills the inputs, but its changed() has no listener yet, so an owner must read
// inputs() once itself.
MapHudModel::MapHudModel(MapViewController &controller, QObject *parent) : QObject(parent), m_controller(&controller)
{
    MapDataSource &source = controller.dataSource();
    // The braced list deduces one pointer type, so a signal with other parameters cannot join it
    // and needs its own connect().
    for (auto signal : { &MapDataSource::changed, &MapDataSource::isDrawingChanged, &MapDataSource::drawingModeChanged,
             &MapDataSource::geometryActionChanged, &MapDataSource::selectedMultipleItemsChanged,
             &MapDataSource::trackingModeChanged, &MapDataSource::currentZoomChanged })
        connect(&source, signal, this, &MapHudModel::refresh);
    connect(&controller, &MapViewController::countdownChanged, this, &MapHudModel::refresh);
    connect(&locationEnabled(), &LocationEnabled::changed, this, &MapHudModel::refresh);
    if (auto *view = source.viewDataSource()) {
        connect(view, &MapViewDataSource::busyStatusChanged, this, &MapHudModel::refresh);
        connect(view, &MapViewDataSource::progressChanged, this, &MapHudModel::refresh);
        connect(&view->infoModel(), &MapViewInfoModel::changed, this, &MapHudModel::refresh);
        // assetsShown is determined here once, at the first asset found, and must be set before
        // the refresh() below, which carries it forward.
        for (const auto &item : view->mappedItems())
            if (item && item->objectKey().objecttype() == miravolt_api::ObjectType_Asset) {
                m_inputs.assetsShown = true;
                break;
            }
    }
    if (auto *edits = source.edits())
        connect(edits, &MapGeometryDataSource::changed, this, &MapHudModel::refresh);
    refresh();
}

// The flag is kept outside m_inputs because refresh() builds that struct anew from its defaults.
void MapHudModel::setSearchInUse(bool inUse)
{
    m_searchInUse = inUse;
    refresh();
}

// The snapshot is completed in a local before it is stored and announced, so listeners do not see
// it half filled. changed() goes out even if nothing differs, so a listener that calls back into
// refresh() needs a guard against recursion.
void MapHudModel::refresh()
{
    MapDataSource &source = m_controller->dataSource();
    MapHudInputs in;
    in.assetsShown = m_inputs.assetsShown;
    in.online = !mapOfflineModeActive();
    auto *view = source.viewDataSource();
    in.hasViewDataSource = view != nullptr;
    if (view) {
        in.viewDataSourceEmpty = view->isEmpty();
        // A missing id reads as 0, and anything below 1 counts as no map view.
        in.hasMapViewId = view->contextQuery().mapViewID().value_or(0) >= 1;
        in.viewLayerCount = static_cast<int>(view->infoModel().viewLayers().size());
    }
    auto *edits = source.edits();
    in.hasEditingLayer = edits != nullptr;
    in.editable = m_controller->canEditFocus();
    if (edits) {
        in.editingLayerHasChange = edits->hasChange();
        in.editingLayerHasParent = edits->parentItem() != nullptr;
        in.focusHasCentroid = edits->focusedItem() && edits->focusedItem()->centroid().has_value();
    }
    in.isDrawing = source.isDrawing();
    in.mode = source.drawingMode();
    in.action = source.geometryAction();
    in.drawnPointCount = static_cast<int>(source.drawnPoints().size());
    in.hasSelection = !source.selectedMultipleItems().empty();
    in.hasFocus = m_controller->hasFocus();
    in.baseLayersPresent = !source.baseLayers().layers().empty();
    in.objectTypeIsAsset = source.objectType() == miravolt_api::ObjectType_Asset;
    in.api442 = meta::apiVersionAtLeast("4.4.2");
    in.mapObjectIsPin = m_controller->mapObjectIsPin();
    in.locationEnabled = locationEnabled().value();
    in.searchConfigured = source.searchDataSource().configured();
    in.searchInUse = m_searchInUse;
    m_inputs = in;
    Q_EMIT changed();
}

// Without a view data source busy and reload stay false, but the countdown and the streaming flag
// are still filled in.
LoadStatus MapHudModel::loadStatus() const
{
    LoadStatus status;
    status.countdown = m_controller->countdown();
    if (auto *view = m_controller->dataSource().viewDataSource()) {
        status.busy = view->busyStatus().busy;
        status.reload = view->busyStatus().reload;
        status.progressText = QString::fromStdString(view->progress().progressText);
    }
    status.streaming = isMapViewObjectLoadUsingServerStreaming();
    return status;
}

StatusBorder MapHudModel::border() const
{
    auto *view = m_controller->dataSource().viewDataSource();
    if (!view)
        return {};
    return statusBorder(m_controller->dataSource().loadOnPanEnabled(), view->infoModel().isQueryInfoLoaded(), view->timedOut());
}

} // namespace map

#include "moc_map_hud_model.cpp"
