#include "meta/metadata/load_meta.h"

#include "meta/log/console.h"
#include "meta/metadata/yaml_to_json.h"
#include "meta/results/stack_trace.h"
#include "meta/results/exception_text.h"
#include "wire/decoding.h"

#include <yaml-cpp/yaml.h>

#include <exception>
#include <stdexcept>

namespace meta {

nlohmann::ordered_json parseMeta(const QByteArray &bytes)
{
    if (bytes.size() > wire::kMaxMessageBytes)
        throw std::invalid_argument("more than " + std::to_string(wire::kMaxMessageBytes) + " bytes");
    const YAML::Node document = YAML::Load(bytes.toStdString());
    // Without aliases a document has fewer nodes than twice its bytes.
    nlohmann::ordered_json converted = yamlToJson(document, 2 * static_cast<std::size_t>(bytes.size()) + 1);
    if (!converted.is_object())
        throw std::invalid_argument("the document is no map");
    return converted;
}

void reportUnreadableMeta(const AssetBundle &bundle, const QString &path, const std::exception_ptr &error)
{
    const std::optional<StackTrace> stack = StackTrace::current();
    consolePrint("unable to read metadata '" + path.toStdString() + "' from bundle " + bundle.name + ":\n"
                 + exceptionText(error) + "\n" + (stack ? stack->text() : std::string()));
}

QCoro::Task<nlohmann::ordered_json> loadMeta(AssetBundle bundle, QString path)
{
    std::exception_ptr error;
    try {
        const QByteArray bytes = co_await bundle.read(path);
        co_return parseMeta(bytes);
    } catch (...) {
        error = std::current_exception();
    }
    reportUnreadableMeta(bundle, path, error);
    co_return nlohmann::ordered_json::object();
}

} // namespace meta
