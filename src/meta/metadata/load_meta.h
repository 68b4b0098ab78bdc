#pragma once

#include "meta/metadata/asset_bundle.h"

#include <QString>

#include <QCoroTask>

#include <nlohmann/json.hpp>

namespace meta {

// Reads the asset at `path` from the bundle, parses it as YAML and converts it into JSON
// (yamlToJson). Any failure (missing asset, invalid YAML, a top level that is no map, more than
// 64 MiB, a document beyond yamlToJson's limits)
// prints "unable to read metadata '<path>' from bundle <bundle>:", the error and the stack
// trace, and gives an empty map. Never fails.
QCoro::Task<nlohmann::ordered_json> loadMeta(AssetBundle bundle, QString path);

} // namespace meta
