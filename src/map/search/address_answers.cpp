/*
 * Turns the JSON bodies of three address-service answers into search results or a point. Each
 * reader parses the whole body first and then walks it with the small member helpers, which share
 * one rule: a key that is absent or null counts as missing, while a text or array of the wrong
 * type throws.
 */
#include "map/search/address_answers.h"

#include "wire/json_limits.h"

#include <nlohmann/json.hpp>

namespace map {

namespace {

using Json = nlohmann::ordered_json;

Json parse(std::string_view body, const char *what)
{
    try {
        return wire::parseJson(body);
    } catch (const wire::JsonLimitError &e) {
        // A limit error keeps its reason, but the parser's own text is dropped below, as it can
        // quote the input.
        throw AddressAnswerError(std::string(what) + " breaks a limit: " + e.what());
    } catch (const Json::exception &) {
        throw AddressAnswerError(std::string(what) + " is not JSON");
    }
}

// Gives null for a non-object too, so lookups can be chained without a type test. The pointer
// leads into `object` and is valid only while that lives.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// A missing text reads as empty: {"id": null} gives "", while {"id": 7} throws.
std::string textMember(const Json &object, const char *key, const char *what)
{
    const Json *value = member(object, key);
    if (!value)
        return {};
    if (!value->is_string())
        throw AddressAnswerError(std::string(what) + ": \"" + key + "\" is not a text");
    return value->get<std::string>();
}

const Json &arrayMember(const Json &root, const char *key, const char *what)
{
    // Static, so that a reference can be returned when the key is missing.
    static const Json empty = Json::array();
    // Checked here because member would report a non-object root as a missing key, and the answer
    // would pass as an empty list.
    if (!root.is_object())
        throw AddressAnswerError(std::string(what) + " is not an object");
    const Json *value = member(root, key);
    if (!value)
        return empty;
    if (!value->is_array())
        throw AddressAnswerError(std::string(what) + ": \"" + key + "\" is not an array");
    return *value;
}

} // namespace

std::vector<LocationSearchResult> readPlaceSuggestions(std::string_view body)
{
    constexpr const char *what = "The place suggestions";
    const Json root = parse(body, what);
    std::vector<LocationSearchResult> results;
    for (const Json &suggestion : arrayMember(root, "suggestions", what)) {
        const Json *prediction = member(suggestion, "placePrediction");
        // One suggestion without a prediction fails the whole answer, whereas a missing id or text
        // only leaves that field empty.
        if (!prediction)
            throw AddressAnswerError(std::string(what) + ": a suggestion has no \"placePrediction\"");
        LocationSearchResult result;
        result.placeId = textMember(*prediction, "placeId", what);
        if (const Json *text = member(*prediction, "text"))
            result.text = textMember(*text, "text", what);
        results.push_back(std::move(result));
    }
    return results;
}

meta::LatLng readPlaceLocation(std::string_view body)
{
    // Caught before parsing, which would otherwise report an empty body as not being JSON.
    if (body.empty())
        throw AddressAnswerError("Location missing in response");
    const Json root = parse(body, "The place details");
    const Json *location = member(root, "location");
    if (!location)
        throw AddressAnswerError("Location missing in response");
    // A "location" that is not an object gives two nulls here and ends in the same error as
    // coordinates sent as strings.
    const Json *latitude = member(*location, "latitude");
    const Json *longitude = member(*location, "longitude");
    if (!latitude || !longitude || !latitude->is_number() || !longitude->is_number())
        throw AddressAnswerError("Invalid lat/lng values");
    return meta::LatLng{latitude->get<double>(), longitude->get<double>()};
}

std::vector<LocationSearchResult> readAddressResults(std::string_view body)
{
    constexpr const char *what = "The address search answer";
    const Json root = parse(body, what);
    std::vector<LocationSearchResult> results;
    for (const Json &element : arrayMember(root, "results", what)) {
        if (!element.is_object())
            throw AddressAnswerError(std::string(what) + ": a result is not an object");
        const Json *address = member(element, "address");
        const Json *position = member(element, "position");
        // Incomplete results are skipped, not fatal: of three results where the second has no
        // "freeformAddress", the first and third are returned. A result that has its text but no
        // numeric position still throws below.
        if (!address || !position)
            continue;
        const std::string text = textMember(*address, "freeformAddress", what);
        if (text.empty())
            continue;
        const Json *lat = member(*position, "lat");
        const Json *lon = member(*position, "lon");
        if (!lat || !lon || !lat->is_number() || !lon->is_number())
            throw AddressAnswerError(std::string(what) + ": a position has no numbers");
        results.push_back({textMember(element, "id", what), text, meta::LatLng{lat->get<double>(), lon->get<double>()}});
    }
    return results;
}

} // namespace map
