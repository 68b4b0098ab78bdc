/*
 * Walks a JSON tree and, at each object pairing a type name with a payload, rebuilds the protobuf
 * message, clears the report fields in it and writes the JSON back. The descriptors decide
 * beforehand whether a type can lead to a report, so other payloads are not parsed. The same test
 * steers the descent inside a message, and its answers are kept per type for the life of the
 * process.
 */
#include "store/stash_secrets.h"

#include "meta/json/message_json.h"

#include "miravolt_software/api_v4/report.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace store {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Whether a report's data can be reached from `type` through message fields: a search of the
// type graph in which every type is entered once.
bool reaches(const Descriptor *type, std::set<const Descriptor *> &seen)
{
    if (type == miravolt_api::ReportDataResult::descriptor())
        return true;
    // Message types may refer to themselves or each other, so a type met again ends the branch.
    // That false means only that nothing new is found here, not that the type cannot reach a
    // report.
    if (!seen.insert(type).second)
        return false;
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor *field = type->field(i);
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && reaches(field->message_type(), seen))
            return true;
    }
    return false;
}

// Whether a message of `type` can hold a report's data, itself or in a field at any depth.
bool canHoldReport(const Descriptor *type)
{
    static std::map<const Descriptor *, bool> known;
    if (const auto found = known.find(type); found != known.end())
        return found->second;
    // Each question starts with an empty set and only the answer for its starting type is kept,
    // since a false given inside the search may come from a repeat.
    std::set<const Descriptor *> seen;
    return known[type] = reaches(type, seen);
}

// Clears the secrets of every report in `message`; whether anything was cleared.
bool clearSecrets(Message &message)
{
    if (auto *report = dynamic_cast<miravolt_api::ReportDataResult *>(&message)) {
        // Read before the clearing below, after which the fields would all be unset.
        const bool held = report->has_pbiembededtoken() || report->has_powerbiaccesstoken() ||
                          report->has_downloadreporturl();
        report->clear_pbiembededtoken();
        report->clear_powerbiaccesstoken();
        report->clear_downloadreporturl();
        return held;
    }
    const Descriptor *type = message.GetDescriptor();
    if (!canHoldReport(type))
        return false;
    const google::protobuf::Reflection *reflection = message.GetReflection();
    bool cleared = false;
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor *field = type->field(i);
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || !canHoldReport(field->message_type()))
            continue;
        if (field->is_repeated()) {
            // The call stands left of || so that it runs for every element; the other way round,
            // the first cleared report would stop the clearing of the rest.
            for (int j = 0; j < reflection->FieldSize(message, field); ++j)
                cleared = clearSecrets(*reflection->MutableRepeatedMessage(&message, field, j)) || cleared;
        } else if (reflection->HasField(message, field)) {
            // Reached only for a field that is set, because MutableMessage would create an absent
            // one and so add it to the message.
            cleared = clearSecrets(*reflection->MutableMessage(&message, field)) || cleared;
        }
    }
    return cleared;
}

void clearValue(nlohmann::ordered_json &value)
{
    const auto runtimeType = value.find("runtimeType");
    const auto payload = value.find("value");
    if (runtimeType == value.end() || !runtimeType->is_string() || payload == value.end() || !payload->is_object())
        return;
    const Descriptor *type = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
        "miravolt_api." + runtimeType->get<std::string>());
    if (!type || !canHoldReport(type))
        return;
    const Message *prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
    if (!prototype)
        return;
    std::unique_ptr<Message> message(prototype->New());
    try {
        meta::mergeMessageFromJson(*payload, *message);
    } catch (const std::invalid_argument &) {
        return;
    }
    // The payload is replaced only when something was cleared; otherwise its original JSON stays
    // untouched.
    if (clearSecrets(*message))
        *payload = meta::messageToJson(*message);
}

} // namespace

void dropReportSecrets(nlohmann::ordered_json &json)
{
    if (json.is_object()) {
        clearValue(json);
        // In {"runtimeType": "X", "value": {...}} the walk passes over "value", which clearValue
        // handles as one message. A "value" without a "runtimeType" beside it is walked like other
        // members.
        for (auto &[name, member] : json.items())
            if (name != "value" || !json.contains("runtimeType"))
                dropReportSecrets(member);
    } else if (json.is_array()) {
        for (auto &member : json)
            dropReportSecrets(member);
    }
}

} // namespace store
