#pragma once

#include <nlohmann/json.hpp>

namespace YAML {
class Node;
}

namespace meta {

// Converts a YAML node tree into JSON, keeping the order of keys, with the YAML 1.2 core
// schema: quoted scalars are text; plain true/false (any of the schema's spellings) are
// booleans; plain null, ~ or nothing is null; plain integers (decimal, 0o octal, 0x hex)
// and floats (with .inf and .nan) are numbers; every other scalar is text. A scalar tagged
// !!str stays text. Map keys are the keys' texts; a key that is no scalar raises
// std::invalid_argument.
nlohmann::ordered_json yamlToJson(const YAML::Node &node);

} // namespace meta
