#pragma once

#include "meta/metadata/asset_bundle.h"
#include "meta/metadata/parse_meta.h"

#include <QString>

#include <QCoroTask>

#include "miravolt_software/api_v4/enums.pb.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <string>

namespace meta {

class MiravoltFormMeta;
class MiravoltObjectMeta;

// Reads the asset at `path` from the bundle, parses it as YAML and converts it into JSON
// (yamlToJson). Any failure (missing asset, invalid YAML, a top level that is no map, more than
// 64 MiB, a document beyond yamlToJson's limits)
// prints "unable to read metadata '<path>' from bundle <bundle>:", the error and the stack
// trace, and gives an empty map. Never fails.
QCoro::Task<nlohmann::ordered_json> loadMeta(AssetBundle bundle, QString path);

// loadMeta's two halves, for a caller that reads the documents first and parses them on worker
// threads: parseMeta (meta/metadata/parse_meta.h) converts bytes already read and throws on every
// failure loadMeta reports; reportUnreadableMeta prints loadMeta's message for a document that
// failed to read or to parse.
void reportUnreadableMeta(const AssetBundle &bundle, const QString &path, const std::exception_ptr &error);

// What MiravoltObjectMeta::load and MiravoltFormMeta::load build from the document loadMeta
// gave them, failing as they do.
std::unique_ptr<MiravoltObjectMeta> objectMetaFromDocument(miravolt_api::ObjectType objectType,
                                                           const nlohmann::ordered_json &document);
std::unique_ptr<MiravoltFormMeta> formMetaFromDocument(std::string formId, const nlohmann::ordered_json &document);

} // namespace meta
