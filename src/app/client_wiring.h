#pragma once

namespace app {

class MainWindow;

// Installs what the running client needs before its start-up runs: the preference stores
// (encrypted under the installed deployment configuration's key), the record store's readers,
// the libraries' dependencies, the pages and routes, and the hooks that reach `window`.
// The deployment configuration is installed first; shell::Main then starts the client.
void installClient(MainWindow &window);

// Installs the client into `window` (installClient) and starts it (shell::Main with
// startUpSteps). What the first screen does not need waits until the window has painted once:
// the network information backend, whose libraries take several milliseconds to load, and the
// registration of the URL scheme.
void startClient(MainWindow &window);

} // namespace app
