#pragma once

// Time-based identifiers for new link templates: a version-1 UUID (RFC 4122) in its
// 36-character lower-case text form, made by libuuid from the clock and this machine's node.

#include <QString>

namespace admin {

// A new version-1 UUID, e.g. "1b4e28ba-2fa1-11d2-883f-0016d3cca427".
QString newVersionOneUuid();

// Whether `text` is the 36-character text form of a UUID of version `version` with the
// RFC 4122 variant (the first hex digit of the fourth group is 8, 9, a or b).
bool isUuidTextOfVersion(const QString &text, int version);

} // namespace admin
