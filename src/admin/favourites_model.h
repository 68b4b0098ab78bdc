#pragma once

// The signed-in user's favourites as the server keeps them (the profile service's history
// items marked as favourites), and which keys may be favourites at all.

#include "pages/favourite_item.h"

#include "meta/results/result.h"

#include <QCoroTask>

#include <optional>
#include <string>

namespace admin {

// Whether a key may be a favourite; `parameters` is the favourite link's parameters text (for
// a filter the name of the object type it lists), absent where the caller has none.
bool canBeFavourite(const miravolt_api::ObjectKey &key, const std::optional<std::string> &parameters = std::nullopt);

// The favourites in the server's order. The list object stays the same for the whole run: a
// load clears and refills it and then emits changed() once.
class FavouritesModel final : public pages::FavouritesModel {
    Q_OBJECT
public:
    const std::vector<miravolt_api::UserHistoryItem> &favourites() const override { return m_items; }

    // Reloads the favourites; a failure is logged and leaves the list as it was. Of loads that
    // overlap, the answer that arrives last wins.
    QCoro::Task<void> load();
    // Adds the favourite of the item's key on the server and, on success, starts a load
    // without waiting for it. The answer is the server's.
    QCoro::Task<meta::Result<>> add(miravolt_api::UserHistoryItem item);
    // Removes the favourite of the item's key on the server and, on success, the first held
    // item equal to it in every field; changed() follows either way.
    QCoro::Task<meta::Result<>> remove(miravolt_api::UserHistoryItem item);

    // The star's toggles: add() and remove() started without waiting.
    void addFavourite(miravolt_api::UserHistoryItem item) override;
    void removeFavourite(miravolt_api::UserHistoryItem item) override;

private:
    std::vector<miravolt_api::UserHistoryItem> m_items;
};

} // namespace admin
