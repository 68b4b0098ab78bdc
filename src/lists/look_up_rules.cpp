/*
 * Turns a record's stored and pending field values into the JSON object posted to a look-up hook,
 * and turns the hook's reply into a table or a text to show. On the way out, both extract
 * functions go through `put`, so one unwritable field costs only itself. On the way in the rule is
 * the opposite: one wrongly typed entry rejects the whole table. The remaining functions work on
 * the parsed columns and rows, and the indices they return are positions in the vector they were
 * given. They share no state and can be called in any order.
 */
#include "lists/look_up_rules.h"

#include "meta/log/console.h"
#include "meta/records/change.h"
#include "meta/values/api_decimal.h"
#include "meta/values/date_value_base.h"
#include "meta/values/decimal_value.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "meta/values/object_value.h"
#include "wire/json_limits.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace lists {

using nlohmann::ordered_json;

// The typed cases are tried first and return at once; only a value that none of them takes reaches
// `loosePayload`. The forms of "no value" differ: a missing pointer or place gives null, while a
// key, hierarchy value, date or decimal without content gives zero.
ordered_json lookUpJsonValue(const meta::Value *value)
{
    if (!value)
        return nullptr;
    if (dynamic_cast<const meta::ObjectValue *>(value))
        return "";
    if (const auto *key = dynamic_cast<const meta::KeyValue *>(value))
        return key->value() ? key->value()->int32value() : 0;
    if (const auto *node = dynamic_cast<const meta::HierarchyValue *>(value))
        return node->value() ? node->value()->int32value() : 0;
    if (const auto *place = dynamic_cast<const meta::GeographyDataValue *>(value)) {
        if (!place->value())
            return nullptr;
        return ordered_json{{"latitude", place->value()->latitude()}, {"longitude", place->value()->longitude()}};
    }
    if (const auto *date = dynamic_cast<const meta::DateValueBase *>(value)) {
        if (!date->value())
            return 0;
        // Without a time spec the conversion gives local time, and its text carries no zone
        // offset. Only whole seconds go in, so the milliseconds read ".000": second 0 on a machine
        // set to UTC gives "1970-01-01T00:00:00.000".
        return QDateTime::fromSecsSinceEpoch(date->value()->seconds()).toString(Qt::ISODateWithMs).toStdString();
    }
    if (const auto *decimal = dynamic_cast<const meta::DecimalValue *>(value)) {
        std::optional<double> number;
        if (decimal->value())
            number = meta::ApiDecimal::toDouble(*decimal->value());
        return number.value_or(0.0);
    }
    // The lambda names its return type because the branches yield different types and `std::visit`
    // needs a single one. An enum goes out as its number. A payload type not listed here throws,
    // which `put` turns into a left-out field.
    return std::visit(
        [](const auto &v) -> ordered_json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_same_v<T, std::int64_t> ||
                               std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, meta::WireEnumValue>)
                return v.number();
            else
                throw std::invalid_argument("the value has no plain form");
        },
        value->loosePayload());
}

namespace {

void put(ordered_json &out, const std::string &name, const meta::Value *value)
{
    try {
        // The right side of an assignment is evaluated before the left, so a throw happens before
        // `out[name]` can create an entry. The name is then absent rather than null, and
        // `extractCurrentValues` relies on that when it tests `contains`.
        out[name] = lookUpJsonValue(value);
    } catch (const std::exception &e) {
        meta::consolePrint("Look-up field " + name + " left out: " + e.what());
    }
}

} // namespace

ordered_json extractValues(const meta::RecordFieldMap &values)
{
    ordered_json out = ordered_json::object();
    for (const auto &[name, value] : values.entries())
        put(out, name, value.get());
    return out;
}

// Starts from the stored values and overwrites them, so a change can replace a field but not add
// one. With {"a": 1} stored, an update of "a" to 5 gives {"a": 5}, and an update of "b" is
// ignored. A field whose stored value could not be written is absent too, so its change is skipped
// as well.
ordered_json extractCurrentValues(const meta::ChangeMap &changes, const meta::RecordFieldMap &values)
{
    ordered_json out = extractValues(values);
    for (const auto &[name, change] : changes.entries()) {
        if (!change || !out.contains(name))
            continue;
        if (change->type() == meta::ChangeType::cleared) {
            out[name] = "";
        } else if (const auto *update = dynamic_cast<const meta::Update *>(change.get())) {
            // The new value is first written to a scratch object. If that fails, the name is
            // missing there and the stored value stays in `out`.
            ordered_json changed = ordered_json::object();
            put(changed, name, update->value().get());
            if (changed.contains(name))
                out[name] = changed[name];
        }
        // A partial change of a record-valued field carries no single new value.
    }
    return out;
}

// `ordered_json` keeps insertion order, so the body lists the user, the id, the current values and
// then the original ones. The two value objects are moved in, not copied.
ordered_json lookUpRequestBody(const std::string &username, std::int32_t id, ordered_json current, ordered_json original)
{
    ordered_json body = ordered_json::object();
    body["username"] = username;
    body["id"] = id;
    body["current"] = std::move(current);
    body["original"] = std::move(original);
    return body;
}

namespace {

// A whole number, or none for anything else.
std::optional<int> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The round trip through an integer drops a fraction: 2.5 comes back as 2 and is refused,
    // while 2.0 passes. The bound of 1e9 either way keeps the result within `int`, so 3e9 is
    // refused although it is whole.
    if (number != double(qint64(number)) || number < -1e9 || number > 1e9)
        return std::nullopt;
    return int(number);
}

// All or nothing: the first entry of a wrong type ends the reading with no table, so a caller does
// not get a partial one. An absent or null optional property takes its default instead. Empty
// arrays are accepted and give an empty table, and the number of cells in a row is not compared
// with the number of columns.
std::optional<LookUpTable> readTable(const QJsonObject &recordSet)
{
    const QJsonValue columns = recordSet.value(QStringLiteral("columns"));
    const QJsonValue rows = recordSet.value(QStringLiteral("rows"));
    if (!columns.isArray() || !rows.isArray())
        return std::nullopt;
    LookUpTable table;
    for (const QJsonValue &entry : columns.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject column = entry.toObject();
        LookUpColumn read;
        const QJsonValue caption = column.value(QStringLiteral("caption"));
        if (!caption.isString() && !caption.isUndefined() && !caption.isNull())
            return std::nullopt;
        read.caption = caption.toString();
        const QJsonValue group = column.value(QStringLiteral("group"));
        if (!group.isUndefined() && !group.isNull()) {
            const std::optional<int> number = wholeNumber(group);
            if (!number)
                return std::nullopt;
            read.group = *number;
        }
        const QJsonValue identity = column.value(QStringLiteral("identity"));
        if (!identity.isUndefined() && !identity.isNull() && !identity.isBool())
            return std::nullopt;
        read.identity = identity.toBool(false);
        table.columns.push_back(std::move(read));
    }
    for (const QJsonValue &entry : rows.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject row = entry.toObject();
        LookUpRow read;
        // Same rule as for a column: no group means group 0, so an answer that never mentions
        // groups ends up as a single group.
        const QJsonValue group = row.value(QStringLiteral("group"));
        if (!group.isUndefined() && !group.isNull()) {
            const std::optional<int> number = wholeNumber(group);
            if (!number)
                return std::nullopt;
            read.group = *number;
        }
        const QJsonValue cells = row.value(QStringLiteral("columns"));
        if (!cells.isArray())
            return std::nullopt;
        for (const QJsonValue &cellEntry : cells.toArray()) {
            if (!cellEntry.isObject())
                return std::nullopt;
            const QJsonObject cell = cellEntry.toObject();
            LookUpCell readCell;
            const QJsonValue text = cell.value(QStringLiteral("stringValue"));
            // Only a real string fills the optional. A missing or null text leaves it empty, which
            // `lookUpSearch` treats as matching nothing, unlike a number or an object, which
            // rejects the table.
            if (text.isString())
                readCell.stringValue = text.toString();
            else if (!text.isUndefined() && !text.isNull())
                return std::nullopt;
            // The cell's flag is stored under the same text that `defaultColumnOf` looks for as a
            // column caption.
            const QJsonValue isDefault = cell.value(defaultColumnCaption);
            if (!isDefault.isUndefined() && !isDefault.isNull() && !isDefault.isBool())
                return std::nullopt;
            readCell.isDefault = isDefault.toBool(false);
            read.cells.push_back(std::move(readCell));
        }
        table.rows.push_back(std::move(read));
    }
    return table;
}

} // namespace

LookUpAnswer readLookUpAnswer(const QString &body)
{
    const QByteArray bytes = body.toUtf8();
    // The limits are checked on the raw bytes before the parser sees them. The view only borrows
    // from `bytes`, which therefore has to be a named variable.
    if (wire::jsonLimitError(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        return {std::nullopt, unreadableLookUpAnswerText};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An empty body, as after a failed call, is not valid JSON and ends here, as does a document
    // whose top level is an array.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {std::nullopt, unreadableLookUpAnswerText};
    const QJsonObject answer = document.object();
    if (answer.contains(QStringLiteral("RecordSet"))) {
        const QJsonValue recordSet = answer.value(QStringLiteral("RecordSet"));
        // A "RecordSet" decides the outcome by its mere presence: if it is malformed, the answer
        // is unreadable even when an "error" stands beside it.
        std::optional<LookUpTable> table = recordSet.isObject() ? readTable(recordSet.toObject()) : std::nullopt;
        if (!table)
            return {std::nullopt, unreadableLookUpAnswerText};
        return {std::move(table), QString()};
    }
    // Two forms are understood: {"error": "text"} and {"error": {"message": "text"}}. Any other
    // form falls through to the unreadable text.
    if (answer.contains(QStringLiteral("error"))) {
        const QJsonValue text = answer.value(QStringLiteral("error"));
        if (text.isString())
            return {std::nullopt, text.toString()};
        const QJsonValue message = text.toObject().value(QStringLiteral("message"));
        if (text.isObject() && message.isString())
            return {std::nullopt, message.toString()};
    }
    return {std::nullopt, unreadableLookUpAnswerText};
}

// A group is created by its first row, so no group in the result is empty. Rows of groups 2, 1, 2
// give group 1 with the second row and group 2 with the first and third.
std::map<int, std::vector<LookUpRow>> groupRows(const std::vector<LookUpRow> &rows)
{
    std::map<int, std::vector<LookUpRow>> groups;
    for (const LookUpRow &row : rows)
        groups[row.group].push_back(row);
    return groups;
}

std::vector<LookUpColumn> columnsOfGroup(const std::vector<LookUpColumn> &columns, int group)
{
    std::vector<LookUpColumn> found;
    for (const LookUpColumn &column : columns)
        if (column.group == group)
            found.push_back(column);
    return found;
}

// The order follows the group numbers, not the order of choosing: {2: "B", 1: "A"} gives "A-B". An
// empty value keeps its separator, so {1: "", 2: "B"} gives "-B".
QString getCombinedString(const std::map<int, QString> &choices)
{
    QStringList values;
    for (const auto &[group, value] : choices)
        values.push_back(value);
    return values.join(QLatin1Char('-'));
}

// The first column is tested before the last, so a sole column gets 150. Five columns give 150,
// 200, 200, 200 and automatic; four give 150 and three automatic ones. No value means automatic.
std::optional<double> lookUpColumnWidth(int index, int columnCount)
{
    if (index == 0)
        return 150.0;
    if (columnCount < 5 || index == columnCount - 1)
        return std::nullopt;
    return 200.0;
}

// The result is also 0 for an empty list, so it does not prove that a column exists.
int identityColumnOf(const std::vector<LookUpColumn> &columns)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].identity)
            return int(i);
    return 0;
}

std::optional<int> defaultColumnOf(const std::vector<LookUpColumn> &columns)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].caption == defaultColumnCaption)
            return int(i);
    return std::nullopt;
}

// Returns row indices, not copies, in ascending order. Both sides are lowered, so "PU" finds
// "Pump".
std::vector<int> lookUpSearch(const std::vector<LookUpRow> &rows, const QString &text)
{
    std::vector<int> shown;
    const QString wanted = text.toLower();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (wanted.isEmpty()) {
            shown.push_back(int(i));
            continue;
        }
        for (const LookUpCell &cell : rows[i].cells)
            if (cell.stringValue && cell.stringValue->toLower().contains(wanted)) {
                shown.push_back(int(i));
                // One matching cell is enough; going on would list the row once per matching cell.
                break;
            }
    }
    return shown;
}

} // namespace lists
