#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meta {

// Typed reads of one map of a metadata document. A key that is absent or null reads as
// none; a value of another type raises MetaError naming the key and both types.
class MapReader {
public:
    // Raises MetaError when `value` is no map.
    MapReader(const nlohmann::ordered_json &value, std::string_view what);

    std::optional<std::string> text(std::string_view key) const;
    std::string requiredText(std::string_view key) const;
    bool flag(std::string_view key) const; // false when absent
    std::optional<std::int64_t> integer(std::string_view key) const;
    // The list under `key`, or nullptr when absent; raises when it is no list.
    const nlohmann::ordered_json *list(std::string_view key) const;

    const nlohmann::ordered_json &map() const { return m_map; }

private:
    const nlohmann::ordered_json *find(std::string_view key) const;
    [[noreturn]] void wrongType(std::string_view key, std::string_view expected, const nlohmann::ordered_json &found) const;

    const nlohmann::ordered_json &m_map;
};

} // namespace meta
