#pragma once

// The look-up hook of a server extension: the request body the client posts (the user, the
// record's id, its current and stored values) and the reading of the answer, which comes from
// an outside service and is checked at every step. Also the rules of the answer's tables:
// groups, column widths, the filter and the combined choice. Free of widgets.

#include "meta/records/change_map.h"
#include "meta/values/record_field_map.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace meta {
class Value;
}

namespace lists {

// A field value as the hook receives it: "" for an empty text and an object value, the
// integer id of a key or hierarchy value, {"latitude", "longitude"} for a place, a date's
// whole seconds as local ISO 8601 text with milliseconds (0 without a time stamp), a decimal's
// number (0.0 without one), any other value its plain value. Throws for a value it cannot write.
nlohmann::ordered_json lookUpJsonValue(const meta::Value *value);
// Field name to value; a field that fails to write is printed and left out.
nlohmann::ordered_json extractValues(const meta::RecordFieldMap &values);
// The stored values with the pending changes of stored fields put in ("" for a clear).
nlohmann::ordered_json extractCurrentValues(const meta::ChangeMap &changes, const meta::RecordFieldMap &values);
nlohmann::ordered_json lookUpRequestBody(const std::string &username, std::int32_t id, nlohmann::ordered_json current,
                                         nlohmann::ordered_json original);

inline const QString invalidLookUpRequestText = QStringLiteral("Invalid session or record data!");

struct LookUpColumn {
    QString caption;
    int group = 0;
    bool identity = false;
};

struct LookUpCell {
    // Absent: the cell has no "stringValue" (or it is null).
    std::optional<QString> stringValue;
    bool isDefault = false;
    QString text() const { return stringValue.value_or(QString()); }
};

struct LookUpRow {
    int group = 0;
    std::vector<LookUpCell> cells;
};

struct LookUpTable {
    std::vector<LookUpColumn> columns;
    std::vector<LookUpRow> rows;
};

// What the answer view shows: the table, or a text (the hook's error, or why the answer could
// not be read).
struct LookUpAnswer {
    std::optional<LookUpTable> table;
    QString text;
};
// Reads the hook's answer body. Anything outside the expected form is an error text.
LookUpAnswer readLookUpAnswer(const QString &body);
inline const QString unreadableLookUpAnswerText = QStringLiteral("The look-up service gave an answer that cannot be read.");

// The rows by group number, groups ascending, rows in answer order.
std::map<int, std::vector<LookUpRow>> groupRows(const std::vector<LookUpRow> &rows);
// The columns of one group, in answer order.
std::vector<LookUpColumn> columnsOfGroup(const std::vector<LookUpColumn> &columns, int group);
// The chosen values by group number joined with "-".
QString getCombinedString(const std::map<int, QString> &choices);

// The first column 150; in a group of five or more columns ("__Default" counted) the last
// automatic and the others 200; with fewer the others automatic.
std::optional<double> lookUpColumnWidth(int index, int columnCount);
inline const QString defaultColumnCaption = QStringLiteral("__Default");
// The first column with "identity", else 0.
int identityColumnOf(const std::vector<LookUpColumn> &columns);
// The default column's index, if any.
std::optional<int> defaultColumnOf(const std::vector<LookUpColumn> &columns);

// The rows having a cell whose text contains `text` in lower case; all for an empty text.
std::vector<int> lookUpSearch(const std::vector<LookUpRow> &rows, const QString &text);

} // namespace lists
