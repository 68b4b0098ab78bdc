#pragma once

// Records and failures shared by the record-state tests.

#include "record_builders.h"

#include "meta/keys/object_key.h"
#include "meta/records/record.h"
#include "meta/values/string_value.h"

#include <google/protobuf/timestamp.pb.h>

#include <memory>
#include <string>

namespace record_test {

// The builders the record tests share; a test's files then meet one of each in a batch.
using record_testing::assetKey;
using record_testing::assetRecordKey;
using record_testing::text;

inline std::shared_ptr<const google::protobuf::Timestamp> stamp(std::int64_t seconds, int nanos = 0)
{
    auto timestamp = std::make_shared<google::protobuf::Timestamp>();
    timestamp->set_seconds(seconds);
    timestamp->set_nanos(nanos);
    return timestamp;
}

// Asset 12 with a description, a number and a status, saved by "ann" at `edited` seconds.
inline meta::Record assetRecord(std::int64_t edited = 1700000000)
{
    return meta::Record(assetRecordKey(),
                        std::make_shared<const meta::RecordValue>(
                            meta::RecordFieldMap{{"AssetDescription", text("Pump")},
                                                 {"AssetNumber", text("3")},
                                                 {"Status", text("Existing")}},
                            ""),
                        meta::Revision("ann", stamp(edited)));
}

} // namespace record_test
