#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>

namespace YAML {
class Node;
}

namespace meta {

// Converts a YAML node tree into JSON, keeping the order of keys, with the YAML 1.2 core
// schema: quoted scalars are text; plain true/false (any of the schema's spellings) are
// booleans; plain null, ~ or nothing is null; plain integers (decimal, 0o octal, 0x hex)
// and floats (with .inf and .nan) are numbers; every other scalar is text. A scalar tagged
// !!str stays text; an integer beyond 64 bits is the nearest double, a float beyond the
// doubles an infinity. Map keys are the keys' texts; a key that is no scalar raises
// std::invalid_argument, and so do more than 64 levels of maps and lists inside one another
// (the limit of the JSON readers, wire/json_limits.h) and more than `maxNodes` nodes in
// all, each alias counting as often as it is used: aliases cannot make a document larger
// than that (an alias to its own node would never end).
nlohmann::ordered_json yamlToJson(const YAML::Node &node,
                                  std::size_t maxNodes = std::numeric_limits<std::size_t>::max());

} // namespace meta
