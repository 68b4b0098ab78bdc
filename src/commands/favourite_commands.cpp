/*
 * Adds and removes the user's favourites through two record commands that share their key
 * building, matching and preparation. A caller is reduced to a favourite key when the command is
 * created. prepareFavourite then pops the page, sends the command, reloads the favourites and, for
 * a filter, reopens it. Query-builder filters are matched by filter id and other views by object
 * type alone, so a type counts as a favourite as soon as one entry of that type exists. The
 * available and enabled checks are plain functions of the caller and the list.
 */
#include "commands/favourite_commands.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/favourites_access.h"
#include "commands/filter_reopen.h"
#include "commands/record_command_spec.h"

#include "api/helpers/financial_utilities.h"

#include "miravolt_software/api_v4/profile.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>

#include <algorithm>

namespace commands {

namespace {

using google::protobuf::Empty;
using miravolt_api::AddFavouriteCommand;
using miravolt_api::ObjectType;
using miravolt_api::RemoveFavouriteCommand;
using miravolt_api::UserHistoryItem;
using Favourites = std::vector<UserHistoryItem>;

miravolt_api::ObjectKey keyOf(ObjectType type, std::int32_t id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

// Names a whole type with the text "*" and sets no number, so checks on has_int32value pass over
// such keys.
miravolt_api::ObjectKey anyOf(ObjectType type)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_stringvalue("*");
    return key;
}

// For these types, and for the financial utilities, the favourite key is the type with "*". Adding
// and removing both go through this test, so they build the same key for such a type.
bool namedByTypeAlone(ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Contractor:
    case miravolt_api::ObjectType_Location:
    case miravolt_api::ObjectType_OrganisationUnit:
    case miravolt_api::ObjectType_Function:
    case miravolt_api::ObjectType_Hierarchy:
        return true;
    default:
        return api::isTypeFinancialUtility(type);
    }
}

// 0 stands for "no filter given"; favouriteKey treats only ids above 0 as a real filter when
// adding.
std::int32_t callerFilterId(const CallerParameters &caller)
{
    return caller.filter ? caller.filter->filterid() : 0;
}

ObjectType callerType(const CallerParameters &caller)
{
    return caller.recordKey.objectKey().objecttype();
}

// A caller of type Filter whose filter was made with the query builder.
bool isFilterCaller(const CallerParameters &caller)
{
    return callerType(caller) == miravolt_api::ObjectType_Filter && caller.filter &&
           caller.filter->filtertype() == miravolt_api::QueryBuilderFilter;
}

// The caller's view type: its type, a group read as a user (users and groups share one
// favourite).
ObjectType viewType(const CallerParameters &caller)
{
    const ObjectType type = callerType(caller);
    return type == miravolt_api::ObjectType_Group ? miravolt_api::ObjectType_User : type;
}

// Ignores the id and text in the key: a Location favourite with "*" and a Code favourite with id 1
// are both found by type alone.
bool matchesByType(const Favourites &favourites, ObjectType type)
{
    return std::ranges::any_of(favourites,
                               [type](const UserHistoryItem &item) { return item.link().objectkey().objecttype() == type; });
}

// A favourite of the filter: a filter key of the filter's id (a key of another type with the
// same number names another view).
bool matchesById(const Favourites &favourites, std::int32_t filterId)
{
    return std::ranges::any_of(favourites, [filterId](const UserHistoryItem &item) {
        const miravolt_api::ObjectKey &key = item.link().objectkey();
        return key.objecttype() == miravolt_api::ObjectType_Filter && key.has_int32value() && key.int32value() == filterId;
    });
}

// Read from the current dependencies at each check, so the commands' state follows the list as
// last loaded.
Favourites currentFavourites()
{
    return CommandDependencies::current().favourites->favourites();
}

UserHistoryItem historyItemOf(const miravolt_api::ObjectKey &key)
{
    UserHistoryItem item;
    *item.mutable_link()->mutable_objectkey() = key;
    return item;
}

// Gives the outcome, which carries no value, the Empty result type that the commands' send
// functions must answer; an error is passed on unchanged.
meta::Result<Empty> answered(const meta::Result<> &outcome)
{
    if (outcome.isFailure())
        return meta::Result<Empty>(outcome.error());
    return meta::Result<Empty>::success(Empty());
}

template <typename Command>
QCoro::Task<void> prepareFavourite(QObject *context, FormState form, SendFunction send)
{
    const CommandDependencies &dependencies = CommandDependencies::current();
    // Holds its own share of the favourites object, because it is used again after the send has
    // been awaited, when the installed dependencies may have changed.
    const std::shared_ptr<FavouritesAccess> favourites = dependencies.favourites;
    const QPointer<QObject> guard(context);
    // What the later steps act on when the pop took the context with it.
    QObject *const navigator = dependencies.popRoute(context);
    bool succeeded = false;
    // A form that already holds a result, such as a restored one, is not sent a second time.
    // succeeded then stays false, so the stash is not cleared here for it.
    if (!form.result()) {
        QCoro::Task<SendResult> sending = send(form);
        const SendResult result = co_await std::move(sending);
        succeeded = result.isSuccess();
    }
    // Runs after the send and whatever its outcome, so that the list can pick up the change. The
    // returned value is deliberately dropped.
    static_cast<void>(favourites->load());
    // A favourite changed is done: its record is not kept in the stash.
    if (succeeded) {
        QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
        co_await std::move(clearing);
    }
    const miravolt_api::ObjectKey &key = commandOf<Command>(form).objectkey();
    // Only a real filter is reopened: a key of Filter 42 reopens filter 42, while a "*" key, id 0
    // or a key of another type ends here. If the page was destroyed by the pop or during a wait,
    // the navigator returned by popRoute takes its place.
    if (key.objecttype() == miravolt_api::ObjectType_Filter && key.has_int32value() && key.int32value() > 0)
        resetFilterAndReopen(guard ? guard.data() : navigator, key.int32value(), std::string(),
                             miravolt_api::QueryBuilderFilter);
}

bool isFilterTypeCaller(const CallerParameters &caller)
{
    return callerType(caller) == miravolt_api::ObjectType_Filter;
}

} // namespace

// Worked cases: a Location gives Location "*", a Code gives Code 1, a Group gives User 1, and
// filter 42 gives Filter 42. Adding and removing differ only for a filter caller without a
// positive id: adding names the type with "*", while removing keeps the number, so a caller
// without a filter gives Filter 0.
miravolt_api::ObjectKey favouriteKey(const CallerParameters &caller, bool forAdd)
{
    const ObjectType type = callerType(caller);
    if (namedByTypeAlone(type))
        return anyOf(type);
    if (type == miravolt_api::ObjectType_Filter) {
        const std::int32_t id = callerFilterId(caller);
        if (forAdd)
            return id > 0 ? keyOf(type, id) : anyOf(type);
        return keyOf(type, id);
    }
    // Users and groups share one favourite, so a group must be stored as User; viewType maps it
    // the same way when matching.
    if (type == miravolt_api::ObjectType_Group)
        return keyOf(miravolt_api::ObjectType_User, 1);
    return keyOf(type, 1);
}

// Hides the command for filters not made with the query builder. The favourites play no part: a
// view that already is one keeps the command, and addFavouriteEnabled disables it.
bool addFavouriteAvailable(const CallerParameters &caller, const Favourites &)
{
    return !isFilterTypeCaller(caller) || isFilterCaller(caller);
}

bool addFavouriteEnabled(const CallerParameters &caller, const Favourites &favourites)
{
    // Filters must be told apart by id. With filter 42 as a favourite, filter 43 can still be
    // added; matching by type would block it.
    if (isFilterCaller(caller))
        return !matchesById(favourites, callerFilterId(caller));
    return !matchesByType(favourites, viewType(caller));
}

// A query-builder filter always shows the command, enabled or not, while other filters never do.
// For the remaining types it appears only once a favourite of that type exists.
bool removeFavouriteAvailable(const CallerParameters &caller, const Favourites &favourites)
{
    if (isFilterCaller(caller))
        return true;
    if (isFilterTypeCaller(caller))
        return false;
    return matchesByType(favourites, viewType(caller));
}

// For types other than Filter this repeats the test for availability, so a command that is shown
// is also enabled. Only for query-builder filters can it be shown but disabled.
bool removeFavouriteEnabled(const CallerParameters &caller, const Favourites &favourites)
{
    if (isFilterCaller(caller))
        return matchesById(favourites, callerFilterId(caller));
    return matchesByType(favourites, viewType(caller));
}

RecordCommandPtr newAddFavouriteCommand()
{
    // Static, so the command is built on the first call and each later call returns the same
    // object. Its checks read the favourites when asked, so sharing it does not freeze their
    // state.
    static const RecordCommandPtr command = makeRecordCommand(RecordCommandSpec<AddFavouriteCommand, Empty>{
        .caption = "Add to Favourites",
        .objectTypes = {miravolt_api::ObjectType_ActionCategory, miravolt_api::ObjectType_Contractor,
                        miravolt_api::ObjectType_Code, miravolt_api::ObjectType_Location,
                        miravolt_api::ObjectType_OrganisationUnit, miravolt_api::ObjectType_Function,
                        miravolt_api::ObjectType_Hierarchy, miravolt_api::ObjectType_ExpiryDateCalculator,
                        miravolt_api::ObjectType_ReplacementCostModification, miravolt_api::ObjectType_BatchValuation,
                        miravolt_api::ObjectType_BatchIndexation, miravolt_api::ObjectType_BatchDepreciation,
                        miravolt_api::ObjectType_BatchRollBack, miravolt_api::ObjectType_PostTransactions,
                        miravolt_api::ObjectType_User, miravolt_api::ObjectType_Group, miravolt_api::ObjectType_Filter},
        .id = "add_favorite",
        .initKey = initEntityKey,
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &caller) -> AddFavouriteCommand {
            AddFavouriteCommand command;
            *command.mutable_objectkey() = favouriteKey(caller, true);
            return command;
        },
        .prepareCommand = prepareFavourite<AddFavouriteCommand>,
        .sendCommand = [](FormState, AddFavouriteCommand command) -> QCoro::Task<meta::Result<Empty>> {
            QCoro::Task<meta::Result<>> adding =
                CommandDependencies::current().favourites->addFavourite(historyItemOf(command.objectkey()));
            co_return answered(co_await std::move(adding));
        },
        .icon = {.materialName = "star"},
        .commandSupportsMultipleSelection = isFilterTypeCaller,
        .commandAvailable = [](const CallerParameters &caller) {
            return addFavouriteAvailable(caller, currentFavourites());
        },
        .commandEnabled = [](const CallerParameters &caller) { return addFavouriteEnabled(caller, currentFavourites()); },
    });
    return command;
}

RecordCommandPtr removeFromFavouriteCommand()
{
    static const RecordCommandPtr command = makeRecordCommand(RecordCommandSpec<RemoveFavouriteCommand, Empty>{
        .caption = "Remove From Favourites",
        .objectTypes = {miravolt_api::ObjectType_ActionCategory, miravolt_api::ObjectType_Contractor,
                        miravolt_api::ObjectType_Code, miravolt_api::ObjectType_Location,
                        miravolt_api::ObjectType_OrganisationUnit, miravolt_api::ObjectType_Function,
                        miravolt_api::ObjectType_ExpiryDateCalculator,
                        miravolt_api::ObjectType_ReplacementCostModification, miravolt_api::ObjectType_Hierarchy,
                        miravolt_api::ObjectType_User, miravolt_api::ObjectType_Group,
                        miravolt_api::ObjectType_BatchValuation, miravolt_api::ObjectType_BatchIndexation,
                        miravolt_api::ObjectType_BatchDepreciation, miravolt_api::ObjectType_BatchRollBack,
                        miravolt_api::ObjectType_PostTransactions, miravolt_api::ObjectType_Filter},
        .id = "remove_from_favourite",
        .initKey = initEntityKey,
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &caller) -> RemoveFavouriteCommand {
            // Asks for a fresh list as the command is created. The key below comes from the caller
            // alone, so it does not depend on what this load brings.
            static_cast<void>(CommandDependencies::current().favourites->load());
            RemoveFavouriteCommand command;
            *command.mutable_objectkey() = favouriteKey(caller, false);
            return command;
        },
        .prepareCommand = prepareFavourite<RemoveFavouriteCommand>,
        .sendCommand = [](FormState, RemoveFavouriteCommand command) -> QCoro::Task<meta::Result<Empty>> {
            // The key is wrapped in a history item because the favourites are stored and matched
            // as such items, with the key inside the link.
            QCoro::Task<meta::Result<>> removing =
                CommandDependencies::current().favourites->removeFavourite(historyItemOf(command.objectkey()));
            co_return answered(co_await std::move(removing));
        },
        .icon = {.materialName = "star_border"},
        .commandSupportsMultipleSelection = isFilterTypeCaller,
        .commandAvailable = [](const CallerParameters &caller) {
            return removeFavouriteAvailable(caller, currentFavourites());
        },
        .commandEnabled = [](const CallerParameters &caller) {
            return removeFavouriteEnabled(caller, currentFavourites());
        },
    });
    return command;
}

} // namespace commands
