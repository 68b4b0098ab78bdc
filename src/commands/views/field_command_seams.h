#pragma once

// Puts the field commands of commands::fieldCommandRegistry() behind the three places that
// use them: the field menus of the record form (form::setFieldMenuCommands), the check an
// input asks before it starts editing (form::setPreEditCheck) and the record controller's
// reactions to a changed field (record::fieldCommandRegistry()). Each asks the registry anew,
// so they follow the server extensions. Also installs the screens the field menu commands
// show (field_menu_dialogs.h).

namespace commands {

void installFieldCommandSeams();

} // namespace commands
