#pragma once

// Typed reading of the REST records' JSON objects. A failure names the key and the expected
// type, never the value found (which may be a secret).

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace api::json {

using Json = nlohmann::ordered_json;

class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The JSON text parsed; throws FieldError when it is not JSON or beyond wire's JSON limits.
Json parse(const std::string &text);
// `value` itself when it is an object; throws otherwise ("what" names the record).
const Json &requireObject(const Json &value, const char *what);

std::string requireText(const Json &object, const char *key);
std::optional<std::string> optionalText(const Json &object, const char *key);
bool requireBool(const Json &object, const char *key);
std::optional<bool> optionalBool(const Json &object, const char *key);
long long requireInt(const Json &object, const char *key);
// The value under `key` as an array; absent or null reads as empty when `optional`.
const Json &arrayOf(const Json &object, const char *key, bool optional);

// JSON of an optional value: the value or null.
template <typename T>
Json orNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace api::json
