#pragma once

// What the commands that create objects share: the tests of the caller's record they read, the
// caller kept with each run, the new object's id in a send's answer, the key of a new object's
// parent, opening the new object's page, the prepare step that sends once and opens what was
// made, and the wrappers of the wire values they set.

#include "commands/creation_dependencies.h"
#include "commands/record_command.h"

#include "api/signin/current_api_client.h"

#include "meta/records/record.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QObject;

namespace commands::creation {

// The current value of "Status" is the text "Disposed".
bool isDisposed(const meta::Record &record);
// The current value of "Permission" is 11 (Permission_Edit); false without one.
bool hasEditPermission(const meta::Record &record);
// The current value of "Deleted" is true.
bool isDeleted(const meta::Record &record);

// The id an Int32Value answer holds; none for a failure or a success without a value.
std::optional<std::int32_t> createdId(const SendResult &result);

// The page of the new object {type, id}, titled `title` (empty: the page finds its title), as
// an Object record key without type parameter; completes as the route does.
QCoro::Task<void> showCreated(QObject *context, miravolt_api::ObjectType type, std::string title, std::int32_t id);

// Opens the object made by a successful send, given the form that holds the answer and its id.
using OpenCreated = std::function<QCoro::Task<void>(QObject *context, FormState form, std::int32_t id)>;

// The prepare step of a creation that has nothing to ask: sends the form unless it already
// holds a result (a form restored from the stash); a success clears the command record and
// then opens the new object; a failure (already posted by the recording send) ends it.
PrepareCommand sendOnceThenOpen(OpenCreated open);

// A command of the accounts explorer (New User, New Group): hidden, for callers of a user or
// group key; it sends nothing and keeps no command record, but after the current frame makes a
// new key of `newKeyType` holding the time of the run the list editor's current record.
RecordCommandPtr accountCreationCommand(std::string id, std::string caption, record::RecordCommandIcon icon,
                                        miravolt_api::ObjectType newKeyType);

// The caller record's current value of `name` as a number (an integer, or an enumeration's
// number); none when unset or of another kind. An asset's value is read from the asset message
// it was loaded from when its record has no such field.
std::optional<std::int64_t> numberField(const meta::Record &record, const std::string &name);
// The field equals 11 (edit).
bool hasEditPermission(const meta::Record &record, const std::string &name);

// The caller a run was started from, kept under the run's command record key until the
// program ends, so that a run reopened later builds its object from its own caller, never
// from the caller of another run. Null when the key's run was not started in this program.
void keepCaller(const meta::RecordKey &commandKey, const meta::Record &record);
std::optional<meta::Record> keptCaller(const meta::RecordKey &commandKey);

// A new key of type None holding the value of the form key's object key (its timestamp for
// a key of an object made offline, else its id), typed `type`.
miravolt_api::ObjectKey parentKeyOfType(const FormState &form, miravolt_api::ObjectType type);

google::protobuf::Int32Value int32(std::int32_t value);

// The server takes object keys in its creation messages (API 4.3.0 and newer).
bool keysFromApi430();

// The caller's raw source (the message JSON of its entity) merged into `entity`. Throws
// std::invalid_argument with the parser's message when the text does not read, an empty
// text included.
void mergeRawSource(const std::string &rawSource, google::protobuf::Message &entity);

// The createAtOnce of a creation: the caller kept with the run, and the caller's key in the
// message's key field from API 4.3.0 (`withKey`), else its id in the id field (`withId`).
template <typename Command>
auto callerKeyOrId(
    std::function<void(Command &, const miravolt_api::ObjectKey &)> withKey, std::function<void(Command &, std::int32_t)> withId,
    std::function<void(Command &)> also = {})
{
    return [withKey, withId, also](const meta::RecordKey &key, const CallerParameters &parameters) -> Command {
        keepCaller(key, parameters.record);
        Command command;
        if (also)
            also(command);
        if (keysFromApi430())
            withKey(command, key.objectKey());
        else
            withId(command, key.objectKey().int32value());
        return command;
    };
}

inline const CreationDependencies &deps()
{
    return CreationDependencies::current();
}

// A parent's map style: its own when it has a type, else its parent's.
template <typename Parent>
miravolt_api::Style mapStyleOf(const Parent &parent)
{
    return parent.mapstyle().styletype().empty() ? parent.parentmapstyle() : parent.mapstyle();
}

// A parent's place: its own coordinates when set, else its parent's.
template <typename Parent>
miravolt_api::GeographyDataValue coordinatesOf(const Parent &parent)
{
    return parent.record().has_locationcoordinates() ? parent.record().locationcoordinates()
                                                     : parent.record().parentlocationcoordinates();
}

// One creation call answering the new object's id.
template <typename Command, typename Call>
QCoro::Task<meta::Result<google::protobuf::Int32Value>> createCall(Command command, Call call)
{
    co_return co_await api::currentApiClient().call([&command, &call](const api::Api &api) { return call(api, command); });
}

} // namespace commands::creation
