#pragma once

// The interactive map behind the routes that show a map ("/mapview" and a list shown as a
// map), until the map pages take their places.

namespace app {

void installInteractiveMaps();

} // namespace app
