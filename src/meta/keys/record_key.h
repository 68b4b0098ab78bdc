#pragma once

#include "miravolt_software/api_v4/value.pb.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace meta {

// An object record, or the working copy of a command form.
enum class RecordType { Object, Command };

// "RecordType.Object", "RecordType.Command".
std::string recordTypeText(RecordType type);

// The identity of one open record or command form. Immutable.
class RecordKey {
public:
    using ObjectKey = miravolt_api::ObjectKey;

    // `objectKey`: the object the record is about (for a command, the object it runs on);
    // `objectKey2`: the item edited inside a library form, or a multi-selection held as a
    // string value; `parentObjectKey`: the object under which a new object is created;
    // `typeParameter`: "" for an object record, the command's id for a command form.
    RecordKey(RecordType type, ObjectKey objectKey, std::optional<ObjectKey> objectKey2 = std::nullopt,
        std::optional<ObjectKey> parentObjectKey = std::nullopt, std::string typeParameter = {});

    // Reads the JSON form that toJson writes; throws std::invalid_argument when "type" is not
    // "Object" or "Command", when "objectKey" is missing or no key, or a member has the
    // wrong JSON type.
    static RecordKey fromJson(const nlohmann::ordered_json &json);

    RecordType type() const { return m_type; }
    const ObjectKey &objectKey() const { return m_objectKey; }
    const std::optional<ObjectKey> &objectKey2() const { return m_objectKey2; }
    const std::optional<ObjectKey> &parentObjectKey() const { return m_parentObjectKey; }
    const std::string &typeParameter() const { return m_typeParameter; }

    // {"type": "Object", "objectKey": {...}, "objectKey2": {...} or null,
    //  "parentObjectKey": {...} or null, "typeParameter": "..."}.
    nlohmann::ordered_json toJson() const;

    // The text under which the local repositories, the stash and the job list keep the
    // record: "(RecordType.Object,Asset(1234),null,null,)". Case-sensitive, compared whole.
    std::string storageKey() const;
    // "RecordKey(" + the storage key + ")".
    std::string toString() const;

    // Same type and type parameter, objectKey equal in every member, and each of the second
    // and parent keys absent on both sides or present on both and matching: same object
    // type, id, string value and time-stamp seconds (the nanoseconds are not compared).
    friend bool operator==(const RecordKey &a, const RecordKey &b);

    // Combines the type, objectKey and typeParameter.
    std::size_t hash() const;

private:
    RecordType m_type;
    ObjectKey m_objectKey;
    std::optional<ObjectKey> m_objectKey2;
    std::optional<ObjectKey> m_parentObjectKey;
    std::string m_typeParameter;
};

// False when objectKey is not valid; else whether objectKey2 (when there is one, otherwise
// objectKey) is a new, or an existing, item.
bool isNewItem(const RecordKey &key);
bool isExistingItem(const RecordKey &key);

} // namespace meta

template <>
struct std::hash<meta::RecordKey> {
    std::size_t operator()(const meta::RecordKey &key) const noexcept { return key.hash(); }
};
