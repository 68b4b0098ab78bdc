#pragma once

// Puts the layout values back as the test found them when it ends. A client window shown
// wide latches workstation mode and the wide class for the rest of the run, so a test that
// shows one would otherwise leave them on for the tests after it in the same process.

#include "widgets/observable_values.h"

namespace shell_testing {

class KeptLayoutState final : public widgets::ScopedLayoutState {
public:
    KeptLayoutState()
        : ScopedLayoutState(widgets::newBrandThemeActive().value(), widgets::workstationMode().value(),
                            widgets::deviceWidth().value())
    {
    }
};

} // namespace shell_testing
