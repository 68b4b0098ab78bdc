#include "app/favourites_wiring.h"

#include "commands/command_dependencies.h"
#include "commands/favourites_access.h"
#include "pages/favourite_item.h"

#include "admin/favourites_model.h"
#include "form/record_scaffold.h"

#include "miravolt_software/api_v4/profile.pb.h"

namespace app {

namespace {

// The favourites commands change the server's favourites through the favourites model, which
// the stars, the recent items and the dashboard show.
class ProfileFavourites final : public commands::FavouritesAccess {
public:
    explicit ProfileFavourites(admin::FavouritesModel &model) : m_model(model) {}

    std::vector<miravolt_api::UserHistoryItem> favourites() const override { return m_model.favourites(); }

    QCoro::Task<void> load() override { return m_model.load(); }

    QCoro::Task<meta::Result<>> addFavourite(miravolt_api::UserHistoryItem item) override
    {
        return m_model.add(std::move(item));
    }

    // A command knows the key only: the model's own item of that key is removed.
    QCoro::Task<meta::Result<>> removeFavourite(miravolt_api::UserHistoryItem item) override
    {
        if (const auto held = pages::favouriteOf(m_model.favourites(), item.link().objectkey()))
            return m_model.remove(*held);
        return m_model.remove(std::move(item));
    }

private:
    admin::FavouritesModel &m_model;
};

} // namespace

void installFavouritesAccess()
{
    // The server's favourites for the whole run, in place of the in-memory stand-in; the record
    // frame offers its star only for keys that may be favourites.
    static auto *model = new admin::FavouritesModel();
    pages::setFavouritesModel(model);
    form::RecordScaffoldHooks scaffold = form::recordScaffoldHooks();
    scaffold.canBeFavourite = [](const miravolt_api::ObjectKey &key) { return admin::canBeFavourite(key); };
    form::setRecordScaffoldHooks(std::move(scaffold));
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.favourites = std::make_shared<ProfileFavourites>(*model);
    commands::CommandDependencies::install(std::move(dependencies));
}

} // namespace app
