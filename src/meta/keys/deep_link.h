#pragma once

// The deep link of an object: "miravolt://" + the link host + "/?objectType=" + the type name +
// "&objectId=" + the integer id. The parser also accepts the https form of the same host.

#include "miravolt_software/api_v4/value.pb.h"

#include <optional>
#include <string>
#include <string_view>

namespace meta {

std::string encodeDeepLinkForObjectKey(const miravolt_api::ObjectKey &key, std::string_view host);

// The object a deep link names; none for a text that is no link of `host` to an object. A link
// text is outside input: this never throws, and an id that does not fit 32 bits gives none
// (it would otherwise wrap round to another object).
std::optional<miravolt_api::ObjectKey> tryParseDeepLinkForObject(std::string_view text, std::string_view host);

// A query key in lower camel case: "ObjectType", "object_type" and "objectType" all give
// "objectType".
std::string lowerCamelCaseKey(std::string_view key);

} // namespace meta
