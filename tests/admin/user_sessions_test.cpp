// The current user sessions page's rules without a display: the own session, the user cell and
// the logout button, the load with its failures and its order of answers, the end of a session
// and the row selection, over services the tests answer by hand.
#include "admin/user_sessions_rules.h"

#include "api/session/miravolt_api_session.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <deque>

namespace user_sessions_test {

using testing_support::runTask;
using testing_support::startTask;
using SessionList = std::vector<api::SessionTokenInfo>;
using SessionsResult = meta::Result<SessionList>;

// Runs the page's state against services whose query answers the tests hold back. A refresh reads
// the API session, records a query and waits; the test completes that query by its index, waits
// for the task to end and only then reads the rows. This makes overlapping loads and the moments
// between two steps visible. Errors meant for the user are collected in the world instead of being
// shown. The services point back into the world, so it is declared before the state that uses
// them.
api::SessionTokenInfo sessionOf(std::string id, std::string name)
{
    api::SessionTokenInfo session{};
    session.id = std::move(id);
    session.userDisplayName = std::move(name);
    session.username = "user@test";
    return session;
}

// Builds a session from the two parts the rules look at. The application supplies the client and
// organisation ids a query is sent with; the summary supplies the caller's own session id. Either
// can be left out to test its absence.
api::MiravoltApiSession apiSessionWith(bool application, std::optional<std::string> ownSessionId)
{
    api::MiravoltApiSession::Fields fields{api::SessionInfo(QUrl("https://services.test"), QUrl("https://id.test"), "dev")};
    if (application) {
        api::RegisteredApplication app{};
        app.clientId = "client-7";
        app.organisationId = "org-3";
        fields.application = app;
    }
    if (ownSessionId) {
        auto summary = std::make_shared<miravolt_api::SessionSummary>();
        summary->set_sessionid(*ownSessionId);
        fields.summary = summary;
    }
    return api::MiravoltApiSession(fields);
}

// Services answered by hand: each query waits for the test to complete it.
struct FakeSessionsWorld {
    // Read anew at each request, so a test can change or reset it after the state was made.
    std::optional<api::MiravoltApiSession> apiSession = apiSessionWith(true, "own");
    std::vector<std::pair<QString, QString>> queries;
    // In the order of the queries: answers[1] belongs to queries[1]. An entry stays after it is
    // completed, so the indexes don't shift.
    std::deque<meta::Completion<SessionsResult>> answers;
    std::vector<QString> ended;
    // An empty result counts as success here: with it an ended session is followed by a reload.
    meta::Result<api::EmptyResponse> endAnswer = meta::Result<api::EmptyResponse>::empty();
    std::vector<meta::FailurePtr> posted;

    // The lambdas capture this world by address, so it must stay in place for as long as the state
    // uses them.
    admin::UserSessionsServices services()
    {
        admin::UserSessionsServices services;
        services.querySessions = [this](QString clientId, QString organisationId) -> QCoro::Task<SessionsResult> {
            queries.emplace_back(clientId, organisationId);
            meta::Completion<SessionsResult> answer;
            // The stored copy and the one awaited below share one completion, so completing the
            // copy resumes the query.
            answers.push_back(answer);
            co_return co_await answer;
        };
        services.endSession = [this](QString id) -> QCoro::Task<meta::Result<api::EmptyResponse>> {
            ended.push_back(id);
            // Ending answers at once, unlike a query, so only the reload after it has to be
            // completed by hand.
            co_return endAnswer;
        };
        services.apiSession = [this] { return apiSession; };
        services.postError = [this](meta::FailurePtr error) { posted.push_back(std::move(error)); };
        return services;
    }

    // An index without a query throws from at(), instead of completing something that was never
    // asked.
    void answer(std::size_t index, SessionsResult result) { answers.at(index).complete(std::move(result)); }
};

std::vector<std::string> idsOf(const admin::CurrentUserSessionsState &state)
{
    std::vector<std::string> ids;
    for (const admin::UserSessionPtr &session : state.sessions())
        ids.push_back(session->id);
    return ids;
}

TEST(UserSessionRules, TheOwnSessionIsTheSummarysAndIsMarkedAndNotEnded)
{
    const api::SessionTokenInfo own = sessionOf("s-1", "Dana Reyes");
    const api::MiravoltApiSession matching = apiSessionWith(true, "s-1");
    const api::MiravoltApiSession other = apiSessionWith(true, "s-2");
    const api::MiravoltApiSession noSummary = apiSessionWith(true, std::nullopt);
    // The match compares the session's id with the summary's: "s-1" matches "s-1" but not "s-2". A
    // session without a summary and a null session match nothing.
    EXPECT_TRUE(admin::matchingCallerSession(own, &matching));
    EXPECT_FALSE(admin::matchingCallerSession(own, &other));
    EXPECT_FALSE(admin::matchingCallerSession(own, &noSummary));
    EXPECT_FALSE(admin::matchingCallerSession(own, nullptr));

    EXPECT_EQ(admin::sessionUserTitle(own, true), "Dana Reyes (You)");
    EXPECT_EQ(admin::sessionUserTitle(own, false), "Dana Reyes");
    EXPECT_EQ(admin::logoutButtonLook(true).toolTip, "you cannot logout your own user session");
    EXPECT_FALSE(admin::logoutButtonLook(true).enabled);
    EXPECT_EQ(admin::logoutButtonLook(false).toolTip, "logout session");
    EXPECT_TRUE(admin::logoutButtonLook(false).enabled);

    // A copy, so that the original stays without a database for the empty text below.
    api::SessionTokenInfo withDatabase = own;
    withDatabase.databaseConnection = "harbourside_prod";
    EXPECT_EQ(admin::sessionDatabaseText(withDatabase), "harbourside_prod");
    EXPECT_EQ(admin::sessionDatabaseText(own), "");
}

TEST(UserSessionRules, ALoadPostsWhatFailsWithAMessageAndLeavesTheListEmpty)
{
    // An unset answer means that no query may be sent at all; an unset posted message means that
    // no error may reach the user.
    struct Case {
        const char *name;
        bool application;
        std::optional<SessionsResult> answer;
        std::optional<std::string> posted;
        std::size_t rows;
    };
    const std::vector<Case> cases{
        {"no application", false, std::nullopt, "Unable to find application", 0},
        {"failure with a message", true, SessionsResult(meta::Err(meta::ErrStatusCode::unhandled, "Leases are down")),
         "Leases are down", 0},
        {"failure without a message", true, SessionsResult(meta::Err(meta::ErrStatusCode::unhandled, "")), std::nullopt,
         0},
        {"two sessions", true, SessionsResult::success({sessionOf("b", "B"), sessionOf("a", "A")}), std::nullopt, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case keeps the queries and posted errors of one from counting in
        // the next.
        FakeSessionsWorld world;
        world.apiSession = apiSessionWith(c.application, "own");
        admin::CurrentUserSessionsState state(world.services());
        int changes = 0;
        QObject::connect(&state, &admin::CurrentUserSessionsState::changed, [&] { ++changes; });
        auto loading = startTask(state.refresh());
        if (c.answer) {
            ASSERT_EQ(world.queries.size(), 1u);
            EXPECT_EQ(world.queries[0], std::make_pair(QString("client-7"), QString("org-3")));
            world.answer(0, *c.answer);
        } else {
            EXPECT_TRUE(world.queries.empty()) << "nothing is sent without an application";
        }
        testing_support::waitFor([&] { return loading.isDone(); });
        EXPECT_EQ(state.sessions().size(), c.rows);
        EXPECT_EQ(state.refreshButtonVisible(), c.rows > 0);
        // One notification per load, whether it brought rows, failed, or stopped for want of an
        // application.
        EXPECT_EQ(changes, 1);
        if (c.posted) {
            ASSERT_EQ(world.posted.size(), 1u);
            EXPECT_EQ(world.posted[0]->message(), *c.posted);
            // The posted error carries the message of the failure but its own code: the service's
            // failure was "unhandled", and "invalid_argument" is what gets posted.
            EXPECT_EQ(world.posted[0]->errorCode(), "ErrStatusCode.invalid_argument");
        } else {
            EXPECT_TRUE(world.posted.empty());
        }
    }
    FakeSessionsWorld world;
    admin::CurrentUserSessionsState state(world.services());
    auto loading = startTask(state.refresh());
    // "b" comes before "a", so a list sorted by id or by name would show.
    world.answer(0, SessionsResult::success({sessionOf("b", "B"), sessionOf("a", "A")}));
    testing_support::waitFor([&] { return loading.isDone(); });
    EXPECT_EQ(idsOf(state), (std::vector<std::string>{"b", "a"})) << "the server's order";
}

TEST(UserSessionRules, TheLoadThatEndsLastSetsTheRows)
{
    FakeSessionsWorld world;
    admin::CurrentUserSessionsState state(world.services());
    auto first = startTask(state.refresh());
    auto second = startTask(state.refresh());
    // Both refreshes have run up to their query, so two loads are open before either is answered.
    ASSERT_EQ(world.queries.size(), 2u);
    world.answer(1, SessionsResult::success({sessionOf("late", "L")}));
    testing_support::waitFor([&] { return second.isDone(); });
    // The first load is answered last, and its two rows replace "late". Rows follow the order in
    // which loads finish, not the order in which they started.
    world.answer(0, SessionsResult::success({sessionOf("x", "X"), sessionOf("y", "Y")}));
    testing_support::waitFor([&] { return first.isDone(); });
    EXPECT_EQ(idsOf(state), (std::vector<std::string>{"x", "y"}));
}

TEST(UserSessionRules, EndingEmptiesTheListAndReloadsOnlyOnSuccess)
{
    FakeSessionsWorld world;
    admin::CurrentUserSessionsState state(world.services());
    auto loading = startTask(state.refresh());
    world.answer(0, SessionsResult::success({sessionOf("own", "Me"), sessionOf("other", "Them")}));
    testing_support::waitFor([&] { return loading.isDone(); });
    EXPECT_TRUE(state.isOwnSession(0));
    EXPECT_FALSE(state.isOwnSession(1));
    // The own row is worked out from the current API session at each call, not remembered from the
    // load.
    world.apiSession.reset();
    EXPECT_FALSE(state.isOwnSession(0)) << "without an API session no row is the own one";
    world.apiSession = apiSessionWith(true, "own");

    // A failed end posts its message and leaves the list empty, without a reload.
    world.endAnswer = meta::Result<api::EmptyResponse>(meta::Err(meta::ErrStatusCode::unhandled, "not ended"));
    runTask(state.endSession(state.sessions()[1]));
    EXPECT_EQ(world.ended, std::vector<QString>{"other"});
    EXPECT_TRUE(state.sessions().empty());
    EXPECT_FALSE(state.refreshButtonVisible());
    ASSERT_EQ(world.posted.size(), 1u);
    EXPECT_EQ(world.posted[0]->message(), "not ended");
    // Still only the query of the first load, which shows that the failed end sent none.
    EXPECT_EQ(world.queries.size(), 1u);

    // A pull brings them back; a successful end loads again.
    auto pulled = startTask(state.refresh());
    // Index 1 is this pull, as the failed end added no query of its own.
    world.answer(1, SessionsResult::success({sessionOf("own", "Me"), sessionOf("other", "Them")}));
    testing_support::waitFor([&] { return pulled.isDone(); });
    world.endAnswer = meta::Result<api::EmptyResponse>::empty();
    auto ending = startTask(state.endSession(state.sessions()[1]));
    // The third query is the reload after the successful end. Waiting for the whole task here
    // would never finish, because the task itself waits for this query's answer.
    testing_support::waitFor([&] { return world.queries.size() == 3; });
    EXPECT_TRUE(state.sessions().empty()) << "the list is empty while the session ends";
    world.answer(2, SessionsResult::success({sessionOf("own", "Me")}));
    testing_support::waitFor([&] { return ending.isDone(); });
    EXPECT_EQ(idsOf(state), std::vector<std::string>{"own"});
}

TEST(UserSessionRules, TheSelectionFollowsIdentityAndANegativeIndexClearsIt)
{
    FakeSessionsWorld world;
    admin::CurrentUserSessionsState state(world.services());
    auto loading = startTask(state.refresh());
    // Two sessions with the same id and name, so only the identity of the objects can tell the
    // rows apart.
    world.answer(0, SessionsResult::success({sessionOf("a", "A"), sessionOf("a", "A")}));
    testing_support::waitFor([&] { return loading.isDone(); });
    int changes = 0;
    // Connected after the load, so the count starts without the load's own notification.
    QObject::connect(&state, &admin::CurrentUserSessionsState::changed, [&] { ++changes; });
    state.changeSelectedRow(1);
    EXPECT_TRUE(state.isRowSelected(1));
    EXPECT_FALSE(state.isRowSelected(0)) << "an equal session elsewhere is not the selected one";
    state.changeSelectedRow(1);
    EXPECT_EQ(changes, 1) << "selecting the selected row again redraws nothing";
    state.changeSelectedRow(-1);
    EXPECT_FALSE(state.selectedSession());
    EXPECT_EQ(changes, 1) << "clearing redraws nothing";

    // A reload replaces the sessions, so the old selection matches no new row.
    state.changeSelectedRow(0);
    auto reloading = startTask(state.refresh());
    // The same id "a" comes back in a new object; a selection compared by id would wrongly survive
    // the reload.
    world.answer(1, SessionsResult::success({sessionOf("a", "A")}));
    testing_support::waitFor([&] { return reloading.isDone(); });
    EXPECT_FALSE(state.isRowSelected(0));
}

} // namespace user_sessions_test
