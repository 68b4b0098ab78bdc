#pragma once

// The favourites the favourites commands change: the profile service's favourite calls, with
// the list held by the pages' favourites model in force.

namespace app {

void installFavouritesAccess();

} // namespace app
