/*
 * Turns YAML bytes into a JSON map, checking the size before parsing and bounding the node count
 * during conversion.
 */
#include "meta/metadata/parse_meta.h"

#include "meta/metadata/yaml_to_json.h"
#include "wire/decoding.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>
#include <string>

namespace meta {

nlohmann::ordered_json parseMeta(const QByteArray &bytes)
{
    if (bytes.size() > wire::kMaxMessageBytes)
        throw std::invalid_argument("more than " + std::to_string(wire::kMaxMessageBytes) + " bytes");
    const YAML::Node document = YAML::Load(bytes.toStdString());
    // Without aliases a document has fewer nodes than twice its bytes.
    nlohmann::ordered_json converted = yamlToJson(document, 2 * static_cast<std::size_t>(bytes.size()) + 1);
    // An empty document also ends here: it loads as a null node and converts to null, which is no
    // map.
    if (!converted.is_object())
        throw std::invalid_argument("the document is no map");
    return converted;
}

} // namespace meta
