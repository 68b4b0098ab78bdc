// New User: the accounts list editor shows a new, unsaved user for editing. Nothing is sent
// and no command record is kept; the accounts explorer's action bar runs it by id.
#include "commands/creation_commands.h"
#include "commands/creation_support.h"

namespace commands {

RecordCommandPtr newUserCommand()
{
    return creation::accountCreationCommand("new_user", "New User", {.imageAsset = "images/icons/person_resource.png"}, miravolt_api::ObjectType_User);
}

} // namespace commands
