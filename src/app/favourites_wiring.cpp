#include "app/favourites_wiring.h"

#include "commands/command_dependencies.h"
#include "commands/favourites_access.h"
#include "pages/favourite_item.h"

#include "api/profile_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/profile.pb.h"

#include <google/protobuf/empty.pb.h>

namespace app {

namespace {

// The server's favourites through the profile service; a change the server accepted is made
// in the favourites model too, which the stars and the dashboard show.
class ProfileFavourites final : public commands::FavouritesAccess {
public:
    std::vector<miravolt_api::UserHistoryItem> favourites() const override { return pages::favouritesModel().favourites(); }

    // The model in force holds the list itself.
    QCoro::Task<void> load() override { co_return; }

    QCoro::Task<meta::Result<>> addFavourite(miravolt_api::UserHistoryItem item) override
    {
        miravolt_api::AddFavouriteCommand command;
        *command.mutable_objectkey() = item.link().objectkey();
        QCoro::Task<meta::Result<google::protobuf::Empty>> call =
            api::currentApiClient().call([command](const api::Api &api) { return api.profile().addFavourite(command); });
        const meta::Result<google::protobuf::Empty> outcome = co_await std::move(call);
        if (outcome.isFailure())
            co_return meta::Result<>(outcome.error());
        pages::FavouritesModel &model = pages::favouritesModel();
        if (!pages::favouriteOf(model.favourites(), item.link().objectkey()))
            model.addFavourite(pages::newFavourite(model.favourites(), item.link().objectkey(), std::string()));
        co_return meta::Result<>::empty();
    }

    QCoro::Task<meta::Result<>> removeFavourite(miravolt_api::UserHistoryItem item) override
    {
        miravolt_api::RemoveFavouriteCommand command;
        *command.mutable_objectkey() = item.link().objectkey();
        QCoro::Task<meta::Result<google::protobuf::Empty>> call =
            api::currentApiClient().call([command](const api::Api &api) { return api.profile().removeFavourite(command); });
        const meta::Result<google::protobuf::Empty> outcome = co_await std::move(call);
        if (outcome.isFailure())
            co_return meta::Result<>(outcome.error());
        pages::FavouritesModel &model = pages::favouritesModel();
        if (const auto held = pages::favouriteOf(model.favourites(), item.link().objectkey()))
            model.removeFavourite(*held);
        co_return meta::Result<>::empty();
    }
};

} // namespace

void installFavouritesAccess()
{
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.favourites = std::make_shared<ProfileFavourites>();
    commands::CommandDependencies::install(std::move(dependencies));
}

} // namespace app
