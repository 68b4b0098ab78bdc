// The favourites commands: the favourite's key of each kind of caller, when each command is
// offered and enabled over the favourites held, what their prepare step does, and a refusal
// of the favourites store, which the recording send keeps and reports.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/favourite_commands.h"
#include "commands/favourites_access.h"

#include "support/run_task.h"

#include "miravolt_software/api_v4/profile.pb.h"

#include <QObject>

#include <gtest/gtest.h>

namespace favourite_command_tests {

using namespace command_testing;
using commands::RecordCommandPtr;
using miravolt_api::ObjectType;

// Protobuf messages have no operator==, so the tests compare keys as text. A failing expectation
// then prints a readable key, and the event strings below can embed it.
std::string keyText(const miravolt_api::ObjectKey &key)
{
    return meta::objectKeyString(key);
}

// The key with "*" in place of an id, the one expected for a favourite that stands for a whole
// type, such as the contractor caller's.
miravolt_api::ObjectKey any(ObjectType type)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_stringvalue("*");
    return key;
}

miravolt_api::ObjectKey id(ObjectType type, int value)
{
    return meta::objectKeyFor(type, {.id = value});
}

// The record key has id 0 whatever the filter is, so the callers for filter 7 and filter 8 differ
// in `caller.filter` alone.
record::CallerParameters viewCaller(ObjectType type, std::optional<miravolt_api::Filter> filter = std::nullopt)
{
    record::CallerParameters caller = callerOf(meta::RecordKey(meta::RecordType::Object, id(type, 0)));
    caller.filter = std::move(filter);
    return caller;
}

miravolt_api::Filter filter(int filterId, miravolt_api::FilterType type = miravolt_api::QueryBuilderFilter)
{
    miravolt_api::Filter out;
    out.set_filterid(filterId);
    out.set_filtertype(type);
    return out;
}

// The `mutable_` calls create the nested link and key as they go. Nothing else is set, so the
// object key is all a command has to match a favourite by.
miravolt_api::UserHistoryItem favourite(const miravolt_api::ObjectKey &key)
{
    miravolt_api::UserHistoryItem item;
    *item.mutable_link()->mutable_objectkey() = key;
    return item;
}

// The favourites store: the list it holds and what it is asked, in order.
class RecordingFavourites final : public commands::FavouritesAccess {
public:
    // Answers a copy of `held` as it stands at the call, so a test changes what the commands see
    // by assigning `held` between two questions.
    std::vector<miravolt_api::UserHistoryItem> favourites() const override { return held; }
    QCoro::Task<void> load() override
    {
        events.push_back("load");
        co_return;
    }
    QCoro::Task<meta::Result<>> addFavourite(miravolt_api::UserHistoryItem item) override
    {
        // Logged before the refusal is looked at, so a refused call still leaves its event.
        events.push_back("add " + keyText(item.link().objectkey()));
        if (refusal)
            co_return meta::Result<>(refusal);
        // The list grows only when the store accepts. `removeFavourite` leaves `held` as it is, so
        // after a removal the events are what to check, not the list.
        held.push_back(item);
        co_return meta::Result<>::empty();
    }
    QCoro::Task<meta::Result<>> removeFavourite(miravolt_api::UserHistoryItem item) override
    {
        events.push_back("remove " + keyText(item.link().objectkey()));
        if (refusal)
            co_return meta::Result<>(refusal);
        co_return meta::Result<>::empty();
    }

    std::vector<miravolt_api::UserHistoryItem> held;
    std::vector<std::string> events;
    // Null accepts both adding and removing; once set, each of the two answers with it.
    meta::FailurePtr refusal;
};

class FavouriteCommandsTest : public ::testing::Test {
protected:
    // The hooks write into the same `events` list as the store does. That is what lets one vector
    // comparison check the order between closing, popping, sending and loading.
    FavouriteCommandsTest()
        : m_dependencies({
              .closeNavigation = [this](QObject *) { favourites->events.push_back("closeNavigation"); },
              .popRoute = [this](QObject *context) -> QObject * {
                  // Hands back the context it was given, so the command goes on with an object
                  // that lives as long as the fixture.
                  favourites->events.push_back("pop");
                  return context;
              },
              .favourites = favourites,
              .showFilterBuilder = [this](QObject *, commands::FilterBuilderRequest request) {
                  favourites->events.push_back("filter builder " + std::to_string(request.filterId) + " type " +
                                               std::to_string(request.filterType) + " \"" + request.viewContextName + "\"");
              },
          })
    {
    }

    // Must be declared before `m_dependencies`, whose initializer already copies this pointer.
    // Members are built in declaration order and destroyed in reverse, so the dependencies go
    // first while everything their hooks reach is still alive.
    std::shared_ptr<RecordingFavourites> favourites = std::make_shared<RecordingFavourites>();
    FakeCommandStore store;
    RecordedErrors errors;
    QObject context;

private:
    commands::ScopedCommandDependencies m_dependencies;
};

TEST_F(FavouriteCommandsTest, EachCallerHasItsFavouritesKey)
{
    struct Case {
        record::CallerParameters caller;
        miravolt_api::ObjectKey add;
        miravolt_api::ObjectKey remove;
    };
    // A filter caller without a filter and one whose filter has id 0 are expected to behave alike:
    // adding uses the "*" key, removing uses id 0. With filter 7 both directions use id 7. A group
    // is mapped to the key of user 1.
    std::vector<Case> cases{
        {viewCaller(miravolt_api::ObjectType_Group), id(miravolt_api::ObjectType_User, 1), id(miravolt_api::ObjectType_User, 1)},
        {viewCaller(miravolt_api::ObjectType_Filter), any(miravolt_api::ObjectType_Filter), id(miravolt_api::ObjectType_Filter, 0)},
        {viewCaller(miravolt_api::ObjectType_Filter, filter(0)), any(miravolt_api::ObjectType_Filter), id(miravolt_api::ObjectType_Filter, 0)},
        {viewCaller(miravolt_api::ObjectType_Filter, filter(7)), id(miravolt_api::ObjectType_Filter, 7), id(miravolt_api::ObjectType_Filter, 7)},
    };
    for (const ObjectType type :
         {miravolt_api::ObjectType_Contractor, miravolt_api::ObjectType_Location, miravolt_api::ObjectType_OrganisationUnit,
          miravolt_api::ObjectType_Function, miravolt_api::ObjectType_ExpiryDateCalculator,
          miravolt_api::ObjectType_ReplacementCostModification, miravolt_api::ObjectType_BatchValuation,
          miravolt_api::ObjectType_BatchIndexation, miravolt_api::ObjectType_BatchDepreciation,
          miravolt_api::ObjectType_BatchRollBack, miravolt_api::ObjectType_PostTransactions, miravolt_api::ObjectType_Hierarchy})
        cases.push_back({viewCaller(type), any(type), any(type)});
    // The callers' own keys carry id 0, so the expected id 1 cannot have been copied from the
    // record key.
    for (const ObjectType type : {miravolt_api::ObjectType_ActionCategory, miravolt_api::ObjectType_Code, miravolt_api::ObjectType_User})
        cases.push_back({viewCaller(type), id(type, 1), id(type, 1)});
    for (const Case &c : cases) {
        const std::string type = miravolt_api::ObjectType_Name(c.caller.recordKey.objectKey().objecttype());
        // The second argument picks the direction: true asks for the key to add, false for the key
        // to remove.
        EXPECT_EQ(keyText(commands::favouriteKey(c.caller, true)), keyText(c.add)) << "add " << type;
        EXPECT_EQ(keyText(commands::favouriteKey(c.caller, false)), keyText(c.remove)) << "remove " << type;
    }
}

TEST_F(FavouriteCommandsTest, TheCommandsFollowTheFavouritesHeld)
{
    const RecordCommandPtr add = commands::newAddFavouriteCommand();
    const RecordCommandPtr remove = commands::removeFromFavouriteCommand();
    // Availability and enablement are asked separately and written side by side. "add+ -" means
    // add is offered and enabled while remove is neither; a command enabled without being offered
    // would show up as "-+".
    const auto offered = [&](const record::CallerParameters &caller) {
        return std::string(add->commandAvailable(caller) ? "add" : "-") + (add->commandEnabled(caller) ? "+" : "") + " " +
               (remove->commandAvailable(caller) ? "remove" : "-") + (remove->commandEnabled(caller) ? "+" : "");
    };
    const auto user = viewCaller(miravolt_api::ObjectType_User);
    const auto group = viewCaller(miravolt_api::ObjectType_Group);
    const auto filter7 = viewCaller(miravolt_api::ObjectType_Filter, filter(7));
    const auto filter8 = viewCaller(miravolt_api::ObjectType_Filter, filter(8));

    // With nothing held, the user caller is not offered remove at all, while the filter caller is
    // offered it disabled.
    EXPECT_EQ(offered(user), "add+ -");
    EXPECT_EQ(offered(filter7), "add+ remove");
    // Users and groups share one favourite.
    favourites->held = {favourite(id(miravolt_api::ObjectType_User, 1))};
    // Add stays offered once the favourite is held, but disabled.
    EXPECT_EQ(offered(user), "add remove+");
    EXPECT_EQ(offered(group), "add remove+");
    // A query-builder filter is matched by its id; a favourite of another type with the same
    // number is not that filter.
    favourites->held = {favourite(id(miravolt_api::ObjectType_Filter, 7)), favourite(id(miravolt_api::ObjectType_Code, 8))};
    EXPECT_EQ(offered(filter7), "add remove+");
    EXPECT_EQ(offered(filter8), "add+ remove");
    // A filter caller without a filter, or whose filter is no query-builder filter, is offered
    // neither.
    EXPECT_EQ(offered(viewCaller(miravolt_api::ObjectType_Filter)), "- -");
    // Filter 7 is still among the favourites held here, so a matching number does not help a
    // filter of another type.
    EXPECT_EQ(offered(viewCaller(miravolt_api::ObjectType_Filter, filter(7, miravolt_api::FilterType_UserView))), "- -");
    EXPECT_TRUE(add->commandSupportsMultipleSelection(filter7));
    EXPECT_FALSE(add->commandSupportsMultipleSelection(user));
}

TEST_F(FavouriteCommandsTest, AddingAFilterReopensItsFilterBuilder)
{
    testing_support::runTask(commands::newAddFavouriteCommand()->run(&context, viewCaller(miravolt_api::ObjectType_Filter, filter(7)), nullptr));
    // The route is popped before the store is asked, and the list is loaded again after the store
    // has accepted. Only then is navigation closed and the builder opened with the filter's id.
    EXPECT_EQ(favourites->events,
              (std::vector<std::string>{"pop", "add " + keyText(id(miravolt_api::ObjectType_Filter, 7)), "load",
                                        "closeNavigation", "filter builder 7 type 1 \"\""}));
    EXPECT_TRUE(errors.posted.empty());
    // The expected key is built from a caller without a filter, which works because the filter is
    // no part of the record key.
    EXPECT_EQ(store.events.back(), "clear " + commandKeyOf(viewCaller(miravolt_api::ObjectType_Filter).recordKey, "add_favorite").toString())
        << "a favourite added leaves no command record in the stash";

    // Removing a contractor's favourite reloads first (createCommand), sends, reloads again;
    // no filter is reopened.
    favourites->events.clear();
    favourites->held = {favourite(any(miravolt_api::ObjectType_Contractor))};
    testing_support::runTask(commands::removeFromFavouriteCommand()->run(&context, viewCaller(miravolt_api::ObjectType_Contractor), nullptr));
    // Unlike the add run above, this one has a load before the pop.
    EXPECT_EQ(favourites->events, (std::vector<std::string>{"load", "pop", "remove " + keyText(any(miravolt_api::ObjectType_Contractor)), "load"}));
}

TEST_F(FavouriteCommandsTest, ARefusedFavouriteIsKeptAndReportedAsAFailure)
{
    favourites->refusal = serverFailure("favourite not found");
    const auto contractor = viewCaller(miravolt_api::ObjectType_Contractor);
    // The favourite held has the same "*" key that removing a contractor asks for.
    favourites->held = {favourite(any(miravolt_api::ObjectType_Contractor))};
    testing_support::runTask(commands::removeFromFavouriteCommand()->run(&context, contractor, nullptr));
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].message(), "favourite not found");
    // A successful run ends with a "clear" event for its command record; a refused one ends with
    // this state instead.
    EXPECT_EQ(store.events.back(), "state BusinessRuleViolationOrServerFailure") << "the failure stays with the record";
}

} // namespace favourite_command_tests
