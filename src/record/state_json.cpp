#include "record/state_json.h"
#include "wire/json_text.h"

#include "meta/json/timestamp_json_converter.h"
#include "meta/results/failure_json.h"
#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"
#include "wire/forms/numbered_json.h"

#include <stdexcept>

namespace record::state_json {

namespace {
const Json &nullJson()
{
    static const Json null;
    return null;
}
} // namespace

const Json &required(const Json &json, const char *key)
{
    const auto found = json.find(key);
    if (found == json.end())
        throw std::invalid_argument(std::string("a record state without \"") + key + "\"");
    return *found;
}

const Json &member(const Json &json, const char *key)
{
    const auto found = json.find(key);
    return found == json.end() ? nullJson() : *found;
}

std::int64_t counterFromJson(const Json &json)
{
    const Json &i = required(json, "i");
    if (!i.is_number_integer())
        throw std::invalid_argument("a record state's \"i\" is no integer: " + i.dump());
    return i.get<std::int64_t>();
}

meta::StashItemStatus statusFromJson(const Json &json)
{
    const Json &status = required(json, "status");
    const auto read = status.is_string() ? meta::stashItemStatusFromName(status.get<std::string>()) : std::nullopt;
    if (!read)
        throw std::invalid_argument("unknown stash status " + status.dump());
    return *read;
}

Json timestampJson(const meta::TimestampPtr &timestamp)
{
    return meta::TimestampJsonConverter::toNullableJson(timestamp);
}

meta::TimestampPtr timestampFromJson(const Json &json)
{
    return meta::TimestampJsonConverter::fromNullableJson(json);
}

Json opJson(const std::optional<meta::OpState> &op)
{
    return op ? op->toJson() : Json(nullptr);
}

std::optional<meta::OpState> opFromJson(const Json &json)
{
    if (json.is_null())
        return std::nullopt;
    return meta::OpState::fromJson(json);
}

Json resultJson(const std::optional<meta::StateResult> &result)
{
    return result ? result->toJson() : Json(nullptr);
}

std::optional<meta::StateResult> resultFromJson(const Json &json)
{
    if (meta::FailurePtr failure = meta::failureFromJson(json))
        return meta::StateResult(std::move(failure));
    return std::nullopt;
}

Json messageJson(const google::protobuf::Message *message)
{
    if (!message)
        return nullptr;
    return wire::parseJsonText(wire::toNumberedJson(*message));
}

void mergeMessage(const Json &json, google::protobuf::Message &message)
{
    const wire::ReadOutcome outcome = wire::mergeFromNumberedJsonValue(json, message);
    if (!outcome)
        throw std::invalid_argument("unreadable " + message.GetTypeName() + ": " + outcome.error());
}

Json titleJson(const std::optional<std::string> &title)
{
    return title ? Json(*title) : Json(nullptr);
}

std::optional<std::string> titleFromJson(const Json &json)
{
    if (json.is_string())
        return json.get<std::string>();
    return std::nullopt;
}

meta::TimestampPtr currentTimestamp()
{
    return std::make_shared<const google::protobuf::Timestamp>(meta::dateTimeToTimestamp(meta::clock().now()));
}

std::string failureText(const std::optional<meta::StateResult> &result)
{
    if (!result || !result->error())
        return "null";
    return result->error()->toString();
}

} // namespace record::state_json
