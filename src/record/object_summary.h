#pragma once

// The short description of one object that lists, links, pinned items and titles show:
// made from an open record (its title from the per-type title rule) or from one row of a
// server record set (from the columns with reserved names).

#include "meta/records/record.h"
#include "record/row_cells.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace record {

// An icon chosen for a row: its font-icon description (JSON text) and its size. The screens
// turn it into a view.
struct IconDescription {
    std::string data;
    int size = 18;

    bool operator==(const IconDescription &) const = default;
};

// A title rule: the title of a record, or nothing.
using TitleFunction = std::function<std::optional<std::string>(const meta::Record &record)>;

struct ObjectSummary {
    std::optional<miravolt_api::ObjectKey> objectKey;
    // For an inspection row: the defect it belongs to.
    std::optional<miravolt_api::ObjectKey> objectKey2;
    std::optional<IconDescription> icon;
    std::string title;
    std::vector<std::string> subtitles;
    bool done = false;

    // The summary of an open record; nothing while the record is not loaded (holds no field).
    static std::optional<ObjectSummary> fromRecordState(const meta::Record &record);
    // The summary of one row of a record set.
    static ObjectSummary fromListModel(const RowCells &cells, int row, int columnGroup = 0);
    // "12,34" gives [12, 34], "5" [5], "abc" [] and "" or "1,abc" nothing.
    static std::optional<std::vector<std::int32_t>> tryParseCompositeKey(const std::string &text);
};

// The title rules by object type (31 entries).
const std::map<miravolt_api::ObjectType, TitleFunction> &getTitleFromRecord();

// The type's name in upper camel case: words split before each capital and at underscores,
// each capitalised and joined ("StandardAction").
std::string upperCamelTypeName(miravolt_api::ObjectType type);

} // namespace record
