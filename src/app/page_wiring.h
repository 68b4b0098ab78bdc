#pragma once

namespace app {

// Installs the pages of the libraries above the shell into its route factories, and the
// shell's routes into the lists.
void installPages();

} // namespace app
