#pragma once

// What the editors of a map view's layers stand on, without widgets: the prepared layer and
// the zoom input, the five view contexts, the equality that takes an absent Order or
// SelectedByDefault for 0 and false, the binding of an editor to the "Filters" field, the rows
// and moves of the grid, the "User Views" dialog's working state and the layer dialog's rules.

#include "lists/selection_controller.h"

#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace map {

using miravolt_api::Filter;
using miravolt_api::MapViewFilter;
// The wire list of layers (the list editor's widget shares its name).
using LayerList = miravolt_api::MapViewFilterList;

inline constexpr int kMinLayerZoom = 6;
inline constexpr int kMaxLayerZoom = 21;
// The background of the grid's current row.
inline constexpr unsigned kCurrentRowColour = 0xFFCDE8FF;

// The contexts whose user views may become layers, in loading order.
const std::vector<std::string> &viewContexts();

// A deep copy with both zoom levels set explicitly within 6..21 (absent reads 0).
MapViewFilter prepareLayer(const MapViewFilter &layer);
// The prepared new layer of a user view that is not a layer yet.
MapViewFilter newLayer(int filterId);
// The whole number of `text` when it lies within 6..21; none otherwise.
std::optional<int> readZoomLevel(const QString &text);

// Message equality, except that an Order of 0 equals an absent one and a SelectedByDefault of
// false an absent one: the editors write both by clearing the field, while a stored list may
// hold them explicitly.
bool sameLayer(const MapViewFilter &a, const MapViewFilter &b);
// Both null or both lists of pairwise equal layers (a null list equals an empty one).
bool sameLayerList(const LayerList *a, const LayerList *b);

using LayerListPtr = std::shared_ptr<const LayerList>;

// How an editor reaches the field: the current and the stored list, the write, and the
// record's pending change count (none counts as not 0).
struct LayerFieldAccess {
    std::function<LayerListPtr()> current;
    std::function<LayerListPtr()> initial;
    std::function<void(LayerListPtr)> write;
    std::function<std::optional<std::size_t>()> nChanges;
};

// Binds an editor to the field: the layer map (filter id to layer, in insertion order), the
// selection of the map view's layers, and the writes. The grid writes the selected layers
// sorted by Order, the list in the layer map's order.
class MapViewFilterBinding {
public:
    enum class WriteOrder { ByOrder, Insertion };

    MapViewFilterBinding(LayerFieldAccess access, WriteOrder order);
    ~MapViewFilterBinding();
    MapViewFilterBinding(const MapViewFilterBinding &) = delete;
    MapViewFilterBinding &operator=(const MapViewFilterBinding &) = delete;

    // Called after every write and every reset (the editor redraws); set by the editor.
    std::function<void()> onChanged;
    // Called when an outside reset rebuilt the binding, before onChanged.
    std::function<void()> onReset;

    // The Items of the field's current value.
    std::vector<MapViewFilter> filters() const;
    // The layer map's entry; null when none.
    const MapViewFilter *layerOf(int filterId) const;
    // Stores the layer in the layer map (not touching the selection).
    void storeLayer(const MapViewFilter &layer);
    bool isSelected(int filterId) const;
    std::vector<int> selectedIds() const { return m_selection->selection(); }

    // With `selected`, toggles the layer's membership (true deselects); then stores the layer
    // and writes the field.
    void updateFilter(const MapViewFilter &layer, std::optional<bool> selected = std::nullopt);
    // Writes the selected layers to the field.
    void updateSelection();
    // The field's record told a change: rebuilds from the field unless the editor's own
    // edits are pending. Answers whether it rebuilt.
    bool fieldNotified();

private:
    void createSelectionController();
    std::vector<MapViewFilter> selectedLayers() const;

    LayerFieldAccess m_access;
    WriteOrder m_order;
    std::vector<MapViewFilter> m_layers;
    std::map<int, std::size_t> m_index;
    std::unique_ptr<lists::SelectionController<int>> m_selection;
    int m_subscription = 0;
    LayerListPtr m_initial;
    // Controllers replaced while their own listener ran, dropped at the next write.
    std::vector<std::unique_ptr<lists::SelectionController<int>>> m_retired;
    int m_delivering = 0;
};

// One row of the grid: a prepared layer and the user view it belongs to. The setters store a
// different value and tell `changed`.
class MapViewFilterDataModel {
public:
    MapViewFilterDataModel(MapViewFilter layer, Filter view);

    const MapViewFilter &layer() const { return m_layer; }
    const Filter &view() const { return m_view; }
    int filterID() const { return m_layer.filterid(); }
    int order() const { return m_layer.order(); }
    int clusterUntil() const { return m_layer.clusteruntil(); }
    bool selectedByDefault() const { return m_layer.selectedbydefault(); }
    int maxZoomLevel() const { return m_layer.maxzoomlevel(); }
    int minZoomLevel() const { return m_layer.minzoomlevel(); }
    bool canSelectItems() const { return m_layer.canselectitems(); }

    void setMinZoomLevel(int value);
    void setMaxZoomLevel(int value);
    void setClusterUntil(int value);
    void setSelectedByDefault(bool value);
    // Sets the order, clearing the field for 0.
    void setOrder(int value);

    std::function<void()> changed;

    bool operator==(const MapViewFilterDataModel &other) const { return sameLayer(m_layer, other.m_layer); }

private:
    void notify();

    MapViewFilter m_layer;
    Filter m_view;
};

// The move panel's enabled flags.
struct MoveButtons {
    bool up = false;
    bool down = false;
};

// The rows of the grid, the current row and what moves, cell edits, removals and the "User
// Views" dialog do to them, over a binding with WriteOrder::ByOrder.
class MapViewFilterGridRules {
public:
    MapViewFilterGridRules(MapViewFilterBinding &binding, std::vector<Filter> views);

    const std::vector<MapViewFilterDataModel> &rows() const { return m_rows; }
    std::vector<MapViewFilterDataModel> &rows() { return m_rows; }
    const std::vector<Filter> &views() const { return m_views; }

    // The current row's filter id; below 1 means none.
    int currentRow() const { return m_current; }
    void setCurrentRow(int filterId) { m_current = filterId; }
    // The current-row marker of a row was tapped.
    void toggleCurrent(int filterId);
    bool isCurrent(std::size_t row) const;
    // The position of the current row; none when there is none.
    std::optional<std::size_t> currentPosition() const;
    MoveButtons moveButtons() const;

    void moveToTop();
    void moveUp();
    void moveDown();
    void moveToBottom();

    // The cells' setters (a text without a zoom level or an empty cluster text changes nothing).
    void editMinimum(std::size_t row, const QString &text);
    void editMaximum(std::size_t row, const QString &text);
    void editClusterUntil(std::size_t row, const QString &text);
    // Flips "Selected By Default" and commits the row.
    void toggleSelectedByDefault(std::size_t row);
    // Writes the row's layer.
    void commit(std::size_t row);
    // "Remove User Views": deselects the row's layer and rebuilds the remaining rows.
    void removeRow(std::size_t row);

    // The rows anew from the field after an outside reset; no current row.
    void reset();

    // The "User Views" dialog's outcome.
    struct DialogResult {
        std::vector<int> selected;
        std::map<int, MapViewFilter> filters;
        std::vector<int> added;
        std::vector<int> removed;
    };
    void applyDialogResult(const DialogResult &result);

private:
    void buildPreparedFilters();
    std::vector<MapViewFilterDataModel> convertFiltersToModels(const std::vector<int> &ids) const;
    const Filter *viewOf(int filterId) const;
    void afterMove(std::size_t moved);
    void reorderFilters();

    MapViewFilterBinding &m_binding;
    std::vector<Filter> m_views;
    std::vector<MapViewFilterDataModel> m_rows;
    int m_current = -1;
};

// The "User Views" dialog's working state: every loaded view with its layer and a tick.
class UserViewsDialogState {
public:
    UserViewsDialogState(MapViewFilterBinding &binding, std::vector<Filter> views);

    const std::vector<Filter> &views() const { return m_views; }
    bool isTicked(int filterId) const;
    MapViewFilter layerOf(int filterId) const;
    // Ticks or unticks the view, keeping the row's layer.
    void toggle(int filterId, const MapViewFilter &layer);
    // The result of "Ok".
    MapViewFilterGridRules::DialogResult result() const;

private:
    std::vector<Filter> m_views;
    std::vector<int> m_starting;
    std::vector<int> m_working;
    std::map<int, MapViewFilter> m_layers;
};

// The rows of the list editor: every loaded view, its prepared layer and whether it is a layer.
struct MapViewFilterListRow {
    Filter view;
    MapViewFilter layer;
    bool selected = false;
};
std::vector<MapViewFilterListRow> listRows(const MapViewFilterBinding &binding, const std::vector<Filter> &views);
// "visible at zoom 6 to 21".
QString zoomSubtitle(const MapViewFilter &layer);
// A row may open the layer dialog: API 4.1.9 or newer, selected, not in the "User Views" dialog.
bool rowOpensEditor(bool selected, bool isFromDialog);

// The "Map View Configuration" dialog's working copy and its two texts.
class MapViewFilterEditorRules {
public:
    explicit MapViewFilterEditorRules(const MapViewFilter &layer);

    const MapViewFilter &filter() const { return m_filter; }
    QString minText() const { return QString::number(m_filter.minzoomlevel()); }
    QString maxText() const { return QString::number(m_filter.maxzoomlevel()); }
    // Answer whether the layer changed (the other text is then to be set from it).
    bool updateMinZoom(const QString &text);
    bool updateMaxZoom(const QString &text);

private:
    MapViewFilter m_filter;
};

} // namespace map
