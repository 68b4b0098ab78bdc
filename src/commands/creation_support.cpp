/*
 * Carries a creation from the caller's record to the page of the new object. Small readers turn
 * loosely typed record fields into plain answers, treating a value of an unexpected kind as absent
 * or false. The prepare step sends the form, takes the new id from the answer, clears the
 * command's stored record and hands over to the opener. Callers are held in a map shared by the
 * whole program, so a run must be stored under its command key before it can be looked up.
 */
#include "commands/creation_support.h"

#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/hierarchy_refresh.h"
#include "commands/record_command_spec.h"

#include "api/session/version_gates.h"

#include "meta/keys/object_key.h"
#include "meta/records/record.h"
#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"
#include "meta/values/loose_value.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <variant>

namespace commands::creation {

// The match is exact and case-sensitive; an unset status or one that is not text counts as not
// disposed.
bool isDisposed(const meta::Record &record)
{
    const meta::LooseValue status = record["Status"];
    const auto *text = std::get_if<std::string>(&status);
    return text && *text == "Disposed";
}

// The field may hold a plain integer or an enumeration value, so both kinds are compared with the
// edit permission.
bool hasEditPermission(const meta::Record &record)
{
    const meta::LooseValue value = record["Permission"];
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number == miravolt_api::Permission_Edit;
    if (const auto *enumValue = std::get_if<meta::WireEnumValue>(&value))
        return enumValue->number() == miravolt_api::Permission_Edit;
    return false;
}

bool isDeleted(const meta::Record &record)
{
    const meta::LooseValue value = record["Deleted"];
    const auto *truth = std::get_if<bool>(&value);
    return truth && *truth;
}

// Gives an id only when the send succeeded, carries a message and that message is an Int32Value.
// An id of 0 is still returned as an id, so callers test the optional and not the number.
std::optional<std::int32_t> createdId(const SendResult &result)
{
    if (result.isFailure() || !result.value() || !*result.value())
        return std::nullopt;
    // A success may answer with another message type; the cast then gives null and no page is
    // opened.
    const auto *id = dynamic_cast<const google::protobuf::Int32Value *>(result.value()->get());
    if (!id)
        return std::nullopt;
    return id->value();
}

QCoro::Task<void> showCreated(QObject *context, miravolt_api::ObjectType type, std::string title, std::int32_t id)
{
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}), std::nullopt, std::nullopt,
                              "");
    QCoro::Task<void> shown =
        CommandDependencies::current().showObject(context, ObjectRouteRequest{.title = std::move(title), .key = key});
    co_await std::move(shown);
}

// The returned step reads `open` from its own closure after waiting, so the PrepareCommand must
// stay alive until its task has finished.
PrepareCommand sendOnceThenOpen(OpenCreated open)
{
    return [open = std::move(open)](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
        // The context can be destroyed while the send is awaited. The guarded pointer then turns
        // null, and the opener gets null instead of a dangling pointer.
        const QPointer<QObject> guarded = context;
        // A form that already holds an answer is not sent again, which would create a second
        // object.
        if (!form.result()) {
            QCoro::Task<SendResult> sending = send(form);
            const SendResult result = co_await std::move(sending);
            // The opener receives this form, so the answer has to be stored in it first.
            form = form.withResult(result);
        }
        // Without an id the step ends before the clearing below, so the command record stays in
        // the store.
        const std::optional<std::int32_t> id = createdId(*form.result());
        if (!id)
            co_return;
        QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
        co_await std::move(clearing);
        QCoro::Task<void> opening = open(guarded.data(), form, *id);
        co_await std::move(opening);
    };
}

// The form and the send function are ignored, and the Empty message only satisfies the command
// specification. The work is done by the prepare step, which makes a key from the clock.
RecordCommandPtr accountCreationCommand(std::string id, std::string caption, record::RecordCommandIcon icon,
                                        miravolt_api::ObjectType newKeyType)
{
    using google::protobuf::Empty;
    // The types of the account deletion.
    const std::vector<miravolt_api::ObjectType> accounts{miravolt_api::ObjectType_Group, miravolt_api::ObjectType_User};
    return makeRecordCommand(RecordCommandSpec<Empty, Empty>{
        .caption = std::move(caption),
        .objectTypes = accounts,
        .id = std::move(id),
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> Empty { return Empty(); },
        .prepareCommand = [newKeyType](QObject *context, FormState, SendFunction) -> QCoro::Task<void> {
            // Read at each run and not when the command is built, so two runs at different times
            // get different keys.
            const google::protobuf::Timestamp created = meta::dateTimeToTimestamp(meta::clock().now());
            showResourceType(context, meta::objectKeyFor(newKeyType, {.createTime = created}));
            co_return;
        },
        .icon = std::move(icon),
        .commandAvailable =
            [accounts](const CallerParameters &caller) {
                return std::ranges::find(accounts, caller.recordKey.objectKey().objecttype()) != accounts.end();
            },
        .commandHidden = commandAlwaysMatches,
    });
}

// Tries the integer, the enumeration and the real number in turn. A real number loses its
// fraction: 11.7 is read as 11.
std::optional<std::int64_t> numberField(const meta::Record &record, const std::string &name)
{
    // An asset's permissions of what hangs under it are fields of its message no form shows.
    const bool asset = record.recordKey().objectKey().objecttype() == miravolt_api::ObjectType_Asset;
    const meta::LooseValue value = asset ? assetCallerValue(record, name) : record[name];
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    // An enumeration value without a descriptor is not trusted for its number and ends as none.
    if (const auto *member = std::get_if<meta::WireEnumValue>(&value); member && member->descriptor)
        return member->number();
    if (const auto *real = std::get_if<double>(&value))
        return static_cast<std::int64_t>(*real);
    return std::nullopt;
}

bool hasEditPermission(const meta::Record &record, const std::string &name)
{
    // An empty optional never equals a number, so a missing field means no edit permission.
    return numberField(record, name) == miravolt_api::Permission_Edit;
}

namespace {

std::map<std::string, meta::Record> &keptCallers()
{
    static std::map<std::string, meta::Record> callers;
    return callers;
}

} // namespace

// A second run with the same storage key replaces the caller kept before. Entries are not erased
// here, so the map grows with each new key.
void keepCaller(const meta::RecordKey &commandKey, const meta::Record &record)
{
    keptCallers().insert_or_assign(commandKey.storageKey(), record);
}

std::optional<meta::Record> keptCaller(const meta::RecordKey &commandKey)
{
    const auto found = keptCallers().find(commandKey.storageKey());
    if (found == keptCallers().end())
        return std::nullopt;
    // The caller gets a copy, which a later keepCaller under the same key does not change.
    return found->second;
}

// Only the value is taken from the form's key; its type is dropped. A form key with id 42 and the
// type Asset gives the key {42, Asset}.
miravolt_api::ObjectKey parentKeyOfType(const FormState &form, miravolt_api::ObjectType type)
{
    const miravolt_api::ObjectKey &caller = form.recordKey().objectKey();
    miravolt_api::ObjectKey parent;
    // A new item is identified by its timestamp and not by a server id, so the timestamp is what
    // must be copied.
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

void mergeRawSource(const std::string &rawSource, google::protobuf::Message &entity)
{
    google::protobuf::util::JsonParseOptions options;
    // Fields this client's message does not know are skipped, so they do not make the whole record
    // unreadable.
    options.ignore_unknown_fields = true;
    const auto status = google::protobuf::util::JsonStringToMessage(rawSource, &entity, options);
    if (!status.ok())
        throw std::invalid_argument("The record of " + entity.GetDescriptor()->name() +
                                    " could not be read: " + std::string(status.message()));
}

} // namespace commands::creation
