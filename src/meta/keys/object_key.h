#pragma once

// The vocabulary of wire object keys: making keys, their text and parsing, root, empty, valid,
// new and existing keys, path-like string values, multi-selections, and the object-type
// names and lists the keys depend on.
//
// Three groups of object types behave differently: the string-keyed types (document
// containers, users, filters, queries) are addressed by a "/"-separated path whose root is
// "/"; hierarchies are addressed by ids and have no root key; every other type is addressed
// by ids and its root key has id 0. A key "has" an id, a string value or a time stamp when
// that member of its one-of is set; an id of 0 counts as set.

#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/timestamp.pb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meta {

// The object type a text names, ignoring case: the first ObjectType, in declared order, whose
// full name equals the text ("objecttype_asset"), whose short name equals the text after its
// first 11 characters ("ObjectType.Asset"), or whose short name equals the text ("asset").
// ObjectType_None when nothing matches.
miravolt_api::ObjectType objectTypeFromName(std::string_view name);

// The types whose objects form hierarchies: a field referring to one of them holds a
// hierarchy value, any other reference field an object-key value.
const std::vector<miravolt_api::ObjectType> &hierarchyTypes();
bool isHierarchyType(miravolt_api::ObjectType type);

// The object types whose pages show record commands in their related-record tabs, in their
// fixed order (Asset appears twice).
const std::vector<miravolt_api::ObjectType> &relatedTypes();
bool isRelatedType(miravolt_api::ObjectType type);

// The optional parts of a new key.
struct ObjectKeyParts {
    std::optional<std::int32_t> id;
    std::optional<std::string> stringValue;
    std::optional<google::protobuf::Timestamp> createTime;
};

// A new key of `type`. A string value wins over an id; without either, the key gets the
// creation time, or the current time of the clock in force (a key for a new object).
miravolt_api::ObjectKey objectKeyFor(miravolt_api::ObjectType type, const ObjectKeyParts &parts = {});

// The part of the key's text inside the parentheses: the id in decimal, else the string value,
// else (with `returnTimestamp`) the time stamp in UTC as ISO 8601 with milliseconds, the
// microseconds added when they are not zero, and "Z"; none for a key with only a type.
std::optional<std::string> objectKeyIdString(const miravolt_api::ObjectKey &key, bool returnTimestamp = true);

// "<short type name>(<id text or null>)": "Asset(1234)", "Filter(/Filters/Open work)",
// "Defect(2024-05-01T09:35:30.123Z)", "Asset(null)".
std::string objectKeyString(const miravolt_api::ObjectKey &key);

// A key of `type` from the text of an id part: for a hierarchy an integer id; for a
// string-keyed type the text itself; for any other type an integer id, else a time stamp.
// Ids outside the 32-bit range, and text that fits nothing, give none.
std::optional<miravolt_api::ObjectKey> objectKeyFromString(miravolt_api::ObjectType type, std::string_view text);

// The key that stands for the root of an object type: string value "/" for the string-keyed
// types (document containers, users, filters, queries), none for hierarchies, id 0 for
// every other type.
std::optional<miravolt_api::ObjectKey> rootObjectKeyForType(miravolt_api::ObjectType type);

// Whether a key is the root of its type. A key with only an object type counts as the root
// of its type, except for hierarchies.
bool isRootObjectKey(const miravolt_api::ObjectKey &key);

// Whether a key stands for nothing chosen. A hierarchy key is empty with id 0 (unless its
// string value is "*"); the root of the action categories is a real choice inside an
// object list editor; every other key is empty when it is the root of its type.
bool isEmptyObjectKey(const miravolt_api::ObjectKey &key, bool insideObjectListEditor = false);

// False for ObjectType_None and for an empty hierarchy key without a time stamp.
bool isObjectKeyValid(const miravolt_api::ObjectKey &key);

// A valid key with a time stamp: an object not saved yet.
bool isNewItem(const miravolt_api::ObjectKey &key);
// A valid key with an id other than 0 or a non-empty string value.
bool isExistingItem(const miravolt_api::ObjectKey &key);

// The second part of a path-like string value ("/Filters/Open work" gives "Filters"), with
// "Asset Types" shortened to "Types"; "" when there is no second part.
std::string getContextFromStringPath(const miravolt_api::ObjectKey &key);

// The last non-empty part of a path-like string value as an integer; 0 when there is none or
// it is no integer ("/Filters/Pumps/42" gives 42).
std::int64_t getValidFilterId(const miravolt_api::ObjectKey &key);

// Whether the string value holds a bracketed list of integers ("[12, 15, 20]") anywhere.
bool hasMultipleSelection(const miravolt_api::ObjectKey &key);
// Whether two keys name the same object: the same type and the same value (no wire form is
// written, so it is cheap enough for every row of a list).
bool sameObjectKey(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b);
// The integers of such a list, taken from the string value without its first and last
// characters; empty when there is no list.
std::vector<std::int64_t> getSelectedIds(const miravolt_api::ObjectKey &key);

// The key a field referring to `type` starts from: the root key of the type, none for
// hierarchies.
std::optional<miravolt_api::ObjectKey> readObjectKey(miravolt_api::ObjectType type);

} // namespace meta
