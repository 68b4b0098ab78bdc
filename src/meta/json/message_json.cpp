/*
 * Moves protobuf messages in and out of numbered JSON through the wire library, turning a failed
 * read into a std::invalid_argument that starts with the message's type name.
 */
#include "meta/json/message_json.h"
#include "wire/json_text.h"

#include "wire/forms/numbered_json.h"

#include <stdexcept>
#include <string>

namespace meta {

nlohmann::ordered_json messageToJson(const google::protobuf::Message &message)
{
    // The library writes text, which is parsed again to give callers a JSON tree.
    return wire::parseJsonText(wire::toNumberedJson(message));
}

void mergeMessageFromJson(const nlohmann::ordered_json &json, google::protobuf::Message &message)
{
    // Tested first so that the error can quote the JSON.
    if (!json.is_object())
        throw std::invalid_argument(message.GetDescriptor()->name() + ": not a JSON object: " + json.dump());
    if (const wire::ReadOutcome outcome = wire::mergeFromNumberedJsonValue(json, message); !outcome)
        throw std::invalid_argument(message.GetDescriptor()->name() + ": " + outcome.error());
}

void mergeMessageFromJsonText(std::string_view text, google::protobuf::Message &message)
{
    if (const wire::ReadOutcome outcome = wire::mergeFromNumberedJson(text, message); !outcome)
        throw std::invalid_argument(message.GetDescriptor()->name() + ": " + outcome.error());
}

} // namespace meta
