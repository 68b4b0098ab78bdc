#pragma once

namespace app {

// The Import page ("ImportPage", route "/imports") in place of its stand-in. Runs after
// installPages.
void installImportPage();

} // namespace app
