#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

namespace meta {

// The JSON of a metadata document's YAML (yamlToJson), whose top level must be a map; throws on
// more than 64 MiB, invalid YAML, a top level that is no map and a document beyond yamlToJson's
// limits. It touches nothing shared and may run on any thread. The build's metadata_compiler
// (tools/) runs it too, so it needs nothing beyond Qt Core, yaml-cpp and nlohmann/json.
nlohmann::ordered_json parseMeta(const QByteArray &bytes);

} // namespace meta
