#pragma once

// What the commands that create objects share: the tests of the caller's record they read, the
// new object's id in a send's answer, opening the new object's page and the prepare step that
// sends once and opens what was made.

#include "commands/record_command.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QObject;

namespace meta {
class Record;
}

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

} // namespace commands::creation
