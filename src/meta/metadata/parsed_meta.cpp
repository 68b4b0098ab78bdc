#include "meta/metadata/parsed_meta.h"

#include <limits>
#include <stdexcept>

namespace meta {

namespace {

// yamlToJson gives signed integers only (a larger one is a double), so every unsigned one
// the CBOR reader makes fits.
void signIntegers(nlohmann::ordered_json &value)
{
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw std::invalid_argument("an integer beyond 64 signed bits");
        value = static_cast<std::int64_t>(number);
        return;
    }
    if (value.is_structured())
        for (nlohmann::ordered_json &element : value)
            signIntegers(element);
}

} // namespace

QString parsedMetaAssetPath(const QString &path)
{
    return QStringLiteral("parsed/") + path + QStringLiteral(".cbor");
}

std::vector<std::uint8_t> encodeParsedMeta(const nlohmann::ordered_json &document)
{
    return nlohmann::ordered_json::to_cbor(document);
}

nlohmann::ordered_json decodeParsedMeta(const QByteArray &bytes)
{
    const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    nlohmann::ordered_json document = nlohmann::ordered_json::from_cbor(begin, begin + bytes.size());
    if (!document.is_object())
        throw std::invalid_argument("the parsed document is no map");
    signIntegers(document);
    return document;
}

} // namespace meta
