/*
 * Stores a record's fields as a value together with its key, and writes them as debug text. The
 * payload struct supplies the storage rules to the ValueOf base, and updates go through a check
 * that refuses a missing field map.
 */
#include "meta/values/record_value.h"

#include <stdexcept>

namespace meta {

std::optional<RecordFieldMapPayload::Stored> RecordFieldMapPayload::extract(const LooseValue &input)
{
    if (const auto *fields = std::get_if<RecordFieldMap>(&input))
        return Stored(*fields);
    // The outer optional being empty means the input is no field map, which differs from a Stored
    // that holds nothing.
    return std::nullopt;
}

std::string RecordFieldMapPayload::text(const Stored &payload)
{
    if (!payload)
        return "null";
    std::string text = "{";
    bool first = true;
    for (const auto &[name, value] : payload->entries()) {
        if (!first)
            text += ", ";
        first = false;
        // Nested records expand through their own toString. A field whose value is null stays
        // listed as "null", and a map without fields gives "{}".
        text += name + ": " + (value ? value->toString() : std::string("null"));
    }
    return text + "}";
}

RecordValue::RecordValue(RecordFieldMap fields, std::string key, std::optional<ValueAttributes> attributes)
    : ValueOf(std::move(fields), miravolt_api::ValueType_Unknown, ValueClass::record, attributes),
      m_key(std::move(key))
{
}

std::shared_ptr<const RecordValue> RecordValue::updated(std::optional<RecordFieldMap> fields) const
{
    if (!fields)
        throw std::invalid_argument("RecordValue: a record value needs a field map");
    return std::make_shared<const RecordValue>(std::move(*fields), m_key, attributes());
}

} // namespace meta
