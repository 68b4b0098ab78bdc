// New Group: the accounts list editor shows a new, unsaved group for editing. Nothing is sent
// and no command record is kept; the accounts explorer's action bar runs it by id.
#include "commands/creation_commands.h"
#include "commands/creation_support.h"

namespace commands {

RecordCommandPtr newGroupCommand()
{
    return creation::accountCreationCommand("new_group", "New Group", {.materialName = "people"}, miravolt_api::ObjectType_Group);
}

} // namespace commands
