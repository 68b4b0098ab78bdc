#pragma once

// The map pages behind the routes that show a map ("/mapview", a list shown as a map), the
// narrow home shell's map tab, the object pages' map tab, and the control panel of every map.

namespace app {

void installInteractiveMaps();

} // namespace app
