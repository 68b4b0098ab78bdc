/*
 * Holds the user's favourites and decides which objects may be one. load() asks the profile
 * service for the list and keeps the items that canBeFavourite accepts under the current settings
 * and server version. add() sends its command and then starts a load, while remove() takes the
 * item out of the held list itself; the changed signal tells views to read the list again.
 * addFavourite and removeFavourite start these for callers that do not wait.
 */
#include "admin/favourites_model.h"

#include "api/client/miravolt_api_client.h"
#include "api/profile_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/logging_client.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "wire/forms/message_equality.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>

#include <algorithm>

namespace admin {

namespace {

using miravolt_api::ObjectType;

bool favouritesRequestOnlyMode()
{
    return meta::getSetting(meta::enableRequestMode).value_or(false);
}

// The object types whose objects may be favourites; it follows the settings and the server.
std::vector<ObjectType> favouriteObjectTypes()
{
    using namespace miravolt_api;
    std::vector<ObjectType> types{ObjectType_Request};
    if (favouritesRequestOnlyMode())
        return types;
    // Each gate adds its types when the server has at least that version: one at 4.3.8 gets the
    // 4.3.7 and 4.3.8 groups but neither the 4.3.10 ones nor that of 4.4.2. The list is only
    // searched, so the order of the calls does not matter.
    const auto addFrom = [&types](std::string_view version, std::initializer_list<ObjectType> gated) {
        if (api::equalOrNewerThanApiVersion(version))
            types.insert(types.end(), gated);
    };
    addFrom("4.3.7", {ObjectType_AssetType, ObjectType_StandardInspection, ObjectType_StandardDefect, ObjectType_Contractor,
                      ObjectType_AttributeSet, ObjectType_Code, ObjectType_Location});
    addFrom("4.3.8", {ObjectType_OrganisationUnit, ObjectType_Function});
    addFrom("4.3.10", {ObjectType_ExpiryDateCalculator, ObjectType_ReplacementCostModification});
    addFrom("4.4.2", {ObjectType_BatchValuation, ObjectType_BatchIndexation, ObjectType_BatchDepreciation,
                      ObjectType_BatchRollBack, ObjectType_PostTransactions, ObjectType_User});
    addFrom("4.3.10", {ObjectType_Hierarchy});
    if (api::canReadResources())
        types.push_back(ObjectType_Resource);
    types.insert(types.end(), {ObjectType_Asset, ObjectType_Action, ObjectType_Defect, ObjectType_AssetInspection,
                               ObjectType_Filter, ObjectType_MapView, ObjectType_ActionCategory});
    return types;
}

// The object types whose saved filters may be favourites.
std::vector<ObjectType> favouriteFilterTypes()
{
    using namespace miravolt_api;
    if (favouritesRequestOnlyMode())
        return {ObjectType_Request};
    return {ObjectType_Request, ObjectType_Asset,           ObjectType_Action,
            ObjectType_Defect,  ObjectType_AssetInspection, ObjectType_Filter};
}

bool favouriteTypeListed(const std::vector<ObjectType> &types, ObjectType type)
{
    return std::ranges::find(types, type) != types.end();
}

} // namespace

bool canBeFavourite(const miravolt_api::ObjectKey &key, const std::optional<std::string> &parameters)
{
    switch (key.objecttype()) {
    case miravolt_api::ObjectType_Filter: {
        if (!parameters)
            return false;
        ObjectType listed = meta::objectTypeFromName(*parameters);
        // A name that stands for no type makes the filter count as a plain Filter. That is
        // accepted in normal mode and refused in request-only mode, where Request is the one type
        // listed.
        if (listed == miravolt_api::ObjectType_None)
            listed = miravolt_api::ObjectType_Filter;
        return favouriteTypeListed(favouriteFilterTypes(), listed);
    }
    case miravolt_api::ObjectType_MapView:
        return !favouritesRequestOnlyMode() && meta::getSetting(meta::enablePinnedOrFavouriteMapViews).value_or(false);
    default:
        return favouriteTypeListed(favouriteObjectTypes(), key.objecttype());
    }
}

QCoro::Task<void> FavouritesModel::load()
{
    miravolt_api::GetHistoryItemsQuery query;
    query.set_favourites(true);
    const api::MiravoltApiClient client = api::currentApiClient();
    QCoro::Task<meta::Result<miravolt_api::GetHistoryItemsResult>> call =
        client.call([query](const api::Api &api) { return api.profile().getHistoryItems(query); });
    const meta::Result<miravolt_api::GetHistoryItemsResult> answer = co_await std::move(call);
    if (answer.isFailure()) {
        // A failed load leaves the held items and sends no signal, so the views keep showing the
        // last good list.
        meta::debugLog()(answer);
        co_return;
    }
    // Cleared only once an answer is in, so nothing is emptied while the request runs. A success
    // without a value leaves the list empty.
    m_items.clear();
    if (answer.value())
        for (const miravolt_api::UserHistoryItem &item : answer.value()->items())
            if (canBeFavourite(item.link().objectkey(), item.link().parameters()))
                m_items.push_back(item);
    Q_EMIT changed();
}

QCoro::Task<meta::Result<>> FavouritesModel::add(miravolt_api::UserHistoryItem item)
{
    // Only the object key is sent; the item is not put into the held list here, so it appears with
    // the next load that succeeds.
    miravolt_api::AddFavouriteCommand command;
    *command.mutable_objectkey() = item.link().objectkey();
    const api::MiravoltApiClient client = api::currentApiClient();
    // Held in a variable of its own before it is awaited: a call awaited within the full
    // expression of a declaration miscompiles here.
    QCoro::Task<meta::Result<google::protobuf::Empty>> call =
        client.call([command](const api::Api &api) { return api.profile().addFavourite(command); });
    const meta::Result<google::protobuf::Empty> sent = co_await std::move(call);
    if (sent.isFailure())
        co_return meta::Result<>(sent.error());
    QPointer<FavouritesModel> self(this);
    // Started without awaiting, so add() reports success regardless of how the load ends. The
    // pointer is a parameter, which lives on in the coroutine's frame after the lambda is gone.
    [](QPointer<FavouritesModel> model) -> QCoro::Task<void> {
        if (model)
            co_await model->load();
    }(self);
    co_return meta::Result<>::empty();
}

QCoro::Task<meta::Result<>> FavouritesModel::remove(miravolt_api::UserHistoryItem item)
{
    miravolt_api::RemoveFavouriteCommand command;
    *command.mutable_objectkey() = item.link().objectkey();
    const api::MiravoltApiClient client = api::currentApiClient();
    // Held in a variable of its own before it is awaited: a call awaited within the full
    // expression of a declaration miscompiles here.
    QCoro::Task<meta::Result<google::protobuf::Empty>> call =
        client.call([command](const api::Api &api) { return api.profile().removeFavourite(command); });
    const meta::Result<google::protobuf::Empty> sent = co_await std::move(call);
    if (!sent.isFailure()) {
        // Compared as whole messages, not by key, so callers should pass the item as the model
        // holds it; if nothing matches, the list stays as it is until the next load.
        const auto held = std::ranges::find_if(
            m_items, [&item](const miravolt_api::UserHistoryItem &candidate) { return wire::messagesEqual(candidate, item); });
        if (held != m_items.end())
            m_items.erase(held);
    }
    // Sent after a failure as well, before the error is returned.
    Q_EMIT changed();
    if (sent.isFailure())
        co_return meta::Result<>(sent.error());
    co_return meta::Result<>::empty();
}

void FavouritesModel::addFavourite(miravolt_api::UserHistoryItem item)
{
    // The result is dropped; a caller that needs the outcome awaits add() itself. Model and item
    // are parameters because captures would die with the temporary lambda.
    [](FavouritesModel *model, miravolt_api::UserHistoryItem added) -> QCoro::Task<void> {
        co_await model->add(std::move(added));
    }(this, std::move(item));
}

void FavouritesModel::removeFavourite(miravolt_api::UserHistoryItem item)
{
    [](FavouritesModel *model, miravolt_api::UserHistoryItem removed) -> QCoro::Task<void> {
        co_await model->remove(std::move(removed));
    }(this, std::move(item));
}

} // namespace admin

#include "moc_favourites_model.cpp"
