#pragma once

// The program carries every metadata document twice: as the YAML under assets/ and, beside it,
// as the JSON that parseMeta makes of it, written as CBOR when the program is built
// (tools/metadata_compiler), in the resources of every program that links meta. The start-up
// and MetadataRegistry::load() read the CBOR, which takes a tenth of the time of parsing the
// YAML; a document without it is parsed from its YAML as before.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace meta {

// Where the parsed form of the asset at `path` lies among the program's resources:
// "parsed/" + path + ".cbor". An empty file there means the build could not parse the YAML.
QString parsedMetaAssetPath(const QString &path);

// The CBOR of a document parseMeta gave.
std::vector<std::uint8_t> encodeParsedMeta(const nlohmann::ordered_json &document);

// The document again, with the same types parseMeta gives (CBOR keeps no difference between
// signed and unsigned integers: every integer is signed again, as yamlToJson makes them).
// Throws on bytes that are not the CBOR of a map.
nlohmann::ordered_json decodeParsedMeta(const QByteArray &bytes);

} // namespace meta
