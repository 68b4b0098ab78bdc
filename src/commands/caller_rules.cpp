#include "commands/caller_rules.h"

#include "record/object_state.h"

#include "api/helpers/command_helpers.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/settings_store.h"
#include "meta/json/message_json.h"
#include "meta/records/proto_data.h"
#include "meta/records/proto_path.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace commands {

bool fieldIsEditPermission(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number == miravolt_api::Permission_Edit;
    if (const auto *enumValue = std::get_if<meta::WireEnumValue>(&value))
        return enumValue->number() == miravolt_api::Permission_Edit;
    return false;
}

bool hasEditPermission(const CallerParameters &caller)
{
    return api::hasObjectEditPermission(caller.record);
}

bool fieldIsNull(const meta::Record &record, const std::string &name)
{
    return std::holds_alternative<std::monostate>(record[name]);
}

std::optional<std::string> fieldText(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    return std::nullopt;
}

bool completedRequestRule(const CallerParameters &caller)
{
    const std::shared_ptr<const record::ObjectRecordState> state = caller.getState();
    const std::shared_ptr<const miravolt_api::Lock> lock = state ? state->lock() : nullptr;
    const bool completed = lock && std::ranges::find(lock->status(), std::string("Completed")) != lock->status().end();
    if (!completed)
        return true;
    if (!meta::getSetting(&meta::SystemPreference::completedRequestEditing).value_or(false))
        return false;
    const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
    return session && session->requestPermission() == miravolt_api::Permission_Edit;
}

std::optional<int> integerOf(const meta::LooseValue &value)
{
    if (const auto *wire = std::get_if<meta::WireEnumValue>(&value))
        return wire->number();
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return static_cast<int>(*number);
    return std::nullopt;
}

namespace {

// Whether the message holds the field at the dotted `path`: a field that can be absent (a
// message, a wrapper, a field of a oneof) and is not set counts as absent.
bool holds(const google::protobuf::Message &message, const std::string &path)
{
    const google::protobuf::Message *current = &message;
    std::size_t start = 0;
    while (current) {
        const std::size_t dot = path.find('.', start);
        const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const google::protobuf::FieldDescriptor *field = current->GetDescriptor()->FindFieldByName(part);
        if (!field)
            return false;
        if (field->is_repeated())
            return true;
        if (field->has_presence() && !current->GetReflection()->HasField(*current, field))
            return false;
        if (dot == std::string::npos)
            return true;
        if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
            return false;
        current = &current->GetReflection()->GetMessage(*current, field);
        start = dot + 1;
    }
    return false;
}

// The message of `prototype`'s type read from a record's source text; throws
// std::invalid_argument where the text does not read as one. Every command's availability test
// asks the record of a notice again, so the last message read of each type is kept with its text.
std::shared_ptr<const google::protobuf::Message> entityFromSource(const std::string &text,
                                                                  const google::protobuf::Message &prototype)
{
    struct Read {
        std::string text;
        std::shared_ptr<const google::protobuf::Message> entity;
    };
    thread_local std::map<const google::protobuf::Descriptor *, Read> lastRead;
    Read &last = lastRead[prototype.GetDescriptor()];
    if (last.entity && last.text == text)
        return last.entity;
    std::shared_ptr<google::protobuf::Message> entity(prototype.New());
    meta::mergeMessageFromJsonText(text, *entity);
    last = Read{text, entity};
    return entity;
}

// The record's field `name` when it has one, else the field of that name of the entity of
// `prototype`'s type read from the record's source (the entity, then its Record); none when the
// message does not hold it.
meta::LooseValue entityCallerValue(const meta::Record &record, const std::string &name,
                                   const google::protobuf::Message &prototype)
{
    meta::LooseValue value = record[name];
    if (record.fields().containsKey(name) || !record.rawSource())
        return value;
    std::shared_ptr<const google::protobuf::Message> source;
    try {
        source = entityFromSource(*record.rawSource(), prototype);
    } catch (const std::invalid_argument &) {
        return value;
    }
    const google::protobuf::Message *entity = source.get();
    for (const std::string &path : {name, "Record." + name}) {
        if (!holds(*entity, path))
            continue;
        try {
            const meta::ProtoValue found = meta::protoValueForTagName(source, path);
            if (found.found)
                return meta::toLooseValue(found.value);
        } catch (const std::exception &) {
        }
    }
    return value;
}

} // namespace

meta::LooseValue actionCallerValue(const meta::Record &record, const std::string &name)
{
    return entityCallerValue(record, name, miravolt_api::ActionEntity::default_instance());
}

meta::LooseValue assetCallerValue(const meta::Record &record, const std::string &name)
{
    return entityCallerValue(record, name, miravolt_api::AssetEntity::default_instance());
}

} // namespace commands
