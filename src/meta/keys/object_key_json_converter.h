#pragma once

#include "miravolt_software/api_v4/value.pb.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace meta {

// Wire object keys inside the client's own JSON, in the message JSON form: {"1": <type>,
// "2": <id>} for asset 1234, {"1": <type>, "4": {"1": "<seconds>", "2": <nanos>}} for a
// new object.
class ObjectKeyJsonConverter {
public:
    using ObjectKey = miravolt_api::ObjectKey;

    static nlohmann::ordered_json toJson(const ObjectKey &key);
    static nlohmann::ordered_json toNullableJson(const std::shared_ptr<const ObjectKey> &key);

    // A read-only key; throws std::invalid_argument for JSON of another shape.
    static std::shared_ptr<const ObjectKey> fromJson(const nlohmann::ordered_json &json);
    // As fromJson, with null giving null.
    static std::shared_ptr<const ObjectKey> fromNullableJson(const nlohmann::ordered_json &json);
};

} // namespace meta
