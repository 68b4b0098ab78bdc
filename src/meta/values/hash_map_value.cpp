/*
 * Stores, compares and prints a map from text to optional time stamps, and builds the value around
 * it. The traits supply the payload rules, while updated makes a new value that keeps the
 * attributes.
 */
#include "meta/values/hash_map_value.h"

#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

std::optional<HashMapPayloadTraits::Stored> HashMapPayloadTraits::extract(const LooseValue &input)
{
    // The outer optional reports a match of type; the inner one is the payload, so a matched empty
    // map is still present.
    if (const auto *map = std::get_if<HashMapPayload>(&input))
        return Stored(*map);
    return std::nullopt;
}

bool HashMapPayloadTraits::equal(const Stored &a, const Stored &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    // With equal sizes, finding each key of one map in the other proves that the key sets are the
    // same.
    if (a->size() != b->size())
        return false;
    for (const auto &[key, stamp] : *a) {
        const auto other = b->find(key);
        if (other == b->end() || !wireMessagesEqual(stamp.get(), other->second.get()))
            return false;
    }
    return true;
}

std::string HashMapPayloadTraits::text(const Stored &payload)
{
    if (!payload)
        return "null";
    std::string text = "{";
    bool first = true;
    for (const auto &[key, stamp] : *payload) {
        if (!first)
            text += ", ";
        first = false;
        text += key + ": " + (stamp ? wireMessageText(*stamp) : std::string("null"));
    }
    return text + "}";
}

HashMapValue::HashMapValue(std::optional<HashMapPayload> value, std::optional<ValueAttributes> attributes)
    : ValueOf(std::move(value), miravolt_api::ValueType_HashMap, ValueClass::value, attributes)
{
}

std::shared_ptr<const HashMapValue> HashMapValue::updated(std::optional<HashMapPayload> value) const
{
    return std::make_shared<const HashMapValue>(std::move(value), attributes());
}

} // namespace meta
