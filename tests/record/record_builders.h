/*
 * Builds the keys, values and records that the record tests start from, so that a test states just
 * the id or the fields it cares about. The value helpers return shared pointers to const objects,
 * and loadedRecord joins such values with a key into a record without pending updates. A test adds
 * its own edits with updated().
 */
#pragma once

// Records and keys for the record services' tests.

#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/records/record.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <memory>
#include <string>
#include <vector>

namespace record_testing {

inline miravolt_api::ObjectKey key(miravolt_api::ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

inline miravolt_api::ObjectHeader header(miravolt_api::ObjectType type, int id, std::string name)
{
    miravolt_api::ObjectHeader out;
    *out.mutable_objectkey() = key(type, id);
    out.set_objectname(std::move(name));
    return out;
}

inline meta::ValuePtr text(std::string value)
{
    return std::make_shared<const meta::StringValue>(std::move(value));
}

inline miravolt_api::ObjectKey assetKey(int id)
{
    return key(miravolt_api::ObjectType_Asset, id);
}

inline meta::RecordKey assetRecordKey(int id = 12)
{
    return meta::RecordKey(meta::RecordType::Object, assetKey(id));
}

inline meta::ValuePtr integer(std::int64_t value)
{
    return std::make_shared<const meta::IntegerValue>(value);
}

inline meta::ValuePtr keyValue(const miravolt_api::ObjectKey &value)
{
    // Copies the key into an object of its own, so the value does not depend on the lifetime of
    // the caller's key.
    return std::make_shared<const meta::KeyValue>(std::make_shared<const miravolt_api::ObjectKey>(value));
}

// A loaded record of `objectKey` with these stored fields.
inline meta::Record loadedRecord(const miravolt_api::ObjectKey &objectKey, std::vector<meta::RecordFieldMap::Entry> fields)
{
    // One record key serves twice: for the record itself and for the storage key its values are
    // filed under, so the two cannot differ.
    const meta::RecordKey recordKey(meta::RecordType::Object, objectKey);
    return meta::Record(recordKey,
                        std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(fields)),
                                                                  recordKey.storageKey()),
                        meta::Revision());
}

} // namespace record_testing
