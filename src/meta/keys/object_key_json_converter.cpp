/*
 * Passes object keys to and from the shared message JSON functions, adding only the handling of
 * null.
 */
#include "meta/keys/object_key_json_converter.h"

#include "meta/json/message_json.h"

namespace meta {

nlohmann::ordered_json ObjectKeyJsonConverter::toJson(const ObjectKey &key)
{
    return messageToJson(key);
}

// A null pointer becomes JSON null, which fromNullableJson turns back into a null pointer.
nlohmann::ordered_json ObjectKeyJsonConverter::toNullableJson(const std::shared_ptr<const ObjectKey> &key)
{
    return key ? toJson(*key) : nlohmann::ordered_json(nullptr);
}

std::shared_ptr<const ObjectKeyJsonConverter::ObjectKey> ObjectKeyJsonConverter::fromJson(const nlohmann::ordered_json &json)
{
    // Merging into a fresh key means members absent from the JSON stay unset.
    auto key = std::make_shared<ObjectKey>();
    mergeMessageFromJson(json, *key);
    return key;
}

std::shared_ptr<const ObjectKeyJsonConverter::ObjectKey>
ObjectKeyJsonConverter::fromNullableJson(const nlohmann::ordered_json &json)
{
    if (json.is_null())
        return nullptr;
    return fromJson(json);
}

} // namespace meta
