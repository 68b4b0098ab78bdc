/*
 * Turns object keys into link text and link text back into keys. Encoding writes only a type name
 * and an integer id. Parsing narrows step by step: a cheap prefix test, then the parsed scheme,
 * host and path, then the query items, whose names are folded to one spelling before they are
 * compared. Each failed step gives none, but an unknown type or an id that is no number still
 * gives a key.
 */
#include "meta/keys/deep_link.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"
#include "meta/text/text_helpers.h"

#include <QUrl>
#include <QUrlQuery>

#include <cctype>
#include <charconv>
#include <vector>

namespace meta {

std::string encodeDeepLinkForObjectKey(const miravolt_api::ObjectKey &key, std::string_view host)
{
    // A key holding a string or a time stamp is written with id 0, so it does not survive a round
    // trip.
    const long long id = key.has_int32value() ? key.int32value() : 0;
    return "miravolt://" + std::string(host) + "/?objectType=" + objectTypeName(key.objecttype()) +
           "&objectId=" + std::to_string(id);
}

std::string lowerCamelCaseKey(std::string_view key)
{
    std::string out;
    for (const std::string &word : caseWords(key)) {
        std::string lower;
        for (char c : word)
            lower += char(std::tolower(static_cast<unsigned char>(c)));
        if (!out.empty())
            lower[0] = char(std::toupper(static_cast<unsigned char>(lower[0])));
        out += lower;
    }
    return out;
}

std::optional<miravolt_api::ObjectKey> tryParseDeepLinkForObject(std::string_view text, std::string_view host)
{
    const std::string https = "https://" + std::string(host);
    const std::string custom = "miravolt://" + std::string(host);
    if (host.empty() || !(text.starts_with(https) || text.starts_with(custom)))
        return std::nullopt;
    const QUrl url(QString::fromUtf8(text.data(), qsizetype(text.size())), QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    // The prefix alone would take "https://" + host + ".example.net" for the deployment's host.
    const QString expectedHost = QUrl(QString::fromUtf8(https.data(), qsizetype(https.size()))).host();
    // Both hosts come out of QUrl, so they are normalised alike before the comparison.
    if ((url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("miravolt")) ||
        url.host() != expectedHost)
        return std::nullopt;
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    if (items.isEmpty())
        return std::nullopt;
    const QString path = url.path();
    if (!(path.isEmpty() || path == QLatin1String("/") || path == QLatin1String("/object")))
        return std::nullopt;

    std::string type;
    std::string id;
    // Unknown names are skipped, and when a name is repeated the last value wins.
    for (const auto &[k, v] : items) {
        const std::string key = lowerCamelCaseKey(k.toStdString());
        std::string value = v.toStdString();
        std::erase(value, '\0');
        if (key == "objectType")
            type = value;
        else if (key == "objectId")
            id = value;
    }
    // A quoted id such as "12" with its quotation marks reads as 12.
    std::erase(id, '"');
    long long parsed = 0;
    if (!id.empty()) {
        auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), parsed);
        if (ec == std::errc::result_out_of_range)
            return std::nullopt;
        // Text that is no number, or has a tail as in "12abc", falls back to id 0.
        if (ec != std::errc() || end != id.data() + id.size())
            parsed = 0;
    }
    // 3000000000 fits the 64-bit variable, but the cast below would turn it into -1294967296.
    if (parsed < INT32_MIN || parsed > INT32_MAX)
        return std::nullopt;
    miravolt_api::ObjectKey key;
    // A missing or unknown type becomes ObjectType_None, which callers must check for.
    key.set_objecttype(objectTypeFromName(type));
    key.set_int32value(std::int32_t(parsed));
    return key;
}

} // namespace meta
