#pragma once

#include <functional>
#include <string>

namespace meta {

// Whether the connected API server is older than a version. The session that knows the
// server's version installs the answer; until then there is no session and every version
// counts as newer than the server (the answer is true, even for the empty text).
using OlderThanApiVersion = std::function<bool(const std::string &version)>;

// Installs the answer (an empty function restores "no session") and returns the previous one.
OlderThanApiVersion setOlderThanApiVersion(OlderThanApiVersion answer);

bool olderThanApiVersion(const std::string &version);

} // namespace meta
