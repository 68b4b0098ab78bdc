/*
 * Backs a star button with a list of favourites that is looked up by object key. A press turns the
 * button's own flag at once and sends an add or a removal to the model. The model answers with a
 * changed signal, on which the button refreshes its copy of the list. The built-in model queues
 * its changes and applies them together, at once or when released.
 */
#include "pages/favourite_item.h"

#include "record/offline_data.h"
#include "widgets/icons/icon_glyphs.h"
#include "wire/forms/message_equality.h"

#include <algorithm>

namespace pages {

namespace {

InMemoryFavouritesModel &standInModel()
{
    // Allocated once and not deleted, so the reference handed out stays valid until the process
    // ends.
    static auto *model = new InMemoryFavouritesModel();
    return *model;
}

// Only a borrowed pointer: whoever installs a model must keep it alive while it is in use, and
// null returns to the built-in one.
FavouritesModel *installedModel = nullptr;

} // namespace

bool FavouritesModel::checkIfFavoriteView(const miravolt_api::ObjectKey &key) const
{
    return favouriteOf(favourites(), key).has_value();
}

void InMemoryFavouritesModel::addFavourite(miravolt_api::UserHistoryItem item)
{
    m_pending.emplace_back(true, std::move(item));
    // While changes are held, the list stays as it was and no signal goes out until release is
    // called.
    if (!m_hold)
        release();
}

void InMemoryFavouritesModel::removeFavourite(miravolt_api::UserHistoryItem item)
{
    ++m_removals;
    m_pending.emplace_back(false, std::move(item));
    if (!m_hold)
        release();
}

void InMemoryFavouritesModel::release()
{
    // Changes are applied in the order they were made, so adding a key and then removing it leaves
    // it out, while the reverse leaves it in.
    for (auto &[add, item] : m_pending) {
        if (add) {
            m_items.push_back(item);
            continue;
        }
        // Removal matches the key alone, so a differing order or description does not matter, and
        // duplicates of the key go together.
        std::erase_if(m_items, [&](const miravolt_api::UserHistoryItem &held) {
            return wire::messagesEqual(held.link().objectkey(), item.link().objectkey());
        });
    }
    // The queue is emptied before the signal, so a slot that changes the favourites again does not
    // replay these entries.
    m_pending.clear();
    Q_EMIT changed();
}

FavouritesModel &favouritesModel()
{
    return installedModel ? *installedModel : standInModel();
}

void setFavouritesModel(FavouritesModel *model)
{
    // Install the model before making buttons: each connects to the model that is current when it
    // is constructed.
    installedModel = model;
}

std::optional<miravolt_api::UserHistoryItem> favouriteOf(const std::vector<miravolt_api::UserHistoryItem> &favourites,
                                                         const miravolt_api::ObjectKey &key)
{
    // The whole key: a string-keyed object is never taken for another of its type.
    for (const miravolt_api::UserHistoryItem &item : favourites)
        if (wire::messagesEqual(item.link().objectkey(), key))
            return item;
    return std::nullopt;
}

miravolt_api::UserHistoryItem newFavourite(const std::vector<miravolt_api::UserHistoryItem> &favourites,
                                           const miravolt_api::ObjectKey &key, const std::string &description)
{
    // Orders 2 and 5 plus an item without one give 6 for the new favourite; an empty list gives 1.
    int highest = 0;
    for (const miravolt_api::UserHistoryItem &item : favourites)
        if (item.has_order())
            highest = std::max(highest, item.order().value());
    miravolt_api::UserHistoryItem item;
    item.mutable_order()->set_value(highest + 1);
    *item.mutable_link()->mutable_objectkey() = key;
    item.mutable_link()->set_linkdescription(description);
    return item;
}

FavouriteItem::FavouriteItem(miravolt_api::ObjectKey key, std::string description, QWidget *parent)
    : QToolButton(parent), m_key(std::move(key)), m_description(std::move(description))
{
    setObjectName(QStringLiteral("favouriteItem"));
    setToolTip(QStringLiteral("Favourite"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    FavouritesModel &model = favouritesModel();
    m_favourites = model.favourites();
    m_favourite = model.checkIfFavoriteView(m_key);
    // A star made before the favourites arrived (a tab restored at sign-in) takes its flag
    // from the model's lists until its first press; from then on only its presses set it.
    connect(&model, &FavouritesModel::changed, this, [this] {
        // The copy is refreshed even after a press, because removals and new order numbers are
        // worked out from it.
        m_favourites = favouritesModel().favourites();
        if (!m_pressed && favouriteOf(m_favourites, m_key).has_value() != m_favourite) {
            m_favourite = !m_favourite;
            paintStar();
        }
    });
    connect(this, &QToolButton::clicked, this, &FavouriteItem::toggle);
    // Read once here, so a later change of offline mode does not show or hide an existing button.
    setVisible(!record::offlineModeActive());
    paintStar();
}

void FavouriteItem::toggle()
{
    // Set before the model is called: the built-in model can emit its signal inside that call, and
    // the handler must then leave the flag alone.
    m_pressed = true;
    if (m_favourite) {
        m_favourite = false;
        // The stored item is passed on, with its own order and description, and not one rebuilt
        // from the key.
        if (const std::optional<miravolt_api::UserHistoryItem> held = favouriteOf(m_favourites, m_key))
            favouritesModel().removeFavourite(*held);
    } else {
        m_favourite = true;
        favouritesModel().addFavourite(newFavourite(m_favourites, m_key, m_description));
    }
    paintStar();
}

void FavouriteItem::paintStar()
{
    const QColor color = m_favourite ? QColor(0xFF, 0xC1, 0x07) : QColor(Qt::gray);
    // Material "star"; the shared glyph table does not name it.
    const widgets::Glyph star{widgets::IconFont::Material, 0xe838};
    setIcon(QIcon(widgets::glyphPixmap(star, 24, color)));
    setIconSize(QSize(24, 24));
    // The colour is also kept as a property, since it cannot be read back from the icon directly.
    setProperty("favouriteColor", color.name());
}

} // namespace pages

#include "moc_favourite_item.cpp"
