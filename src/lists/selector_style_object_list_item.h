#pragma once

// The compact row of lists used for picking objects: the object's title on at most two lines,
// at most one subtitle line, and a selection mark; a tap toggles the object in the list's
// selection controller.

#include "lists/list_item_tile.h"
#include "lists/record_data_source.h"
#include "record/object_summary.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lists {

class CompleteSelectionNotifier;

// The title with its line breaks as blanks.
QString selectorItemTitle(const std::string &title);
// The first subtitle, only with two or more.
std::optional<QString> selectorItemSubtitle(const std::vector<std::string> &subtitles);
// The row's fields without "GeometryData" and "LocationCoordinates" ("GeographyData" stays).
std::vector<DisplayFieldState> selectorItemFields(std::vector<DisplayFieldState> fields);

class SelectorStyleObjectListItem final : public ListItemTile {
    Q_OBJECT

public:
    SelectorStyleObjectListItem(std::vector<DisplayFieldState> fields, record::ObjectSummary summary,
                                SelectionController<miravolt_api::ObjectKey> *controller, QWidget *parent = nullptr);
    ~SelectorStyleObjectListItem() override;

    const std::vector<DisplayFieldState> &fields() const { return m_fields; }
    const record::ObjectSummary &summary() const { return m_summary; }
    // Selects the object, or deselects it when selected.
    void toggleSelectedState();

private:
    void redraw();

    std::vector<DisplayFieldState> m_fields;
    record::ObjectSummary m_summary;
    SelectionController<miravolt_api::ObjectKey> *m_controller;
    int m_subscription = 0;
};

using RowSelectedCallback = std::function<void(const miravolt_api::RecordSet &recordSet, int row)>;

// With a lone row, a selection controller and a complete-selection notifier: selects the row's
// "ID" key, tells `onRowSelected` of row 0 and sets the notifier to the key. Answers whether it did.
bool autoSelectSingleRow(const RecordDataSource &source, SelectionController<miravolt_api::ObjectKey> *controller,
                         CompleteSelectionNotifier *complete, const RowSelectedCallback &onRowSelected);

// The row of a selector list. With `autoSelectSingleRow`, a lone row, a selection controller
// and a complete-selection notifier, the row's "ID" key is selected, `onRowSelected` hears of
// row 0 and the notifier is set to the key (the selector completes with it).
SelectorStyleObjectListItem *selectorStyleObjectListItemBuilder(
    const std::shared_ptr<RecordDataSource> &source, int row, bool autoSelectSingleRow,
    SelectionController<miravolt_api::ObjectKey> *controller, CompleteSelectionNotifier *complete,
    const RowSelectedCallback &onRowSelected, QWidget *parent = nullptr);

} // namespace lists
