/*
 * Maps protobuf time stamps to JSON objects keyed by field number and back. Writing leaves out
 * zero fields; reading starts from a zero time stamp and fills in what is present, so {} reads
 * back as zero seconds and nanoseconds. Other keys are ignored.
 */
#include "meta/json/timestamp_json_converter.h"

#include <stdexcept>
#include <string>

namespace meta {

namespace {

// Takes a JSON integer or a text that is a number to its last character: "12x" is refused because
// std::stoll uses 2 of its 3 characters. Errors thrown by std::stoll are swallowed so that such
// texts end in the same message below.
std::int64_t readSeconds(const nlohmann::ordered_json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        std::size_t used = 0;
        try {
            const long long seconds = std::stoll(text, &used);
            if (used == text.size())
                return seconds;
        } catch (const std::exception &) {
        }
    }
    throw std::invalid_argument("time stamp: seconds are not a 64-bit integer: " + value.dump());
}

} // namespace

nlohmann::ordered_json TimestampJsonConverter::toJson(const Timestamp &timestamp)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // Seconds are written as text, so readers that hold JSON numbers as doubles do not round large
    // ones.
    if (timestamp.seconds() != 0)
        json["1"] = std::to_string(timestamp.seconds());
    if (timestamp.nanos() != 0)
        json["2"] = timestamp.nanos();
    return json;
}

nlohmann::ordered_json TimestampJsonConverter::toNullableJson(const std::shared_ptr<const Timestamp> &timestamp)
{
    return timestamp ? toJson(*timestamp) : nlohmann::ordered_json(nullptr);
}

std::shared_ptr<const TimestampJsonConverter::Timestamp> TimestampJsonConverter::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("time stamp: not a JSON object: " + json.dump());
    auto timestamp = std::make_shared<Timestamp>();
    if (const auto seconds = json.find("1"); seconds != json.end())
        timestamp->set_seconds(readSeconds(*seconds));
    if (const auto nanos = json.find("2"); nanos != json.end()) {
        if (!nanos->is_number_integer())
            throw std::invalid_argument("time stamp: nanoseconds are not an integer: " + nanos->dump());
        timestamp->set_nanos(nanos->get<std::int32_t>());
    }
    return timestamp;
}

std::shared_ptr<const TimestampJsonConverter::Timestamp>
TimestampJsonConverter::fromNullableJson(const nlohmann::ordered_json &json)
{
    // Null is handled here because fromJson refuses anything but an object.
    if (json.is_null())
        return nullptr;
    return fromJson(json);
}

} // namespace meta
