#include "commands/creation_support.h"

#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"

#include <google/protobuf/util/json_util.h>

#include <map>
#include <stdexcept>
#include <variant>

namespace commands::creation {

std::optional<std::int64_t> numberField(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    if (const auto *member = std::get_if<meta::WireEnumValue>(&value); member && member->descriptor)
        return member->number();
    if (const auto *real = std::get_if<double>(&value))
        return static_cast<std::int64_t>(*real);
    return std::nullopt;
}

bool isDisposed(const meta::Record &record)
{
    const meta::LooseValue value = record["Status"];
    const auto *text = std::get_if<std::string>(&value);
    return text && *text == "Disposed";
}

bool hasEditPermission(const meta::Record &record, const std::string &name)
{
    return numberField(record, name) == miravolt_api::Permission_Edit;
}

namespace {

std::map<std::string, meta::Record> &keptCallers()
{
    static std::map<std::string, meta::Record> callers;
    return callers;
}

} // namespace

void keepCaller(const meta::RecordKey &commandKey, const meta::Record &record)
{
    keptCallers().insert_or_assign(commandKey.storageKey(), record);
}

std::optional<meta::Record> keptCaller(const meta::RecordKey &commandKey)
{
    const auto found = keptCallers().find(commandKey.storageKey());
    if (found == keptCallers().end())
        return std::nullopt;
    return found->second;
}

miravolt_api::ObjectKey parentKeyOfType(const FormState &form, miravolt_api::ObjectType type)
{
    const miravolt_api::ObjectKey &caller = form.recordKey().objectKey();
    miravolt_api::ObjectKey parent;
    if (meta::isNewItem(caller))
        *parent.mutable_timestampvalue() = caller.timestampvalue();
    else
        parent.set_int32value(caller.int32value());
    parent.set_objecttype(type);
    return parent;
}

google::protobuf::Int32Value int32(std::int32_t value)
{
    google::protobuf::Int32Value wrapped;
    wrapped.set_value(value);
    return wrapped;
}

bool keysFromApi430()
{
    return api::equalOrNewerThanApiVersion("4.3.0");
}

std::int32_t createdId(const SendResult &result)
{
    if (!result.isSuccess() || !result.value())
        return 0;
    const auto *created = dynamic_cast<const google::protobuf::Int32Value *>(result.value()->get());
    return created ? created->value() : 0;
}

void mergeRawSource(const std::string &rawSource, google::protobuf::Message &entity)
{
    google::protobuf::util::JsonParseOptions options;
    options.ignore_unknown_fields = true;
    const auto status = google::protobuf::util::JsonStringToMessage(rawSource, &entity, options);
    if (!status.ok())
        throw std::invalid_argument("The record of " + entity.GetDescriptor()->name() +
                                    " could not be read: " + std::string(status.message()));
}

} // namespace commands::creation
