#pragma once

// The text of an item cache's "map_objects" file: {"contextQuery": the query's JSON,
// "mapObjectsRecordSet": the numbered JSON of a MapObjectsRecordSet}. The file holds the
// objects of a whole map (several MB for 10,000 objects), so its record set is written from
// the items and read into a record set here directly rather than built as a JSON document
// first: the texts of its objects (titles, well-known text) are copied whole, and only the
// parts of an object this code does not take itself (a style, an edit date, a key by text or
// time stamp, keys of no field) go through the numbered JSON form of
// wire/forms/numbered_json.h, so the result is the same.

#include "map/geometry/mapped_item.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <string>
#include <string_view>
#include <vector>

namespace map {

// The file's text: {"contextQuery": the query, "mapObjectsRecordSet": the items' map objects
// in order, as wire::toNumberedJson writes a MapObjectsRecordSet of them}. Each object is that
// of MappedItem::toMapObject, except that a geography read from the item's own text keeps
// that text (it reads back into the same geography) instead of being written out again.
std::string mapObjectsFileText(const query::ContextQuery &query, const std::vector<MappedItemPtr> &items);

struct MapObjectsFile {
    query::ContextQuery query;
    miravolt_api::MapObjectsRecordSet recordSet;
};

// The file read back; throws for a text that is not such a file (not a JSON object, either
// key missing, a malformed value or query, beyond the wire's JSON limits). Members other than
// the two are passed over.
MapObjectsFile readMapObjectsFile(std::string_view text);
// The same into the caller's record set (one on an arena, so that the objects of a large file
// are made and freed at once): the file's query.
query::ContextQuery readMapObjectsFile(std::string_view text, miravolt_api::MapObjectsRecordSet &recordSet);

} // namespace map
