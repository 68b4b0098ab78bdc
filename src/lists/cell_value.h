#pragma once

// One cell of the wide list's grid: the field of one column in one row, the keys of the object
// the row stands for, the row's place in the record set, and what opening the row means (an
// object page, a dialog, the log-book action, or nothing).

#include "lists/record_data_source.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace lists {

struct CellValue {
    // The row's object (from its "ID" column); the empty key of type None without one.
    miravolt_api::ObjectKey objectKey;
    // The object opened instead of the row's own one; for cyclic actions the asset.
    std::optional<miravolt_api::ObjectKey> objectKey2;
    // The column's field and value in this row; none when the row has no such cell.
    std::optional<DisplayFieldState> field;
    // The column's alias (the contractor rule and the sort look columns up by it).
    std::string alias;
    // The row's position in the record set (not on the page): the contractor rule and the row's
    // summary read that row.
    int recordRow = -1;
    // Run instead of opening for log-book rows.
    std::function<void(QWidget *context, const miravolt_api::ObjectKey &key)> logBookAction;
    // Reloads the list (after the cyclic action details are saved).
    std::function<void()> refreshList;
    bool openEnabled = true;

    // The field's current value (null without a field).
    meta::ValuePtr value() const { return field ? field->value : nullptr; }
    // The text form of the field's current value.
    std::string toString() const;
    // Opens what the row stands for (a tap on the cell).
    QCoro::Task<void> open(QWidget *context) const;
};

// The types whose rows open nothing through their own key.
bool cellTypeNotOpened(miravolt_api::ObjectType type);

// The cyclic action details of the row: "Asset information not available" without an asset id,
// "Failed to load cyclic action details" when the call fails or answers nothing; otherwise the
// details dialog.
QCoro::Task<void> openCyclicActionDetails(QWidget *context, CellValue cell);

} // namespace lists
