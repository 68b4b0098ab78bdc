#pragma once

namespace app {

class MainWindow;

// Installs what the running client needs before its start-up runs: the preference stores
// (encrypted under the installed deployment configuration's key), the record store's readers,
// the libraries' dependencies, the pages and routes, and the hooks that reach `window`.
// The deployment configuration is installed first; shell::Main then starts the client.
void installClient(MainWindow &window);

} // namespace app
