#pragma once

// The fleet forecast's "Options" opens FleetForecastOptionsDialog through this launcher: a
// dialog on the nearest navigator, 60 % of the window wide, over the stored settings.

namespace actions {

// Installs the launcher as the commands' fleet forecast options dialog (start-up).
void installFleetForecastOptionsLauncher();

} // namespace actions
