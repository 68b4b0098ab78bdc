#pragma once

#include <functional>
#include <string_view>

namespace meta {

// Answers whether the connected server's API version is the given dotted version or newer.
// The session installs the real gate; until then every answer is false, as without a session.
using ApiVersionGate = std::function<bool(std::string_view version)>;

// Installs a gate (an empty one restores the default) and returns the previous one.
ApiVersionGate setApiVersionGate(ApiVersionGate gate);
bool apiVersionAtLeast(std::string_view version);

} // namespace meta
