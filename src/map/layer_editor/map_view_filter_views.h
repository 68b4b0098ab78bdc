#pragma once

// The editors of a map view's layers: the "Filters" input that loads the user views and picks
// the editor by the server's version, the grid (from API 4.3.5), the list (before), the row
// shared with the "User Views" dialog, and the "Map View Configuration" dialog.

#include "map/layer_editor/map_view_filter_rules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace meta {
class FieldState;
class RecordController;
} // namespace meta

namespace lists {
class ListItemTile;
namespace datatable {
class CustomDataTable;
}
} // namespace lists

namespace widgets {
class GlyphIcon;
class MoveUpDownPanel;
} // namespace widgets

namespace map {

// The field's access for the binding: reads and writes the "Filters" value, the change count
// from the form's record controller (none without one).
LayerFieldAccess layerFieldAccess(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller);

// Follows the field's notifications into the binding while it lives.
class FieldFollower {
public:
    FieldFollower(meta::FieldState &fieldState, std::function<void()> notified);
    ~FieldFollower();
    FieldFollower(const FieldFollower &) = delete;
    FieldFollower &operator=(const FieldFollower &) = delete;

private:
    meta::FieldState &m_fieldState;
    int m_listener;
};

// One user view with its tick; a ticked row out of the "User Views" dialog opens the layer
// dialog when the server lets layers be edited (4.1.9).
class MapViewFilterItem final : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const MapViewFilter &layer, std::optional<bool> selected)>;
    MapViewFilterItem(Filter view, MapViewFilter layer, bool selected, OnChanged onChanged, bool isFromDialog = false,
                      QWidget *parent = nullptr);

    int filterId() const { return m_view.filterid(); }
    bool selected() const { return m_selected; }
    bool isFromDialog() const { return m_isFromDialog; }
    lists::ListItemTile *tile() const { return m_tile; }
    QWidget *checkBox() const { return m_checkBox; }
    // The tap on the check box and on the row.
    void tapCheckBox();
    void tapRow();

private:
    Filter m_view;
    MapViewFilter m_layer;
    bool m_selected;
    OnChanged m_onChanged;
    bool m_isFromDialog;
    bool m_canEdit;
    lists::ListItemTile *m_tile = nullptr;
    QWidget *m_checkBox = nullptr;
};

// The "Map View Configuration" page: the zoom range of one layer, saved by the tick.
class MapViewFilterEditor final : public QWidget {
    Q_OBJECT
public:
    MapViewFilterEditor(const MapViewFilter &layer, std::function<void(const MapViewFilter &)> onSave,
                        QWidget *parent = nullptr);

    const MapViewFilterEditorRules &rules() const { return m_rules; }
    QLineEdit *minZoomInput() const { return m_min; }
    QLineEdit *maxZoomInput() const { return m_max; }
    QWidget *saveButton() const { return m_save; }
    QWidget *backButton() const { return m_back; }

private:
    MapViewFilterEditorRules m_rules;
    std::function<void(const MapViewFilter &)> m_onSave;
    QLineEdit *m_min = nullptr;
    QLineEdit *m_max = nullptr;
    QWidget *m_save = nullptr;
    QWidget *m_back = nullptr;
};

// The list editor of servers before 4.3.5: every loaded view with a tick.
class MapViewFilterList final : public QWidget {
    Q_OBJECT
public:
    MapViewFilterList(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                      std::vector<Filter> views, QWidget *parent = nullptr);
    ~MapViewFilterList() override;

    MapViewFilterBinding &binding() { return *m_binding; }
    std::vector<MapViewFilterItem *> items() const;

private:
    void rebuild();
    void scheduleRebuild();

    std::vector<Filter> m_views;
    std::unique_ptr<MapViewFilterBinding> m_binding;
    std::unique_ptr<FieldFollower> m_follower;
    QVBoxLayout *m_rows = nullptr;
    bool m_rebuildPending = false;
};

// The grid editor of servers from 4.3.5: one row per layer, the move panel beside it.
class MapViewFilterGridView final : public QWidget {
    Q_OBJECT
public:
    MapViewFilterGridView(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                          std::vector<Filter> views, QWidget *parent = nullptr);
    ~MapViewFilterGridView() override;

    MapViewFilterGridRules &rules() { return *m_rules; }
    MapViewFilterBinding &binding() { return *m_binding; }
    lists::datatable::CustomDataTable *table() const { return m_table; }
    widgets::MoveUpDownPanel *movePanel() const { return m_panel; }
    // Opens the "User Views" dialog and applies what "Ok" gives.
    void editUserViewsDialog();
    // Draws the rows and the panel from the rules.
    void refresh();

private:
    void scheduleRefresh();

    std::vector<Filter> m_views;
    std::unique_ptr<MapViewFilterBinding> m_binding;
    std::unique_ptr<MapViewFilterGridRules> m_rules;
    std::unique_ptr<FieldFollower> m_follower;
    lists::datatable::CustomDataTable *m_table = nullptr;
    widgets::MoveUpDownPanel *m_panel = nullptr;
    bool m_refreshPending = false;
};

// The "Filters" input: "..." with a spinner while the views load, the failure when none of the
// contexts answered, "No views are marked as available to mobile" for none, else the editor
// the server's version chooses.
QWidget *newLoadUserViewsInput(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                               QWidget *parent = nullptr);

// The editor for the views: the grid on servers that stream map objects (4.3.5), else the list.
QWidget *buildMapViewFilterEditor(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                                  std::vector<Filter> views, QWidget *parent);

// The builder of the "Filters" input of the map view form, which src/app installs for the
// configuration "map_view_filter_selector_field"; the controller is the form row's.
std::function<QWidget *(meta::FieldState &fieldState, QWidget *row)> mapViewFilterSelectorInputBuilder();

} // namespace map
