/*
 * Replaces only the profile photo hook in a copy of the current shell hooks and installs the copy
 * again.
 */
#include "app/profile_wiring.h"

#include "admin/profile/profile_photo.h"
#include "shell/views/shell_hooks.h"

namespace app {

void installProfileMenu()
{
    shell::ShellHooks hooks = shell::ShellHooks::current();
    hooks.profilePhoto = [](QWidget *parent) -> QWidget * { return new admin::ProfilePhoto({}, true, parent); };
    shell::ShellHooks::install(std::move(hooks));
}

} // namespace app
