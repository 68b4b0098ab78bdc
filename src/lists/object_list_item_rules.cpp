/*
 * Decides what one card shows and what a tap on it does, from its arguments alone: API version,
 * offline state and request mode are passed in, and nothing is kept between calls. cardFields
 * picks a row's fields, which the inspection test and the summary table can then judge through the
 * same name and text helpers. canOpenRow and openStep are separate decisions, and openStep does
 * not repeat the checks of canOpenRow.
 */
#include "lists/object_list_item_rules.h"

#include "meta/metadata/record_column_view_attribute.h"
#include "meta/values/value.h"

#include <algorithm>

namespace lists {

using miravolt_api::ObjectType;

std::string cardFieldName(const DisplayFieldState &field)
{
    if (const auto *column = dynamic_cast<const meta::RecordColumnViewAttribute *>(field.field.attribute().get()))
        return column->column().alias();
    return field.field.name();
}

std::string cardFieldLabel(const DisplayFieldState &field)
{
    if (const auto *column = dynamic_cast<const meta::RecordColumnViewAttribute *>(field.field.attribute().get()))
        return column->column().alias();
    return {};
}

bool cardFieldHasText(const DisplayFieldState &field)
{
    return field.value && !field.value->isUnset() && !field.value->formattedValue().empty();
}

std::vector<std::string> hideSummaryFields(ObjectType type)
{
    if (type == miravolt_api::ObjectType_ConditionHistory || type == miravolt_api::ObjectType_Inspection)
        return {"Inspector", "Inspection Date"};
    return {};
}

std::vector<DisplayFieldState> cardFields(const RecordDataSource &source, int row, ObjectType type)
{
    std::vector<DisplayFieldState> fields = source.lookupFields(row, 0);
    const std::vector<std::string> hidden = hideSummaryFields(type);
    // Geometry is matched on the field's own name, the hidden summary fields on cardFieldName,
    // which for a result column is its alias.
    std::erase_if(fields, [&](const DisplayFieldState &field) {
        const std::string path = field.field.name();
        if (path == "GeometryData" || path == "GeographyData" || path == "LocationCoordinates")
            return true;
        return std::find(hidden.begin(), hidden.end(), cardFieldName(field)) != hidden.end();
    });
    return fields;
}

bool isTaggedAsInspectedRecord(ObjectType type, const std::vector<DisplayFieldState> &fields, bool api4121OrNewer)
{
    if (type != miravolt_api::ObjectType_Inspection)
        return false;
    return std::none_of(fields.begin(), fields.end(), [&](const DisplayFieldState &field) {
        const std::string name = cardFieldName(field);
        // With "Severity" = "High" and no "DefectID", the older rule finds a defect and the newer
        // one does not. A row without fields is tagged under both.
        const bool counts = api4121OrNewer ? name == "DefectID" : name != "__TITLE";
        return counts && cardFieldHasText(field);
    });
}

bool canOpenRow(ObjectType type, bool api4121OrNewer, bool requestMode)
{
    if ((type == miravolt_api::ObjectType_ConditionHistory || type == miravolt_api::ObjectType_Inspection) &&
        !api4121OrNewer)
        return false;
    if (type == miravolt_api::ObjectType_OrganisationUnit)
        return false;
    // Reached only after the refusals above, so request mode narrows what may open and never adds
    // to it.
    if (requestMode)
        return type == miravolt_api::ObjectType_Request;
    return true;
}

std::vector<std::vector<std::optional<DisplayFieldState>>> summaryTable(const std::vector<DisplayFieldState> &fields)
{
    std::vector<std::vector<std::optional<DisplayFieldState>>> table;
    for (const DisplayFieldState &field : fields) {
        if (!cardFieldHasText(field) || cardFieldName(field) == "__TITLE")
            continue;
        // Starts a new row when the last one is full: five fields give rows of 2, 2 and 1, and the
        // last is then filled up with an empty cell.
        if (table.empty() || table.back().size() == 2)
            table.emplace_back();
        table.back().push_back(field);
    }
    if (!table.empty() && table.back().size() == 1)
        table.back().push_back(std::nullopt);
    return table;
}

bool showsMultiSelectBox(ObjectType type, bool insideObjectPage, bool closeBeforeOpen)
{
    return (type == miravolt_api::ObjectType_Asset || insideObjectPage) && !closeBeforeOpen;
}

OpenStep openStep(const record::ObjectSummary &summary, ObjectType type, bool offline, bool api4121OrNewer,
                  bool closeBeforeOpen)
{
    OpenStep step;
    // Without a key the step stays Nothing, and the dereferences below rely on this test.
    if (!summary.objectKey)
        return step;
    // Offline comes before the type test, so an inspection also opens by its own key here, with
    // the second key passed along.
    if (offline) {
        step.kind = OpenStep::Kind::OpenOffline;
        step.key = *summary.objectKey;
        step.key2 = summary.objectKey2;
        return step;
    }
    if (type != miravolt_api::ObjectType_Inspection) {
        step.kind = OpenStep::Kind::ShowObject;
        step.key = *summary.objectKey;
        step.title = summary.title;
        step.closeFirst = closeBeforeOpen;
        return step;
    }
    // An inspection opens the object of its second key, with no title and without closing first.
    // Lacking that key or the newer API, the step stays Nothing.
    if (summary.objectKey2 && api4121OrNewer) {
        step.kind = OpenStep::Kind::ShowObject;
        step.key = *summary.objectKey2;
    }
    return step;
}

bool isNewObjectKey(const miravolt_api::ObjectKey &key)
{
    // The key's value is a oneof, so a key holding a time stamp cannot hold an id as well.
    return key.key_value_case() == miravolt_api::ObjectKey::kTimestampValue;
}

} // namespace lists
