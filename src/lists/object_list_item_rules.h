#pragma once

// The rules of one card of the narrow list, free of widgets: which fields its summary shows,
// whether it can expand, whether and how a tap opens its object, which check boxes it shows.

#include "lists/record_data_source.h"
#include "record/object_summary.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <optional>
#include <string>
#include <vector>

namespace lists {

// The name a card compares: the column alias of a result column, else the attribute's path.
std::string cardFieldName(const DisplayFieldState &field);
// The label of a summary cell: the column alias of a result column, else "".
std::string cardFieldLabel(const DisplayFieldState &field);
// Set, with a formatted text that is not empty.
bool cardFieldHasText(const DisplayFieldState &field);

// The card's fields of a row: its looked-up fields (group 0) without the geometry columns
// ("GeometryData", "GeographyData", "LocationCoordinates"), and without "Inspector" and
// "Inspection Date" for condition history and inspection rows.
std::vector<DisplayFieldState> cardFields(const RecordDataSource &source, int row, miravolt_api::ObjectType type);

// "Inspector" and "Inspection Date" for condition history and inspection rows; none else.
std::vector<std::string> hideSummaryFields(miravolt_api::ObjectType type);

// An inspection row that records no defect: from API 4.1.21 no "DefectID" with text; before,
// no field other than "__TITLE" with text. Such a row has no expander.
bool isTaggedAsInspectedRecord(miravolt_api::ObjectType type, const std::vector<DisplayFieldState> &fields,
                               bool api4121OrNewer);

// Whether a tap opens the row's object.
bool canOpenRow(miravolt_api::ObjectType type, bool api4121OrNewer, bool requestMode);

// The summary's fields: those with text other than "__TITLE", in order, laid out two to a
// table row; an odd count ends with an empty cell (none).
std::vector<std::vector<std::optional<DisplayFieldState>>> summaryTable(const std::vector<DisplayFieldState> &fields);

// The multi-select box shows for asset rows or inside an object page, never with
// closeBeforeOpen.
bool showsMultiSelectBox(miravolt_api::ObjectType type, bool insideObjectPage, bool closeBeforeOpen);

// What a tap on an openable row does.
struct OpenStep {
    enum class Kind { Nothing, OpenOffline, ShowObject };
    Kind kind = Kind::Nothing;
    miravolt_api::ObjectKey key;
    std::optional<miravolt_api::ObjectKey> key2;
    std::string title;
    // Close the current page or dialog first.
    bool closeFirst = false;
};
OpenStep openStep(const record::ObjectSummary &summary, miravolt_api::ObjectType type, bool offline,
                  bool api4121OrNewer, bool closeBeforeOpen);

// A key of a new, unsaved object (it carries only a time stamp).
bool isNewObjectKey(const miravolt_api::ObjectKey &key);

} // namespace lists
