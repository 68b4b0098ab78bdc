#pragma once

// The server's favourites model, installed for the stars, the recent items and the dashboard,
// the record frame's test of which keys may be favourites, and the favourites commands over
// the same model.

namespace app {

void installFavouritesAccess();

} // namespace app
