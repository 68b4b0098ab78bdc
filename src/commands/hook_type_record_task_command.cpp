/*
 * Turns the record open in the caller into a JSON body and posts it to the hook address of an
 * extension configuration. Availability is decided by matching the configuration against the
 * record's type and classification. On execution recordTaskBody builds two value maps, the stored
 * values and the same values overlaid with pending changes, both through recordTaskJsonValue. The
 * post starts while the command's empty message is being created, so the command's own prepare
 * step has nothing left to do.
 */
#include "commands/hook_type_record_task_command.h"

#include "commands/extension_rows.h"
#include "commands/field_menu_support.h"
#include "commands/record_command_spec.h"

#include "api/helpers/hook_call.h"
#include "api/session/version_gates.h"
#include "api/signin/session_store.h"
#include "meta/log/console.h"
#include "meta/records/change.h"
#include "meta/values/api_decimal.h"
#include "meta/values/date_value_base.h"
#include "meta/values/decimal_value.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "meta/values/object_value.h"
#include "record/record_controller.h"

#include "miravolt_software/api_v4/extension.pb.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/util/message_differencer.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <stdexcept>

namespace commands {

namespace {

using miravolt_api::ExtensionConfiguration;
using nlohmann::ordered_json;

// An unset key in the configuration reads as a default message with id 0, so it counts as no
// restriction.
bool recordTaskKeyHasId(const miravolt_api::ObjectKey &key)
{
    return key.int32value() > 0;
}

// The record's `name` holds `key`, or another key while the open record's header lies below the
// configuration's code and the configuration is copied down.
bool recordTaskClassifiedBy(const CallerParameters &caller, const std::string &name, const miravolt_api::ObjectKey &key,
                  const ExtensionConfiguration &configuration)
{
    const meta::RecordFieldMap &fields = caller.record.fields();
    if (!fields.containsKey(name))
        return false;
    const std::optional<miravolt_api::ObjectKey> held = field_menu::objectKeyOf(fields[name]);
    // The whole key message is compared, not just its id, so keys that differ in object type do
    // not match.
    if (held && google::protobuf::util::MessageDifferencer::Equals(*held, key))
        return true;
    if (!configuration.copydown() || !caller.controller || !caller.controller->header())
        return false;
    // The added dot keeps the match to whole code parts. With a configuration code of "A.B", a
    // header code "A.B.C" matches, while "A.BC" and "A.B" itself do not.
    return caller.controller->header()->codevalue().starts_with(configuration.codevalue() + ".");
}

// Keeps a conversion error to its own field: one value without a plain form costs the body that
// member and not the whole request.
void putRecordTaskValue(ordered_json &out, const std::string &name, const meta::Value *value)
{
    try {
        std::optional<ordered_json> converted = recordTaskJsonValue(value);
        if (converted)
            out[name] = std::move(*converted);
    } catch (const std::exception &e) {
        meta::consolePrint("Record task field " + name + " left out: " + e.what());
    }
}

} // namespace

std::optional<ExtensionConfiguration> getExtensionConfigurationsForObjectType(const CallerParameters &caller,
                                                                              const ExtensionConfiguration &configuration)
{
    if (configuration.objecttype() != caller.recordKey.objectKey().objecttype())
        return std::nullopt;
    const bool byCategory = recordTaskKeyHasId(configuration.actioncategory());
    const bool byType = recordTaskKeyHasId(configuration.assettype());
    if (!byCategory && !byType)
        return configuration;
    // One match is enough when the configuration names both a category and a type: a record of the
    // right type passes even if its category differs.
    if ((byCategory && recordTaskClassifiedBy(caller, "CategoryID", configuration.actioncategory(), configuration)) ||
        (byType && recordTaskClassifiedBy(caller, "TypeID", configuration.assettype(), configuration)))
        return configuration;
    return std::nullopt;
}

// Three kinds of emptiness stay apart here: a missing value becomes JSON null, a key, hierarchy or
// place value without content gives none so that its member is dropped, and an empty date or
// decimal becomes 0. The special value classes are tested first; whatever is left is converted by
// its loose payload.
std::optional<ordered_json> recordTaskJsonValue(const meta::Value *value)
{
    if (!value)
        return ordered_json(nullptr);
    if (dynamic_cast<const meta::ObjectValue *>(value))
        return ordered_json("");
    if (const auto *key = dynamic_cast<const meta::KeyValue *>(value)) {
        if (!key->value())
            return std::nullopt;
        return ordered_json(key->value()->int32value());
    }
    if (const auto *node = dynamic_cast<const meta::HierarchyValue *>(value)) {
        if (!node->value())
            return std::nullopt;
        return ordered_json(node->value()->int32value());
    }
    if (const auto *place = dynamic_cast<const meta::GeographyDataValue *>(value)) {
        if (!place->value())
            return std::nullopt;
        return ordered_json{{"latitude", place->value()->latitude()}, {"longitude", place->value()->longitude()}};
    }
    if (const auto *date = dynamic_cast<const meta::DateValueBase *>(value)) {
        if (!date->value())
            return ordered_json(0);
        // Whole seconds are formatted in the machine's local time zone, so the text carries no
        // offset and its milliseconds are zero. On a machine set to UTC, 0 seconds gives
        // "1970-01-01T00:00:00.000".
        return ordered_json(
            QDateTime::fromSecsSinceEpoch(date->value()->seconds()).toString(Qt::ISODateWithMs).toStdString());
    }
    if (const auto *decimal = dynamic_cast<const meta::DecimalValue *>(value)) {
        std::optional<double> number;
        if (decimal->value())
            number = meta::ApiDecimal::toDouble(*decimal->value());
        return ordered_json(number.value_or(0.0));
    }
    // An empty payload becomes null and an enum its number. Other payload types throw, which
    // putRecordTaskValue catches.
    return std::visit(
        [](const auto &v) -> ordered_json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_same_v<T, std::int64_t> ||
                               std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, meta::WireEnumValue>)
                return v.number();
            else
                throw std::invalid_argument("the value has no plain form");
        },
        value->loosePayload());
}

ordered_json recordTaskValues(const meta::RecordFieldMap &values)
{
    // Made an object explicitly, since a default JSON value would be written as null for a record
    // without fields.
    ordered_json out = ordered_json::object();
    for (const auto &[name, value] : values.entries())
        putRecordTaskValue(out, name, value.get());
    return out;
}

// Starts from the stored values and overwrites in place, so a changed field keeps its position and
// an unchanged one equals its counterpart in "original".
ordered_json recordTaskCurrentValues(const meta::ChangeMap &changes, const meta::RecordFieldMap &values)
{
    ordered_json out = recordTaskValues(values);
    for (const auto &[name, change] : changes.entries()) {
        // Changes to fields the record does not hold are skipped, so "current" never gains a
        // member that way.
        if (!change || !values.containsKey(name))
            continue;
        if (change->type() == meta::ChangeType::cleared) {
            out[name] = "";
            continue;
        }
        const auto *update = dynamic_cast<const meta::Update *>(change.get());
        if (!update)
            continue; // a partial change of a record-valued field carries no single new value
        // Converted into a scratch object first, so that a value that was left out can be told
        // from one that was written. If a field stored as 5 is updated to a key value without a
        // key, the scratch stays empty and the field is erased; otherwise "current" would still
        // report the old 5.
        ordered_json changed = ordered_json::object();
        putRecordTaskValue(changed, name, update->value().get());
        if (changed.contains(name))
            out[name] = changed[name];
        else
            out.erase(name);
    }
    return out;
}

std::optional<std::string> recordTaskBody(const CallerParameters &caller)
{
    const auto &services = api::sessionStore().model().servicesSession();
    const std::int32_t id = caller.recordKey.objectKey().int32value();
    // Without a profile there is no user name to send, and an id of 0 or less is not sent as a
    // record.
    if (!services || !services->profile() || id <= 0)
        return std::nullopt;
    ordered_json body = ordered_json::object();
    body["username"] = services->profile()->username;
    body["id"] = id;
    body["current"] = recordTaskCurrentValues(caller.record.changes(), caller.record.fields());
    body["original"] = recordTaskValues(caller.record.fields());
    return body.dump();
}

// Both parameters are taken by value: the caller drops the task, and the coroutine frame must own
// what it uses across the await.
QCoro::Task<void> callRecordTaskHook(CallerParameters caller, ExtensionConfiguration configuration)
{
    const std::optional<std::string> body = recordTaskBody(caller);
    if (!body)
        co_return;
    QCoro::Task<QString> calling =
        api::callHookURL(QString::fromStdString(configuration.hookurl()), QByteArray::fromStdString(*body));
    co_await std::move(calling);
}

// The configuration is copied into the lambdas, so the command does not depend on the lifetime of
// `extension`. The hook name is part of the id, which keeps commands for differently named hooks
// apart.
RecordCommandPtr hookTypeRecordTaskCommand(const ExtensionConfiguration &extension)
{
    using google::protobuf::Empty;
    return makeRecordCommand(RecordCommandSpec<Empty, Empty>{
        .caption = extension.hookname(),
        .objectTypes = {miravolt_api::ObjectType_Asset, miravolt_api::ObjectType_Action,
                        miravolt_api::ObjectType_AssetInspection, miravolt_api::ObjectType_Request,
                        miravolt_api::ObjectType_Defect},
        .id = "hook_type_record_task" + hookNameInSnakeCase(extension.hookname()),
        .createAtOnce = [extension](const meta::RecordKey &, const CallerParameters &caller) -> Empty {
            // The hook is called apart from the command, which ends at once.
            static_cast<void>(callRecordTaskHook(caller, extension));
            return Empty{};
        },
        .prepareCommand = [](QObject *, FormState, SendFunction) -> QCoro::Task<void> { co_return; },
        // A stand-in for the extension glyph of the icon font the client does not carry.
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xE87B, .fontFamily = "MaterialIcons"},
                                     .size = 18}},
        .commandAvailable =
            [extension](const CallerParameters &caller) {
                // The version is tested first, so the record's fields are not looked at on a
                // server older than 4.3.5.
                return api::equalOrNewerThanApiVersion("4.3.5") &&
                       getExtensionConfigurationsForObjectType(caller, extension).has_value();
            },
    });
}

} // namespace commands
