#pragma once

#include <google/protobuf/timestamp.pb.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace meta {

// Wire time stamps inside the client's own JSON: {"1": "<seconds as text>", "2": <nanos>},
// a field that is zero (unset) left out.
class TimestampJsonConverter {
public:
    using Timestamp = google::protobuf::Timestamp;

    static nlohmann::ordered_json toJson(const Timestamp &timestamp);
    static nlohmann::ordered_json toNullableJson(const std::shared_ptr<const Timestamp> &timestamp);

    // A read-only time stamp; throws std::invalid_argument for JSON of another shape.
    static std::shared_ptr<const Timestamp> fromJson(const nlohmann::ordered_json &json);
    // As fromJson, with null giving null.
    static std::shared_ptr<const Timestamp> fromNullableJson(const nlohmann::ordered_json &json);
};

} // namespace meta
