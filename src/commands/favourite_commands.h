#pragma once

// "Add to Favourites" and "Remove From Favourites": the view a list editor, a financial tool
// or a query-builder filter stands for, added to or removed from the user's favourites through
// the favourites store (CommandDependencies::favourites). A favourite names the view by its
// object type, a filter by its id.

#include "commands/record_command.h"

#include <vector>

namespace miravolt_api {
class ObjectKey;
class UserHistoryItem;
} // namespace miravolt_api

namespace commands {

RecordCommandPtr newAddFavouriteCommand();
RecordCommandPtr removeFromFavouriteCommand();

// The favourite's key for a caller whose command key names `key`, as the add (or the remove)
// sends it.
miravolt_api::ObjectKey favouriteKey(const CallerParameters &caller, bool forAdd);

// The tests of the two commands over `favourites`.
bool addFavouriteAvailable(const CallerParameters &caller, const std::vector<miravolt_api::UserHistoryItem> &favourites);
bool addFavouriteEnabled(const CallerParameters &caller, const std::vector<miravolt_api::UserHistoryItem> &favourites);
bool removeFavouriteAvailable(const CallerParameters &caller,
                              const std::vector<miravolt_api::UserHistoryItem> &favourites);
bool removeFavouriteEnabled(const CallerParameters &caller, const std::vector<miravolt_api::UserHistoryItem> &favourites);

} // namespace commands
