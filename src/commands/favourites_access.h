#pragma once

// The user's favourites as the favourites commands use them: the list, reloaded from the
// profile service, and the two changes. The dashboard's favourites model implements it; until
// it is installed the default lists nothing and prints what it was asked.

#include "meta/results/result.h"

#include <QCoroTask>

#include <vector>

namespace miravolt_api {
class UserHistoryItem;
}

namespace commands {

class FavouritesAccess {
public:
    virtual ~FavouritesAccess() = default;

    virtual std::vector<miravolt_api::UserHistoryItem> favourites() const = 0;
    virtual QCoro::Task<void> load() = 0;
    // Added on the server, then the list reloaded; answers the server's refusal.
    virtual QCoro::Task<meta::Result<>> addFavourite(miravolt_api::UserHistoryItem item) = 0;
    // Removed on the server, then dropped from the list; answers the server's refusal.
    virtual QCoro::Task<meta::Result<>> removeFavourite(miravolt_api::UserHistoryItem item) = 0;
};

} // namespace commands
