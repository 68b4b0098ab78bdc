#pragma once

// The ready-made selector over the list of a context query: one object, or (with ticking)
// several handed over as one combined key.

#include "lists/object_selector.h"
#include "lists/selection_controller.h"
#include "lists/selector_style_object_list_item.h"
#include "query/context_query.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace lists {

struct ObjectListSelectorOptions {
    // A tile shown above the list (the "<none>" tile); it receives the selection controller.
    std::function<QWidget *(SelectionController<miravolt_api::ObjectKey> *controller, QWidget *parent)> adhocTileBuilder;
    bool isMultiSelect = false;
    RowSelectedCallback onRowSelected;
    bool readOnly = false;
    // Supplied by the caller; disposed when the selector has ended. It must outlive the dialog,
    // which is deleted on the event-loop turn after the result.
    SelectionController<miravolt_api::ObjectKey> *selectionControllerData = nullptr;
    std::optional<QString> title;
};

// The row of `key` in the record set: the identity column is the first whose alias is "id" in
// any case, the row the first whose value there is a key with the same integer id.
std::optional<int> rowOfKey(const miravolt_api::RecordSet &recordSet, const miravolt_api::ObjectKey &key);

// "Cancel", the cross, Escape and a tap outside cancel (ticked keys or not); "Select" or a
// completed pick with several ticked keys gives their combined key.
QCoro::Task<SelectionResult<miravolt_api::ObjectKey>> showObjectListSelector(QWidget *context, query::ContextQuery query,
                                                                          ObjectListSelectorOptions options = {});

} // namespace lists
