#include "app/start_up_steps.h"

namespace app {

shell::StartUpSteps startUpSteps()
{
    return shell::StartUpSteps{}.withDefaults();
}

} // namespace app
