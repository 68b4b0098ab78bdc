/*
 * Builds request addresses from a path, a base address and query pairs. buildUri settles the
 * address, merges the caller's pairs over its own query and writes the result through
 * mapToQueryParameterString, so one encoding applies to all pairs.
 */
#include "api/http/build_uri.h"

#include <QUrlQuery>

namespace api {

QString encodeUriComponent(const QString &text)
{
    // toPercentEncoding leaves letters, digits and - . _ ~ alone; the rest of the unreserved
    // marks are excluded from encoding here.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

QString mapToQueryParameterString(const QueryParameters &parameters)
{
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(parameters.size()));
    for (const auto &[key, value] : parameters) {
        QString part = encodeUriComponent(key);
        // A value that is present but empty still gives "key=".
        if (value)
            part += QLatin1Char('=') + encodeUriComponent(*value);
        parts.append(part);
    }
    return parts.join(QLatin1Char('&'));
}

QueryParameters mergeQueryParameters(QueryParameters into, const QueryParameters &from)
{
    for (const auto &entry : from) {
        // Keys are compared with regard to case.
        auto same = std::find_if(into.begin(), into.end(), [&](const auto &e) { return e.first == entry.first; });
        if (same != into.end())
            same->second = entry.second;
        else
            into.push_back(entry);
    }
    return into;
}

QUrl buildUri(const QString &path, const QUrl &base, const QueryParameters &query)
{
    QUrl url(path, QUrl::StrictMode);
    // The path is appended, not resolved by URL rules: "/auth" under a base path of "/api" gives
    // "/api/auth", where resolving would give "/auth".
    if (!url.isValid() || url.scheme().isEmpty()) {
        QString relative = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
        QUrl root = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
        QString rootText = root.toString();
        if (rootText.endsWith(QLatin1Char('/')))
            rootText.chop(1);
        url = QUrl(rootText + QLatin1Char('/') + relative);
        // The base address's own query parameters come first.
        url.setQuery(base.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    }

    QueryParameters merged;
    // Decoded here because the pairs are encoded again below; otherwise "%20" would end up as
    // "%2520".
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        merged.emplace_back(key, value);
    merged = mergeQueryParameters(std::move(merged), query);

    QUrl rebuilt;
    rebuilt.setScheme(url.scheme());
    rebuilt.setHost(url.host());
    // An address without a port gives -1, which leaves the new one without a port as well.
    rebuilt.setPort(url.port());
    rebuilt.setPath(url.path());
    if (!merged.empty())
        rebuilt.setQuery(mapToQueryParameterString(merged), QUrl::StrictMode);
    return rebuilt;
}

} // namespace api
