/*
 * Gives typed access to the keys of one JSON map and throws MetaError on a mismatch. The
 * constructor ensures that the value is a map. The typed readers look keys up through find, which
 * treats null as absent, and report a wrong type through wrongType.
 */
#include "meta/metadata/map_reader.h"

#include "meta/metadata/meta_error.h"

#include <limits>

namespace meta {

namespace {

std::string kindOf(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
        return "text";
    case nlohmann::ordered_json::value_t::boolean:
        return "boolean";
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
        return "integer";
    case nlohmann::ordered_json::value_t::number_float:
        return "number";
    case nlohmann::ordered_json::value_t::array:
        return "list";
    case nlohmann::ordered_json::value_t::object:
        return "map";
    // Covers null and also the library's binary and discarded values.
    default:
        return "null";
    }
}

} // namespace

MapReader::MapReader(const nlohmann::ordered_json &value, std::string_view what)
    : m_map(value)
{
    if (!value.is_object())
        throw MetaError(std::string(what) + " must be a map, not " + kindOf(value));
}

const nlohmann::ordered_json *MapReader::find(std::string_view key) const
{
    const auto it = m_map.find(key);
    if (it == m_map.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Must not return, since the callers go on to convert the value. Reading "name": 5 as text gives:
// "name" must be text, not integer 5. The replace handler keeps dump from throwing its own error
// on invalid UTF-8.
void MapReader::wrongType(std::string_view key, std::string_view expected, const nlohmann::ordered_json &found) const
{
    throw MetaError("\"" + std::string(key) + "\" must be " + std::string(expected) + ", not " + kindOf(found) + " "
                    + found.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::optional<std::string> MapReader::text(std::string_view key) const
{
    const nlohmann::ordered_json *value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "text", *value);
    return value->get<std::string>();
}

std::string MapReader::requiredText(std::string_view key) const
{
    // A key set to null is reported as missing too, while empty text is accepted.
    std::optional<std::string> value = text(key);
    if (!value)
        throw MetaError("\"" + std::string(key) + "\" is missing");
    return std::move(*value);
}

bool MapReader::flag(std::string_view key) const
{
    const nlohmann::ordered_json *value = find(key);
    if (!value)
        return false;
    // Nothing is converted: the text "true" or the number 1 throws.
    if (!value->is_boolean())
        wrongType(key, "a boolean", *value);
    return value->get<bool>();
}

std::optional<std::int64_t> MapReader::integer(std::string_view key) const
{
    const nlohmann::ordered_json *value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        wrongType(key, "an integer", *value);
    // The library may store an integer as unsigned, so values above the signed maximum are stopped
    // before the conversion: 9223372036854775807 passes, 9223372036854775808 throws.
    if (value->is_number_unsigned()
        && value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw MetaError("\"" + std::string(key) + "\" must be an integer of 64 bits, not " + value->dump());
    return value->get<std::int64_t>();
}

const nlohmann::ordered_json *MapReader::list(std::string_view key) const
{
    const nlohmann::ordered_json *value = find(key);
    // An absent key gives null, but an empty list gives a pointer to an empty array.
    if (value && !value->is_array())
        wrongType(key, "a list", *value);
    return value;
}

} // namespace meta
