/*
 * Turns the server's answer about an action's defects into plain entries a widget can show. The
 * caller first asks whether the record qualifies, then sends the query built here and passes the
 * answer to the parser, which finds its columns by caption and reads each cell as text through the
 * column's metadata. The functions keep no state between calls, and an answer that can't be shown
 * yields no value rather than an error.
 */
#include "custom_fields/defect_notes_rules.h"

#include "api/session/version_gates.h"
#include "meta/metadata/field.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/metadata/record_column_view_attribute.h"
#include "meta/values/loose_value.h"
#include "meta/values/value.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/view.pb.h"

namespace custom_fields {

using namespace miravolt_api;

namespace {

const RecordColumn *columnCaptioned(const RecordSet &set, const std::string &caption)
{
    for (const RecordColumn &column : set.columns())
        if (column.caption() == caption)
            return &column;
    return nullptr;
}

// The value read as a field of its column: the raw text when it is an integer, else the
// formatted text as an integer when it is one, else the formatted text.
QString valueText(const RecordColumn &column, const RecordRow &row)
{
    AnyValue cell;
    // A column index outside the row leaves the cell default-constructed, so a short row is not
    // read past its end.
    if (column.index() >= 0 && column.index() < row.columns_size())
        cell = row.columns(column.index());
    const meta::Field field(
        std::make_shared<const meta::RecordColumnViewAttribute>(column, &meta::MetadataRegistry::applicationLookup));
    const meta::ValuePtr value = field.readValue(cell);
    if (!value || !value->hasValue())
        return QString();
    bool integer = false;
    const meta::LooseValue raw = value->loosePayload();
    if (const auto *number = std::get_if<std::int64_t>(&raw))
        return QString::number(*number);
    if (const auto *text = std::get_if<std::string>(&raw)) {
        // Text that parses as a whole number is normalised: " 007 " becomes "7". Other text falls
        // through to the formatted value.
        const qlonglong parsed = QString::fromStdString(*text).trimmed().toLongLong(&integer);
        if (integer)
            return QString::number(parsed);
    }
    const QString formatted = QString::fromStdString(value->formattedValue());
    // The parse takes no group separators, so "1,234" stays as formatted.
    const qlonglong number = formatted.trimmed().toLongLong(&integer);
    return integer ? QString::number(number) : formatted;
}

} // namespace

bool defectNotesWanted(const ObjectKey &key, bool loaded)
{
    // A new action has no key id yet, and so no defects.
    return loaded && key.objecttype() == ObjectType_Action && key.has_int32value() && key.int32value() > 0 &&
           api::equalOrNewerThanApiVersion("4.2.6");
}

query::ContextQuery defectNotesQuery(const ObjectKey &action)
{
    return query::ContextQuery::forContext(defectNotesContext,
                                           {.parameterObjectKey = action, .withoutDefaultCriteria = true});
}

std::optional<std::vector<DefectNotesEntry>> defectNotesEntries(const FindResult &result)
{
    const RecordSet &set = result.recordset();
    if (set.rows_size() == 0)
        return std::nullopt;
    const RecordColumn *id = columnCaptioned(set, "Defect ID");
    const RecordColumn *notes = columnCaptioned(set, "Defect Notes");
    const RecordColumn *description = columnCaptioned(set, "Defect Description");
    // A missing column gives no value, while rows whose notes are all empty give an empty list;
    // callers can tell the two apart.
    if (!id || !notes || !description)
        return std::nullopt;
    std::vector<DefectNotesEntry> entries;
    for (const RecordRow &row : set.rows()) {
        DefectNotesEntry entry{valueText(*notes, row), valueText(*description, row), valueText(*id, row)};
        if (!entry.notes.isEmpty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace custom_fields
