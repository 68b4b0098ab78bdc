#pragma once

// The user's favourites as the favourite star sees them, and the star itself. The favourites
// model belongs to the dashboard's library, which installs it; until then an in-memory model
// stands in.

#include "miravolt_software/api_v4/profile.pb.h"

#include <QObject>
#include <QToolButton>

#include <optional>
#include <vector>

namespace pages {

class FavouritesModel : public QObject {
    Q_OBJECT
public:
    virtual const std::vector<miravolt_api::UserHistoryItem> &favourites() const = 0;
    virtual void addFavourite(miravolt_api::UserHistoryItem item) = 0;
    virtual void removeFavourite(miravolt_api::UserHistoryItem item) = 0;
    // Whether the key is a favourite: one favourite of the same whole key.
    bool checkIfFavoriteView(const miravolt_api::ObjectKey &key) const;

Q_SIGNALS:
    void changed();
};

// The favourites held in memory; a change is reported at once unless held.
class InMemoryFavouritesModel final : public FavouritesModel {
    Q_OBJECT
public:
    const std::vector<miravolt_api::UserHistoryItem> &favourites() const override { return m_items; }
    void addFavourite(miravolt_api::UserHistoryItem item) override;
    void removeFavourite(miravolt_api::UserHistoryItem item) override;

    // Adds and removals wait until release() (tests of a model that answers late).
    void setHold(bool hold) { m_hold = hold; }
    void release();
    int removals() const { return m_removals; }

private:
    std::vector<miravolt_api::UserHistoryItem> m_items;
    std::vector<std::pair<bool, miravolt_api::UserHistoryItem>> m_pending;
    bool m_hold = false;
    int m_removals = 0;
};

// The model in force (the in-memory one until another is installed; not owned).
FavouritesModel &favouritesModel();
void setFavouritesModel(FavouritesModel *model);

// The favourite of the key's whole key among `favourites`, if any.
std::optional<miravolt_api::UserHistoryItem> favouriteOf(const std::vector<miravolt_api::UserHistoryItem> &favourites,
                                                         const miravolt_api::ObjectKey &key);
// A new favourite: the next order after the highest (1 for the first), the key and the
// description, no last use.
miravolt_api::UserHistoryItem newFavourite(const std::vector<miravolt_api::UserHistoryItem> &favourites,
                                           const miravolt_api::ObjectKey &key, const std::string &description);

// The "Favourite" star of an object, saved filter or map view: amber when set, grey otherwise;
// hidden offline. Until it is first pressed its flag follows the model.
class FavouriteItem final : public QToolButton {
    Q_OBJECT
public:
    FavouriteItem(miravolt_api::ObjectKey key, std::string description, QWidget *parent = nullptr);
    bool favourite() const { return m_favourite; }
    void toggle();

private:
    void paintStar();

    miravolt_api::ObjectKey m_key;
    std::string m_description;
    bool m_favourite = false;
    bool m_pressed = false;
    std::vector<miravolt_api::UserHistoryItem> m_favourites;
};

} // namespace pages
