// The session store's actions, its authentication flow and the session providers, on a
// scripted REST tier.
#include "session_store_fixture.h"

#include "api/http/get_profile_request.h"
#include "api/signin/session_roles.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"

#include <algorithm>

using namespace api;
using namespace session_testing;
using namespace sign_in_testing;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::startTask;

namespace {

using S = AuthenticationFlowStatus;

// The failure a caller hands to a session provider when the server answered 401; it is what makes
// the store run its flow instead of passing the failure back.
meta::FailurePtr unauthenticated()
{
    return failure(401, R"({"message":"token expired"})").error();
}

std::optional<QString> bearer(const SentHttpRequest &request)
{
    return header(request.options, QStringLiteral("authorization"));
}

// Counts by the body text, so grants by refresh token and the other requests are left out. One
// renewal flow that uses the password adds 1, which is how the tests tell a shared flow from two.
int passwordGrants(const ScriptedRunner &runner)
{
    return int(std::count_if(runner.requests.begin(), runner.requests.end(), [](const SentHttpRequest &request) {
        return request.body.text().contains(QStringLiteral("grant_type=password"));
    }));
}

// A model with the given API session (none for no API session), otherwise connected.
SessionModel withApi(std::optional<MiravoltApiSession> api)
{
    SessionModel::Fields fields = connectedModel().fields();
    fields.apiSession = std::move(api);
    return SessionModel(std::move(fields));
}

// An event that never came has the position events.size(): with 5 events, an absent one gives 5. A
// test that checks order therefore also checks that its last event lies below the size.
std::ptrdiff_t position(const std::vector<std::string> &events, const std::string &event)
{
    return std::find(events.begin(), events.end(), event) - events.begin();
}

// The request is built from the session passed to the function and not from one captured here. The
// client can so build it again after a renewal, and the repeated call goes out with the new
// session.
QCoro::Task<meta::Result<ProfileInfo>> callProfile(const MiravoltServicesClient &client)
{
    return client.call([](const MiravoltServicesSession &session) {
        return GetProfileRequest(session.sessionInfo().signInAddress().toString(),
                                 session.sessionInfo().servicesAddress().toString());
    });
}

// With no failure given, the provider answers the session the model holds. The failures in the
// list are not refusals with status 401, so they come back with their message and no flow starts;
// the 500 shows that being an HTTP error is not enough.
TEST_F(SessionStoreTest, ProvidersAnswerTheModelsSessionsAndPassOtherFailuresBack)
{
    setModel(connectedModel());
    const SessionModel model = store().model();
    notifications = 0;

    EXPECT_EQ(runTask(model.getServicesSession(nullptr)).value()->accessToken(), QStringLiteral("S"));
    EXPECT_EQ(runTask(model.getApiSession(nullptr)).value()->accessToken(), QStringLiteral("T"));

    const meta::FailurePtr failures[] = {
        std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "no session"),
        std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "application with id 'A9' not found"),
        failure(500, R"({"message":"down"})").error(),
    };
    for (const meta::FailurePtr &given : failures) {
        const auto services = runTask(model.getServicesSession(given));
        const auto api = runTask(model.getApiSession(given));
        ASSERT_TRUE(services.isFailure());
        ASSERT_TRUE(api.isFailure());
        EXPECT_EQ(services.error()->message(), given->message());
        EXPECT_EQ(api.error()->message(), given->message());
    }
    EXPECT_TRUE(runner.requests.empty());
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(store().flowInProgress());
}

TEST_F(SessionStoreTest, ANotAuthenticatedFailureRenewsTheSessionsOfTheModelAClientWasBuiltOn)
{
    setModel(connectedModel());
    const SessionModel old = store().model();
    const MiravoltServicesClient client = *old.servicesClient();

    // The answers are used in the order of the requests: the refused call, the five requests of
    // the flow, and the call repeated, which makes 1 + 5 + 1 = 7 requests.
    runner.answers = {failure(401, R"({"message":"expired"})")};
    for (const auto &answer : passwordFlowAnswers())
        runner.answers.push_back(answer);
    runner.answers.push_back(profileAnswer());
    const auto profile = runTask(callProfile(client));
    ASSERT_TRUE(profile.isSuccess()) << profile.error()->toString();

    // One flow: the password grant and the reconnection, then the call once more.
    EXPECT_EQ(passwordGrants(runner), 1);
    ASSERT_EQ(runner.requests.size(), 7u);
    EXPECT_EQ(bearer(runner.requests.front()), QStringLiteral("Bearer S"));
    EXPECT_EQ(bearer(runner.requests.back()), QStringLiteral("Bearer S2"));
    // The renewed sessions stand in the old model (and the copies sharing its slot).
    EXPECT_EQ(old.servicesSession()->accessToken(), QStringLiteral("S2"));
    EXPECT_EQ(old.apiSession()->accessToken(), QStringLiteral("API1"));
    EXPECT_EQ(store().model().status(), SessionStatus::connected);
    EXPECT_EQ(store().model().apiSession()->accessToken(), QStringLiteral("API1"));

    // The client's next call goes out with the new token at once.
    runner.requests.clear();
    runner.answers = {profileAnswer()};
    ASSERT_TRUE(runTask(callProfile(client)).isSuccess());
    ASSERT_EQ(runner.requests.size(), 1u);
    EXPECT_EQ(bearer(runner.requests[0]), QStringLiteral("Bearer S2"));
}

// Back at the environment choice (the last exit asked for it; that exit ended the server
// session), a call refused with the old token renews the sessions behind the choice: the store
// stays on the choice, never on the main layout with a session the server has ended.
TEST_F(SessionStoreTest, ARenewalStartedByARefusedCallKeepsTheEnvironmentChoiceAskedFor)
{
    setModel(connectedModel().switchEnvironment(true));
    ASSERT_EQ(store().model().status(), SessionStatus::logged_in);
    // Collects the status at each notice, because the final status alone would hide a connected
    // state that came and went during the renewal.
    std::vector<SessionStatus> seen;
    QObject::connect(&store(), &SessionStore::changed, &store(), [&] { seen.push_back(store().model().status()); });

    runner.answers = passwordFlowAnswers();
    const auto api = runTask(store().model().getApiSession(unauthenticated()));
    ASSERT_TRUE(api.isSuccess()) << api.error()->toString();
    EXPECT_EQ(store().model().status(), SessionStatus::logged_in);
    EXPECT_TRUE(store().model().switchEnvironmentRequested());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), SessionStatus::connected), 0) << "the main layout never comes up";
    // The renewed session is the one the choice offers.
    EXPECT_EQ(store().model().apiSession()->accessToken(), QStringLiteral("API1"));
    // The request for the choice is saved as well, so a restart after the renewal finds it.
    EXPECT_TRUE(savedDocument()["switchEnvironmentRequested"].get<bool>());
}

// A renewal started while connected, and the environment choice asked for while it runs (the
// start's switch of a restored session): its end does not take the choice back.
TEST_F(SessionStoreTest, AChoiceAskedForWhileARenewalRunsOutlastsIt)
{
    setModel(connectedModel());
    // Stops the flow at its first request, which gives the test a moment in the middle of the
    // renewal to ask for the environment choice.
    runner.holdNext = true;
    runner.answers = passwordFlowAnswers();
    auto renewing = startTask(store().model().getApiSession(unauthenticated()));
    processPendingEvents();
    ASSERT_TRUE(runner.holding());
    switchEnvironment.dispatch(true);
    processPendingEvents();
    ASSERT_EQ(store().model().status(), SessionStatus::logged_in);
    // The flow began on a connected model and now ends successfully. If its end put back the model
    // it started from, with new tokens, the request made in between would be lost.
    runner.release();
    processPendingEvents();
    ASSERT_TRUE(renewing.isDone());
    EXPECT_EQ(store().model().status(), SessionStatus::logged_in);
    EXPECT_TRUE(store().model().switchEnvironmentRequested());
}

// The exit asks for the environment choice right before the program ends, and waits for the
// switch: it completes once the switched model is written, or the next start would restore the
// session the exit has just ended on the server.
TEST_F(SessionStoreTest, TheSwitchOfEnvironmentCompletesOnceItsModelIsWritten)
{
    setModel(connectedModel());
    // Set after setModel, whose save must land freely; the one write held below is then the save
    // of the switch.
    preferences.setHoldWrites(true);
    const meta::Completion<> switched = switchEnvironment.dispatch(true);
    processPendingEvents();
    EXPECT_EQ(store().model().status(), SessionStatus::logged_in);
    ASSERT_EQ(preferences.heldWrites(), 1u);
    EXPECT_FALSE(switched.isCompleted()) << "the write has not landed";
    preferences.setHoldWrites(false);
    preferences.releaseAll();
    processPendingEvents();
    EXPECT_TRUE(switched.isCompleted());
    EXPECT_TRUE(savedDocument()["switchEnvironmentRequested"].get<bool>());
}

TEST_F(SessionStoreTest, ConcurrentNotAuthenticatedFailuresShareOneFlow)
{
    setModel(connectedModel());
    const SessionModel first = store().model();
    const SessionModel second(first.fields()); // a slot of its own
    runner.holdNext = true;
    runner.answers = passwordFlowAnswers();

    // Both calls start before the flow's first request is answered, so the second cannot find a
    // session already renewed.
    auto a = startTask(first.getApiSession(unauthenticated()));
    auto b = startTask(second.getApiSession(unauthenticated()));
    processPendingEvents();
    ASSERT_TRUE(runner.holding());
    EXPECT_TRUE(store().flowInProgress());
    EXPECT_FALSE(a.isDone());
    EXPECT_FALSE(b.isDone());

    runner.release();
    processPendingEvents();
    ASSERT_TRUE(a.isDone() && b.isDone());
    EXPECT_EQ(passwordGrants(runner), 1);
    EXPECT_EQ(runner.requests.size(), 5u);
    EXPECT_EQ(a.value().value()->accessToken(), QStringLiteral("API1"));
    EXPECT_EQ(b.value().value()->accessToken(), QStringLiteral("API1"));
    // The caller asked for its API session, but the flow renews both, and the services session
    // reaches this model's own slot too.
    EXPECT_EQ(second.servicesSession()->accessToken(), QStringLiteral("S2"));
}

TEST_F(SessionStoreTest, AFlowStoppedByAnErrorAnswersThatError)
{
    setModel(connectedModel());
    runner.answers = {failure(400, R"({"error":"invalid_grant","error_description":"invalid credentials"})")};
    const auto answer = runTask(store().model().getServicesSession(unauthenticated()));
    ASSERT_TRUE(answer.isFailure());
    EXPECT_TRUE(invalidCredentials(*answer.error()));
    EXPECT_EQ(store().model().authenticationState()->status(), S::password_required);
    // The refused password is dropped, so a later flow cannot send it again and has to wait for a
    // new one.
    EXPECT_FALSE(store().model().sessionParameters().password());
}

// Follows one flow through the notices it causes. The request held in the middle lets the test
// look at the store during the flow, and the list of notices shows what a listener would have seen
// at each moment.
TEST_F(SessionStoreTest, TheStoreHoldsTheReAuthenticateCopyWhileTheFlowRuns)
{
    setModel(connectedModel());
    struct Seen {
        bool running;
        std::optional<S> state;
        bool switching;
    };
    std::vector<Seen> seen;
    // Connected after setModel, so the first notice recorded is the start of the flow. The values
    // are copied, because the model and the flow state change again before they are compared.
    QObject::connect(&store(), &SessionStore::changed, &store(), [&] {
        const auto &state = store().model().authenticationState();
        seen.push_back({store().flowInProgress(), state ? std::optional(state->status()) : std::nullopt,
                        store().model().switchEnvironmentRequested()});
    });
    meta::ConsoleCapture console;
    runner.holdNext = true;
    runner.answers = passwordFlowAnswers();

    auto flow = startTask(store().performAuthenticationFlow());
    processPendingEvents();
    ASSERT_TRUE(runner.holding());
    EXPECT_EQ(store().model().authenticationState()->status(), S::authentication_expected);
    EXPECT_FALSE(store().model().switchEnvironmentRequested());
    // The start, then one notice per state reported so far.
    ASSERT_EQ(seen.size(), 5u);
    // Five so far: the start and the reports of authentication_expected, refresh_required,
    // password_required and creating_services_session. Two further reports and the end bring it to
    // 8.
    EXPECT_TRUE(seen[0].running);
    EXPECT_EQ(seen[0].state, S::authentication_expected);
    EXPECT_FALSE(seen[0].switching);
    EXPECT_EQ(store().authenticationFlowState()->status(), S::creating_services_session);

    runner.release();
    processPendingEvents();
    ASSERT_TRUE(flow.isDone());
    EXPECT_EQ(flow.value().status(), SessionStatus::connected);
    // Two more states, then the end.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_FALSE(seen.back().running);
    EXPECT_FALSE(seen.back().state);
    EXPECT_FALSE(store().authenticationFlowState());
    EXPECT_EQ(savedDocument()["apiSession"]["accessToken"], "API1");

    // Each report prints the state before it.
    const auto text = [](S status) { return AuthenticationFlowState(status).toString().toStdString() + "\n"; };
    // Six reports print six lines. The first prints null, as no state came before it, and the
    // state of the sixth is not printed, because no report follows it.
    EXPECT_TRUE(console.contains("null\n" + text(S::authentication_expected) + text(S::refresh_required) +
                                 text(S::password_required) + text(S::creating_services_session) +
                                 text(S::application_selection_required)))
        << console.text();
}

TEST_F(SessionStoreTest, FlowStateReportsPrintThePreviousOne)
{
    meta::ConsoleCapture console;
    dispatchAndWait(authenticationFlowStateChanged, AuthenticationFlowState(S::refresh_required));
    dispatchAndWait(authenticationFlowStateChanged, AuthenticationFlowState(S::password_required));
    // Two reports give two lines, null and the first state; the second state is in the store but
    // not yet printed.
    EXPECT_EQ(console.text(), "null\nAuthenticationFlowState(AuthenticationFlowStatus.refresh_required)\n");
    EXPECT_EQ(store().authenticationFlowState()->status(), S::password_required);
    EXPECT_EQ(notifications, 2);
}

TEST_F(SessionStoreTest, NoFlowRunsForAUserWhoSignedOut)
{
    ASSERT_TRUE(store().model().userSignedOut());
    const SessionModel result = runTask(store().performAuthenticationFlow());
    // The model that comes back shares its slot with the store's own, so no renewed copy was made
    // for a flow; no notice is given and nothing is sent.
    EXPECT_TRUE(result.sharesSessionsWith(store().model()));
    EXPECT_EQ(result.authenticationState()->status(), S::password_required);
    EXPECT_TRUE(runner.requests.empty());
    EXPECT_EQ(notifications, 0);
}

// The starter and a second caller wait on the same flow when it throws. The starter receives the
// exception, while the waiter gets a model as an ordinary result; otherwise it would wait forever
// on a flow that has ended.
TEST_F(SessionStoreTest, AnExceptionInTheFlowReleasesTheWaitersAndReachesTheStarter)
{
    setModel(connectedModel());
    runner.holdNext = true;
    runner.answers = passwordFlowAnswers();
    auto starter = startTask(store().performAuthenticationFlow());
    processPendingEvents();
    auto waiter = startTask(store().performAuthenticationFlow());
    // Counted with the flow already running, so the checks at the end see just what its failure
    // writes and announces.
    const int writes = preferences.writeCount();
    const int notified = notifications;

    runner.throwNext = true; // the profile request after the held grant
    runner.release();
    processPendingEvents();

    ASSERT_TRUE(starter.failed());
    EXPECT_THROW(std::rethrow_exception(starter.error()), std::runtime_error);
    ASSERT_TRUE(waiter.isDone());
    ASSERT_FALSE(waiter.failed());
    // The waiter gets the copy the flow started on, still in its first state and with the old
    // token T.
    EXPECT_EQ(waiter.value().authenticationState()->status(), S::authentication_expected);
    EXPECT_EQ(waiter.value().apiSession()->accessToken(), QStringLiteral("T"));
    EXPECT_FALSE(store().flowInProgress());
    EXPECT_FALSE(store().authenticationFlowState());
    // The unfinished flow still saves its model once and is no longer in progress, so a later flow
    // can start.
    EXPECT_EQ(preferences.writeCount(), writes + 1);
    EXPECT_GT(notifications, notified);
}

TEST_F(SessionStoreTest, ASignOutDuringAFlowWins)
{
    setModel(connectedModel());
    runner.holdNext = true;
    auto flow = startTask(store().performAuthenticationFlow());
    processPendingEvents();
    ASSERT_TRUE(runner.holding());

    // The sign-out uses up this one answer. The flow's answers are set afterwards, so the released
    // flow finds everything it needs to renew the session, and the sign-out has to win against a
    // success.
    runner.answers = {meta::Result<QString>::empty()}; // the end of the server session
    dispatchAndWait(signOut);
    runner.answers = passwordFlowAnswers();
    runner.release();
    processPendingEvents();

    ASSERT_TRUE(flow.isDone());
    EXPECT_TRUE(flow.value().userSignedOut());
    EXPECT_TRUE(store().model().userSignedOut());
    EXPECT_EQ(store().model().status(), SessionStatus::no_session);
    const nlohmann::ordered_json saved = savedDocument();
    EXPECT_TRUE(saved["servicesSession"]["accessToken"].is_null());
    EXPECT_TRUE(saved["apiSession"]["accessToken"].is_null());
    EXPECT_FALSE(store().flowInProgress());
}

TEST_F(SessionStoreTest, SetSessionPrintsTheSessionAndSettlesIt)
{
    // An API session on database D2 beside a services session on D1: the mismatch the last case
    // needs.
    MiravoltApiSession::Fields elsewhere = connectedModel().apiSession()->fields();
    elsewhere.sessionInfo = info(QStringLiteral("D2"), QStringLiteral("A1"));
    const struct {
        SessionModel model;
        std::string line;
        bool differ;
        bool saved;
    } cases[] = {
        {connectedModel(), "SESSION SessionStatus.connected: https://api.example.org -> D1\n", false, true},
        {connectedModel().switchEnvironment(true),
         "SESSION SessionStatus.logged_in: https://api.example.org -> D1 (switching)\n", false, true},
        // Without an API session the infos differ too ("r: null"), yet the model is valid.
        {withApi(std::nullopt), "SESSION SessionStatus.logged_in: null -> null\n", true, true},
        // The two infos differ and the model is not valid, so it is not saved.
        {withApi(MiravoltApiSession(elsewhere)), "SESSION SessionStatus.connected: https://api.example.org -> D2\n",
         true, false},
    };
    EXPECT_FALSE(store().restored());
    ASSERT_EQ(&sessionStoreToken.store(), &store());
    QObject screen;
    int heard = 0;
    sessionStoreToken.listen(&screen, [&] { ++heard; });
    // Each turn sets a model on top of the one before. The two bug lines are printed when the
    // infos differ, and a save happens when the model is valid; the third case shows that these
    // are separate tests, since it differs and is saved.
    for (const auto &c : cases) {
        meta::ConsoleCapture console;
        const int writes = preferences.writeCount();
        setModel(c.model);
        EXPECT_TRUE(console.contains(c.line)) << console.text();
        EXPECT_EQ(console.contains("sessionInfo bug: l: session://"), c.differ) << console.text();
        EXPECT_EQ(console.contains("sessionInfo bug: r: "), c.differ) << console.text();
        EXPECT_EQ(preferences.writeCount(), writes + (c.saved ? 1 : 0));
        // Holds for the model that is not saved, too: a set model counts as restored whether or
        // not it is written.
        EXPECT_TRUE(store().restored());
    }
    EXPECT_EQ(heard, 4);
    EXPECT_TRUE(runner.requests.empty());
}

TEST_F(SessionStoreTest, ASignedOutModelIsSavedAndASignedInOneWithAFlowStateRunsTheFlow)
{
    const int writes = preferences.writeCount();
    setModel(connectedModel().signOut());
    EXPECT_EQ(store().model().authenticationState()->status(), S::password_required);
    EXPECT_FALSE(store().authenticationFlowState());
    EXPECT_EQ(preferences.writeCount(), writes + 1);
    EXPECT_TRUE(runner.requests.empty());

    // The refresh token is refused and no password is held: the flow waits for one.
    runner.answers = {failure(400, R"({"error":"invalid_grant","error_description":"invalid refresh token"})")};
    setModel(signedInModel(S::password_required, std::nullopt));
    EXPECT_EQ(runner.requests.size(), 1u);
    EXPECT_EQ(store().model().authenticationState()->status(), S::password_required);
    EXPECT_FALSE(store().model().authenticationState()->error());
    // One write for the signed-out model and one for the signed-in model together with its flow.
    EXPECT_EQ(preferences.writeCount(), writes + 2);
}

// Signs out once with a server that agrees and once with one that fails. The steps, the events and
// the saved document are the same in both; the failure adds a printed line and does not stop the
// sign-out.
TEST_F(SessionStoreTest, SignOutEndsTheServerSessionWithTheOldToken)
{
    const struct {
        meta::Result<QString> answer;
        bool failed;
    } cases[] = {
        {meta::Result<QString>::empty(), false},
        {failure(500, R"({"message":"down"})"), true},
    };
    for (const auto &c : cases) {
        setModel(connectedModel());
        events.clear();
        runner.requests.clear();
        runner.answers = {c.answer};
        meta::ConsoleCapture console;
        dispatchAndWait(signOut);

        // Ends at step 7 because what follows differs between the cases. Step 6 sets the
        // signed-out session before step 7 reports the request.
        std::string expected = "1 Inside signOut\n2 Created cli\n3 created EndSessionrequest\n4 Cleared session cache\n"
                               "5 Cleared Hierarchies\n6 Set session\n7 Called EndSession: ";
        EXPECT_TRUE(console.contains(expected)) << console.text();
        EXPECT_EQ(console.contains("\n8 EndSession error: "), c.failed) << console.text();
        EXPECT_TRUE(console.contains("\n9 Completed SignOut\n")) << console.text();
        EXPECT_TRUE(console.contains("clearing cache\n"));
        EXPECT_EQ(events, (std::vector<std::string>{"deleteAllData", "clearSessionCache", "clearHierarchies",
                                                    "setSession", "clearSystemSettings"}));

        ASSERT_EQ(runner.requests.size(), 1u);
        const SentHttpRequest &request = runner.requests[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, QStringLiteral("/end_session"));
        EXPECT_TRUE(request.body.text().isEmpty());
        EXPECT_EQ(request.options.baseAddress, QUrl(QStringLiteral("https://api.example.org")));
        // By the time the request is reported the store holds the signed-out model. The token T
        // shows that the client, created in step 2, still works on the old session; a client built
        // on the new model would have none to send.
        EXPECT_EQ(bearer(request), QStringLiteral("Bearer T"));
        EXPECT_EQ(header(request.options, QStringLiteral("X-DeviceID")), QStringLiteral("Dev1"));

        const nlohmann::ordered_json saved = savedDocument();
        EXPECT_TRUE(saved["servicesSession"]["accessToken"].is_null());
        EXPECT_TRUE(saved["servicesSession"]["refreshToken"].is_null());
        EXPECT_TRUE(saved["apiSession"]["accessToken"].is_null());
        const nlohmann::ordered_json &info = saved["sessionParameters"]["sessionInfo"];
        EXPECT_EQ(info["servicesAddress"], "https://services.example.org");
        EXPECT_EQ(info["signInAddress"], "https://id.example.org");
        EXPECT_EQ(info["username"], "ann@example.org");
        EXPECT_EQ(info["databaseID"], "D1");
        EXPECT_EQ(info["applicationID"], "A1");
        EXPECT_TRUE(store().model().userSignedOut());
        // A refused end of the session is printed but not posted as a notification; that is kept
        // for a sign-out that throws.
        EXPECT_TRUE(posted.empty());
    }
}

TEST_F(SessionStoreTest, ASignOutForgetsThePasswordSoAClientOfTheOldModelCannotSignBackIn)
{
    setModel(connectedModel());
    const SessionModel old = store().model();
    runner.answers = {meta::Result<QString>::empty()};
    dispatchAndWait(signOut);
    EXPECT_FALSE(store().model().sessionParameters().password());

    // Offline mode hides the sign-out from the flow's own test, so only the missing password
    // keeps the renewal from signing in again.
    offline = true;
    ASSERT_FALSE(store().model().userSignedOut());
    runner.requests.clear();
    // Answers for a complete flow are at hand, so if the provider tried a password grant it would
    // succeed and the counts below would show it.
    runner.answers = passwordFlowAnswers();
    const auto renewed = runTask(old.getApiSession(unauthenticated()));

    EXPECT_EQ(passwordGrants(runner), 0);
    EXPECT_TRUE(runner.requests.empty());
    EXPECT_EQ(store().model().status(), SessionStatus::no_session);
    EXPECT_FALSE(store().model().sessionParameters().password());
    // The provider answers the signed-out session: no token to call with.
    ASSERT_TRUE(renewed.isSuccess());
    EXPECT_FALSE(renewed.value() && renewed.value()->accessToken());
}

TEST_F(SessionStoreTest, ASignOutThatThrowsPostsAnUnknownErrorNotification)
{
    // Without an API session the sign-out throws before it has created its client, so the output
    // stops after step 1 and goes on with step 9, and no cache is cleared and no session set.
    setModel(withApi(std::nullopt));
    events.clear();
    meta::ConsoleCapture console;
    dispatchAndWait(signOut);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].signedOut);
    ASSERT_TRUE(posted[0].error);
    EXPECT_NE(posted[0].error->message().value_or("").find("needs an API session"), std::string::npos);
    EXPECT_TRUE(console.contains("1 Inside signOut\n"));
    EXPECT_FALSE(console.contains("2 Created cli"));
    EXPECT_TRUE(console.contains("9 Completed SignOut\n"));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(runner.requests.empty());
}

TEST_F(SessionStoreTest, SelectingTheSameUserAndDatabaseOnlySetsTheSession)
{
    setModel(connectedModel());
    events.clear();
    const SessionModel environment = connectedModel();
    // User and database equal those of the store's session, so nothing is cleared and no session
    // is ended on the server, though the session objects are new.
    dispatchAndWait(selectEnvironment, SelectedEnvironment{*environment.apiSession(), *environment.servicesSession()});
    EXPECT_EQ(events, std::vector<std::string>{"setSession"});
    EXPECT_TRUE(runner.requests.empty());
}

TEST_F(SessionStoreTest, SelectingAnotherDatabaseEndsTheOldServerSessionOnTheOldServer)
{
    // Copied before the id is set, so the summary the helper answered is not changed. The id S1 is
    // what the request to end the session must carry.
    auto withId = std::make_shared<miravolt_api::SessionSummary>(*summary("4.4.3"));
    withId->set_sessionid("S1");
    MiravoltApiSession::Fields old = connectedModel().apiSession()->fields();
    old.summary = withId;
    setModel(withApi(MiravoltApiSession(old)));
    events.clear();

    const SessionInfo other = info(QStringLiteral("D2"), QStringLiteral("A1"));
    MiravoltApiSession::Fields next = apiSession(other).fields();
    // Token and server address both differ from the old session's, so the request below shows
    // which of the two it was built on.
    next.accessToken = QStringLiteral("T2");
    next.application = application("4.4.3", "https://api2.example.org");
    next.database = RegisteredDatabase{"D2", "conn2", "o1", "Harbourside", false};
    runner.answers = {meta::Result<QString>::empty()};
    dispatchAndWait(selectEnvironment, SelectedEnvironment{MiravoltApiSession(next), servicesSession(other)});

    // The comparisons form a chain: clearSessionCache, clearHierarchies, endApiSession,
    // setSession, and last the number of events. An absent event has that number as its position,
    // so the chain fails when one is missing as well as when the order is wrong.
    const std::ptrdiff_t cleared = position(events, "clearSessionCache");
    EXPECT_LT(cleared, position(events, "clearHierarchies"));
    EXPECT_LT(position(events, "clearHierarchies"), position(events, "endApiSession S1"));
    EXPECT_LT(position(events, "endApiSession S1"), position(events, "setSession"));
    EXPECT_LT(position(events, "setSession"), std::ptrdiff_t(events.size()));
    // The old session's cache is cleared once, before the new session is set: a second clear
    // after it would delete the new environment's stash and offline copy.
    EXPECT_EQ(std::count(events.begin(), events.end(), "clearSessionCache"), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(std::count(events.begin(), events.end(), "clearHierarchies"), 1) << ::testing::PrintToString(events);

    ASSERT_EQ(runner.requests.size(), 1u);
    const SentHttpRequest &request = runner.requests[0];
    EXPECT_EQ(request.path, QStringLiteral("/end_session"));
    EXPECT_EQ(request.body.text(), QStringLiteral("session_id=S1"));
    EXPECT_EQ(request.options.baseAddress, QUrl(QStringLiteral("https://api.example.org")));
    EXPECT_EQ(bearer(request), QStringLiteral("Bearer T"));
    EXPECT_EQ(store().model().apiSession()->accessToken(), QStringLiteral("T2"));
    EXPECT_EQ(store().model().sessionParameters().sessionInfo().databaseID(), QStringLiteral("D2"));
}

TEST_F(SessionStoreTest, UpdateProfile)
{
    // Counts the answers given to the caller: none when nothing is sent, one for the failure and
    // one for the success.
    int answered = 0;
    const std::string picture = "data:image/jpeg;base64,AAAA";
    const UpdateProfileParameters parameters{picture, [&](const meta::Result<EmptyResponse> &) { ++answered; }};

    // An invalid model (its API session on an unknown environment): nothing is sent.
    MiravoltApiSession::Fields unknown = connectedModel().apiSession()->fields();
    // The address belongs to no configured environment, which makes the model not valid, and
    // updateProfile leaves before sending.
    unknown.sessionInfo = info(QStringLiteral("D1"), QStringLiteral("A1"), QUrl(QStringLiteral("https://x.example.org")));
    setModel(withApi(MiravoltApiSession(unknown)));
    notifications = 0;
    dispatchAndWait(updateProfile, parameters);
    EXPECT_EQ(answered, 0);
    EXPECT_TRUE(runner.requests.empty());
    EXPECT_EQ(notifications, 0);

    // A failure goes to the debug log; nobody is told.
    setModel(connectedModel());
    notifications = 0;
    const meta::Result<QString> refused = failure(500, R"({"message":"profile store down"})");
    runner.answers = {refused};
    dispatchAndWait(updateProfile, parameters);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(notifications, 0);
    const std::vector<meta::LogEntry> log = meta::loggingClient().view();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().message(), refused.error()->toString());

    // The answer carries no profile. The new picture in the model therefore comes from the
    // parameters of the action and not from the server.
    runner.answers = {ok(nlohmann::json::object())};
    dispatchAndWait(updateProfile, parameters);
    EXPECT_EQ(answered, 2);
    EXPECT_GE(notifications, 1);
    EXPECT_EQ(store().model().servicesSession()->profile()->profilePicture, picture);
    EXPECT_EQ(runner.requests.back().path, QStringLiteral("/profile/info"));
}

TEST_F(SessionStoreTest, SettersChangeOnlyWhatDiffers)
{
    // There is no API session to hold the flag, so the setter does nothing; it creates no session
    // for it.
    setModel(withApi(std::nullopt));
    notifications = 0;
    store().enableHttp2(true);
    processPendingEvents();
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(store().model().apiSession());

    setModel(connectedModel());
    const SessionModel before = store().model();
    notifications = 0;
    store().enableHttp2(false);
    store().enableFeaturesInDevelopment(false);
    processPendingEvents();
    EXPECT_EQ(notifications, 0);
    // The model was not replaced by an equal one: it still shares its slot with the copy taken
    // before.
    EXPECT_TRUE(store().model().sharesSessionsWith(before));

    store().enableHttp2(true);
    EXPECT_TRUE(store().model().apiSession()->http2Enabled()); // at once
    store().enableFeaturesInDevelopment(true);
    EXPECT_TRUE(store().model().enableFeaturesInDevelopment());
    processPendingEvents();
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(savedDocument()["apiSession"]["http2Enabled"], true);
    EXPECT_EQ(savedDocument()["enableFeaturesInDevelopment"], true);
    // Switching the flag makes a new API session from the old one, and the other fields have to
    // come along.
    EXPECT_EQ(store().model().apiSession()->summary()->apiversion(), "4.4.3");
}

TEST_F(SessionStoreTest, RoleGetters)
{
    // Roles 1 to 4 are administrators of the organisation; 0, 5 and 6 are the neighbours on either
    // side and are not.
    for (int role = 0; role <= 6; ++role) {
        SessionModel::Fields fields = connectedModel().fields();
        MiravoltServicesSession::Fields services = fields.servicesSession->fields();
        services.profile->role = parseRole(role);
        fields.servicesSession = MiravoltServicesSession(services);
        setModel(SessionModel(std::move(fields)));
        EXPECT_EQ(isOrganisationAdmin(), role >= 1 && role <= 4) << role;
    }
    // A services session without a profile is possible, and then the getter answers false instead
    // of reading a role.
    SessionModel::Fields noProfile = connectedModel().fields();
    noProfile.servicesSession = MiravoltServicesSession(info(QStringLiteral("D1"), QStringLiteral("A1")));
    setModel(SessionModel(std::move(noProfile)));
    EXPECT_FALSE(isOrganisationAdmin());

    // Starts from a new copy of the summary at each call, so a change made for one check does not
    // reach the next. Without a features function the API session keeps the features
    // connectedModel gives it.
    const auto withSummary = [&](std::function<void(miravolt_api::SessionSummary &)> change,
                                 std::function<void(miravolt_api::AvailableFeatures &)> features = {}) {
        auto s = std::make_shared<miravolt_api::SessionSummary>(*summary("4.4.3"));
        change(*s);
        MiravoltApiSession::Fields api = connectedModel().apiSession()->fields();
        api.summary = s;
        if (features) {
            auto f = std::make_shared<miravolt_api::AvailableFeatures>();
            features(*f);
            api.availableFeatures = f;
        }
        setModel(withApi(MiravoltApiSession(api)));
    };
    withSummary([](miravolt_api::SessionSummary &) {});
    EXPECT_FALSE(isUserContractor());
    EXPECT_EQ(userContractorId(), 0);
    EXPECT_FALSE(isApplicationAdmin());
    EXPECT_FALSE(hasConfiguredDocuments());
    EXPECT_FALSE(onPremiseInstallation());
    // The contractor id is a field that can be set and still hold 0; being present is not enough
    // to make the user a contractor.
    withSummary([](miravolt_api::SessionSummary &s) { s.mutable_contractorid()->set_value(0); });
    EXPECT_FALSE(isUserContractor());
    withSummary(
        [](miravolt_api::SessionSummary &s) {
            s.mutable_contractorid()->set_value(12);
            s.set_isadmin(true);
            s.set_apiversion("4.0.1");
        },
        [](miravolt_api::AvailableFeatures &f) {
            f.set_documents(true);
            f.set_zireplus(true);
        });
    EXPECT_TRUE(isUserContractor());
    EXPECT_EQ(userContractorId(), 12);
    EXPECT_TRUE(isApplicationAdmin());
    EXPECT_TRUE(hasConfiguredDocuments());
    EXPECT_TRUE(isZirePlusConfigured());
    EXPECT_TRUE(onPremiseInstallation());
}

TEST_F(SessionStoreTest, PreferencesLiveInTheEncryptedStore)
{
    runTask(store().setPreference<std::string>("last_search_text", "pump"));
    // Values are kept as JSON text, so the string pump is stored with its quotation marks.
    EXPECT_EQ(preferences.text("last_search_text"), "\"pump\"");
    EXPECT_EQ(runTask(store().getPreference<std::string>("last_search_text")), "pump");
    // Text where a flag is asked for gives no value instead of an exception, the same answer as
    // for a key that was never stored.
    EXPECT_FALSE(runTask(store().getPreference<bool>("last_search_text")));
    EXPECT_FALSE(runTask(store().getPreference<std::string>("isDrawerLocked")));
    runTask(store().removePreference("last_search_text"));
    EXPECT_FALSE(runTask(store().getPreference<std::string>("last_search_text")));
    runTask(store().removePreference("never_stored"));
}

TEST_F(SessionStoreTest, TheSettingsSeeTheStoresSession)
{
    setModel(connectedModel());
    // Through this access the settings reach the session without naming the store: its getters
    // read the store's model and its setters change it, and the checks below follow both
    // directions.
    meta::SessionAccess &access = meta::sessionAccess();
    EXPECT_TRUE(access.hasApiSession());
    EXPECT_TRUE(access.equalOrNewerThanApiVersion("4.4.3"));
    EXPECT_EQ(access.profileOrganisationName(), "Harbourside");
    miravolt_api::AvailableFeatures features;
    features.set_googleplacessearch(true);
    access.setAvailableFeatures(features);
    EXPECT_TRUE(store().model().apiSession()->availableFeatures()->googleplacessearch());
    access.enableHttp2(true);
    EXPECT_TRUE(access.http2Enabled());
}

} // namespace
