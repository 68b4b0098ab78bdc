#pragma once

// The header's profile photo: a click opens the profile menu.

namespace app {

void installProfileMenu();

} // namespace app
