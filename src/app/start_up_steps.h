#pragma once

#include "shell/start_up.h"

#include <functional>

namespace app {

// Runs work that the first screen does not need: later, or at once where it is not set.
using LaterWork = std::function<void(std::function<void()> work)>;

// The start-up steps of the program: the defaults of src/shell, with the steps of the
// libraries above it filled in as they land. The registration of the URL scheme is handed to
// `later`.
shell::StartUpSteps startUpSteps(LaterWork later = {});

} // namespace app
