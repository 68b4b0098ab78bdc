/*
 * Reads typed fields out of parsed JSON and throws FieldError for whatever does not fit. parse()
 * turns the text into a value, and the readers look keys up through find(). The require functions
 * go through present(), which refuses a missing key and null alike, while the optional ones turn
 * both into nullopt. No value is converted to another type.
 */
#include "api/http/json_fields.h"
#include "wire/json_text.h"

#include "wire/json_limits.h"

namespace api::json {

namespace {

// The pointer leads into `object` and lasts only as long as that does. nlohmann's find() gives
// end() for a value that is not an object, so this reads as a missing key.
const Json *find(const Json &object, const char *key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void fail(const char *key, const char *expected)
{
    throw FieldError(std::string("\"") + key + "\": expected " + expected);
}

const Json &present(const Json &object, const char *key, const char *expected)
{
    const Json *value = find(object, key);
    if (!value || value->is_null())
        fail(key, expected);
    return *value;
}

} // namespace

Json parse(const std::string &text)
{
    // Checked on the raw text, so one beyond the limits never reaches the parser.
    if (const std::optional<std::string> error = wire::jsonLimitError(text))
        throw FieldError("the response has " + *error);
    try {
        return wire::parseJsonText(text);
    } catch (const Json::parse_error &) {
        throw FieldError("the response is not JSON");
    }
}

const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw FieldError(std::string(what) + ": expected an object");
    return value;
}

std::string requireText(const Json &object, const char *key)
{
    const Json &value = present(object, key, "text");
    if (!value.is_string())
        fail(key, "text");
    return value.get<std::string>();
}

std::optional<std::string> optionalText(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        fail(key, "text or null");
    return value->get<std::string>();
}

bool requireBool(const Json &object, const char *key)
{
    const Json &value = present(object, key, "a boolean");
    if (!value.is_boolean())
        fail(key, "a boolean");
    return value.get<bool>();
}

std::optional<bool> optionalBool(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_boolean())
        fail(key, "a boolean or null");
    return value->get<bool>();
}

long long requireInt(const Json &object, const char *key)
{
    const Json &value = present(object, key, "an integer");
    // Goes by how the number was parsed: 3 passes, while 3.0 is a floating-point value and fails.
    if (!value.is_number_integer())
        fail(key, "an integer");
    return value.get<long long>();
}

const Json &arrayOf(const Json &object, const char *key, bool optional)
{
    // Static because a reference to it is returned; a local array would be gone by then.
    static const Json empty = Json::array();
    const Json *value = find(object, key);
    if (!value || value->is_null()) {
        if (optional)
            return empty;
        fail(key, "an array");
    }
    if (!value->is_array())
        fail(key, optional ? "an array or null" : "an array");
    return *value;
}

} // namespace api::json
