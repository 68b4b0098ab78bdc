#pragma once

#include "shell/start_up.h"

namespace app {

// The start-up steps of the program: the defaults of src/shell, with the steps of the
// libraries above it filled in as they land.
shell::StartUpSteps startUpSteps();

} // namespace app
