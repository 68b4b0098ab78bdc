/*
 * Builds, compares, hashes and writes out the key that names one record or command form. A key
 * comes from the constructor or from fromJson, which checks the type, object key and type
 * parameter before it builds one, and goes out as JSON, as storage text or as a hash. Small
 * helpers carry the absent case of the two optional keys: null in JSON, "null" in text, and a
 * match only with another absent key. Equality and hash have to change together, since std::hash
 * on the key calls hash().
 */
#include "meta/keys/record_key.h"

#include "meta/keys/object_key.h"
#include "meta/keys/object_key_json_converter.h"

#include "wire/forms/message_equality.h"

#include <stdexcept>

namespace meta {

namespace {

// Keys match when their object types, ids, string values and time-stamp seconds are equal.
bool keysMatch(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b)
{
    // A protobuf getter returns the default for an unset field, so a key without a time stamp
    // matches one whose time stamp has 0 seconds.
    return a.objecttype() == b.objecttype() && a.int32value() == b.int32value() && a.stringvalue() == b.stringvalue()
        && a.timestampvalue().seconds() == b.timestampvalue().seconds();
}

bool optionalKeysMatch(const std::optional<miravolt_api::ObjectKey> &a, const std::optional<miravolt_api::ObjectKey> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both are present or both absent here, so an absent a means two absent keys, which match; the
    // test also keeps empty optionals from being dereferenced.
    return !a || keysMatch(*a, *b);
}

std::optional<miravolt_api::ObjectKey> optionalKeyFromJson(const nlohmann::ordered_json &json, const char *name)
{
    // A missing member and a null one both give an absent key, so the null that optionalKeyToJson
    // writes reads back as absent.
    const auto member = json.find(name);
    if (member == json.end() || member->is_null())
        return std::nullopt;
    return *ObjectKeyJsonConverter::fromJson(*member);
}

nlohmann::ordered_json optionalKeyToJson(const std::optional<miravolt_api::ObjectKey> &key)
{
    return key ? ObjectKeyJsonConverter::toJson(*key) : nlohmann::ordered_json(nullptr);
}

std::string optionalKeyString(const std::optional<miravolt_api::ObjectKey> &key)
{
    return key ? objectKeyString(*key) : "null";
}

void combine(std::size_t &seed, std::size_t value)
{
    // The shifts mix the earlier seed into the new one, so the order of the calls counts. The
    // constant makes even a zero value change a zero seed: 0 and 0 give the constant itself.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

// The text is part of storageKey, so changing it changes the key under which records are kept.
std::string recordTypeText(RecordType type)
{
    return type == RecordType::Object ? "RecordType.Object" : "RecordType.Command";
}

RecordKey::RecordKey(RecordType type, ObjectKey objectKey, std::optional<ObjectKey> objectKey2,
    std::optional<ObjectKey> parentObjectKey, std::string typeParameter)
    : m_type(type)
    , m_objectKey(std::move(objectKey))
    , m_objectKey2(std::move(objectKey2))
    , m_parentObjectKey(std::move(parentObjectKey))
    , m_typeParameter(std::move(typeParameter))
{
}

RecordKey RecordKey::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("record key: not a JSON object: " + json.dump());
    const auto type = json.find("type");
    RecordType recordType;
    // The end() test stands first because *type may be read only when the member was found. The
    // comparison is case-sensitive: "object" is refused.
    if (type != json.end() && *type == "Object")
        recordType = RecordType::Object;
    else if (type != json.end() && *type == "Command")
        recordType = RecordType::Command;
    else
        throw std::invalid_argument("record key: \"type\" is not Object or Command: "
            + (type == json.end() ? std::string("missing") : type->dump()));
    const auto objectKey = json.find("objectKey");
    if (objectKey == json.end() || !objectKey->is_object())
        throw std::invalid_argument("record key: \"objectKey\" is missing or not an object");
    // A missing or null typeParameter leaves the empty text, which toJson writes back as "" and
    // not as null.
    std::string typeParameter;
    if (const auto parameter = json.find("typeParameter"); parameter != json.end() && !parameter->is_null()) {
        if (!parameter->is_string())
            throw std::invalid_argument("record key: \"typeParameter\" is not a text: " + parameter->dump());
        typeParameter = parameter->get<std::string>();
    }
    return RecordKey(recordType, *ObjectKeyJsonConverter::fromJson(*objectKey), optionalKeyFromJson(json, "objectKey2"),
        optionalKeyFromJson(json, "parentObjectKey"), std::move(typeParameter));
}

nlohmann::ordered_json RecordKey::toJson() const
{
    // An ordered_json keeps its members in the order they are added, so the assignments below fix
    // the order of the output.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["type"] = m_type == RecordType::Object ? "Object" : "Command";
    json["objectKey"] = ObjectKeyJsonConverter::toJson(m_objectKey);
    json["objectKey2"] = optionalKeyToJson(m_objectKey2);
    json["parentObjectKey"] = optionalKeyToJson(m_parentObjectKey);
    json["typeParameter"] = m_typeParameter;
    return json;
}

std::string RecordKey::storageKey() const
{
    // A command on Asset(1234) with type parameter "7" and no other keys gives
    // "(RecordType.Command,Asset(1234),null,null,7)".
    return "(" + recordTypeText(m_type) + "," + objectKeyString(m_objectKey) + "," + optionalKeyString(m_objectKey2)
        + "," + optionalKeyString(m_parentObjectKey) + "," + m_typeParameter + ")";
}

std::string RecordKey::toString() const
{
    return "RecordKey(" + storageKey() + ")";
}

bool operator==(const RecordKey &a, const RecordKey &b)
{
    return a.m_type == b.m_type && a.m_typeParameter == b.m_typeParameter
        && wire::messagesEqual(a.m_objectKey, b.m_objectKey) && optionalKeysMatch(a.m_objectKey2, b.m_objectKey2)
        && optionalKeysMatch(a.m_parentObjectKey, b.m_parentObjectKey);
}

std::size_t RecordKey::hash() const
{
    // Keys that differ only in objectKey2 or parentObjectKey share a hash and are told apart by
    // operator==. Whatever is hashed here has to be compared there, else equal keys could hash
    // differently.
    std::size_t seed = std::hash<int>()(static_cast<int>(m_type));
    combine(seed, wire::messageHash(m_objectKey));
    combine(seed, std::hash<std::string>()(m_typeParameter));
    return seed;
}

bool isNewItem(const RecordKey &key)
{
    // objectKey has to be valid even when objectKey2 decides the answer. With an invalid one
    // isExistingItem is false as well, so false here does not mean that the item exists.
    if (!isObjectKeyValid(key.objectKey()))
        return false;
    return isNewItem(key.objectKey2() ? *key.objectKey2() : key.objectKey());
}

bool isExistingItem(const RecordKey &key)
{
    if (!isObjectKeyValid(key.objectKey()))
        return false;
    return isExistingItem(key.objectKey2() ? *key.objectKey2() : key.objectKey());
}

} // namespace meta
