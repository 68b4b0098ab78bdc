#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace api {

// Ordered text pairs: query parameters and form bodies. A value may be absent (the key is then
// written alone, without "=").
using QueryParameters = std::vector<std::pair<QString, std::optional<QString>>>;

// UTF-8 percent-encoding of everything but letters, digits and - _ . ! ~ * ' ( ); a blank
// becomes %20.
QString encodeUriComponent(const QString &text);

// "key=value&key2" in the order given.
QString mapToQueryParameterString(const QueryParameters &parameters);

// The address of `path` under `base` (a path that is itself a URL with a scheme stands for
// itself), with the address's own query parameters followed by `query` (later ones win).
// Fragment and user information are dropped.
QUrl buildUri(const QString &path, const QUrl &base, const QueryParameters &query);

// `into` with the entries of `from` added; an entry of `from` replaces one of the same key in
// place.
QueryParameters mergeQueryParameters(QueryParameters into, const QueryParameters &from);

} // namespace api
