#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace meta {

// One attribute entry of an object document. Booleans are false when absent.
struct ObjectAttributeData {
    const std::string path;
    const std::optional<std::string> dataType;
    const std::optional<std::string> parameter;
    const std::optional<std::string> parameterType;
    const bool required = false;
    const std::optional<std::string> caption;
    const std::optional<std::int64_t> decimalPlaces;
    const std::optional<std::int64_t> length;
    const std::optional<std::string> inputType;
    const bool primaryKey = false;
    const std::optional<std::string> foreignTable;
    const bool readOnly = false;
    const bool isNullable = false;
    const bool isHierarchyField = false;
    const std::optional<std::string> foreignColumn;

    // Reads one entry; a missing "path" or a value of the wrong type raises MetaError.
    static ObjectAttributeData fromMap(const nlohmann::ordered_json &entry);
};

// An object document: its attributes in document order, and the texts of the entries that
// failed to read.
struct ObjectMetaData {
    const std::vector<ObjectAttributeData> attributes;
    const std::vector<std::string> errors;

    // Raises MetaError when "attributes" is absent or no list. An entry without a readable
    // "path" is skipped silently; another failing entry is printed, listed in `errors` and
    // skipped.
    static ObjectMetaData fromMap(const nlohmann::ordered_json &document);
};

} // namespace meta
