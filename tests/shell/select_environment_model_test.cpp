// The environment choice: the fetch, the automatic choice, the filtered lists, the connection
// attempt and its slow report, disposal and the connector download, against fake server calls.
#include "shell/models/select_environment_model.h"
#include "wire/json_text.h"

#include "shell/start_up.h"

#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "run_task.h"
#include "session_test_data.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;

namespace {

using Environments = api::SelectEnvironmentViewModelResponse;

// The second and fourth fields are derived: db("D1", "o1", true) gives "conn_D1" and "Org o1".
// Tests override organisationName afterwards where the name itself matters.
api::RegisteredDatabase db(std::string id, std::string organisation, std::optional<bool> preferred)
{
    return api::RegisteredDatabase{id, "conn_" + id, organisation, "Org " + organisation, preferred};
}

api::RegisteredApplication app(std::string id, std::string organisation, bool preferred)
{
    // The fields are filled by position, so a field added or moved in RegisteredApplication
    // changes what these values mean here.
    return api::RegisteredApplication{id,    "client", "https://" + id + ".example.org", "App " + id, "4.4.3",
                                      std::nullopt, false, organisation, "Org " + organisation, preferred};
}

// The user belongs to organisation "o1"; the API session names the given pair, if any.
api::SessionModel sessionFor(std::optional<std::string> databaseId = {}, std::optional<std::string> applicationId = {})
{
    using namespace session_testing;
    // The three layers are filled from the same info(), and only the API session differs between
    // callers. Without ids it names no database and no application, which leaves the choice to the
    // model.
    api::SessionModel::Fields fields{.sessionParameters = api::SessionParameters(info())};
    fields.servicesSession = servicesSession();
    api::MiravoltApiSession::Fields api{.sessionInfo = info()};
    // The pair is marked as not preferred, while the AutomaticChoice list holds D5 and A4 as
    // preferred. That case therefore holds only if the model matches the pair without regard to
    // this flag.
    if (databaseId)
        api.database = db(*databaseId, "o1", false);
    if (applicationId)
        api.application = app(*applicationId, "o1", false);
    fields.apiSession = api::MiravoltApiSession(api);
    return api::SessionModel(fields);
}

// Server calls that wait until the test answers them.
struct FakeServer {
    // One entry for each fetch sent, in order. Its size is the number of requests, and its index
    // is what answerFetch takes.
    std::vector<meta::Completion<meta::Result<Environments>>> fetches;
    struct Attempt {
        QString key;
        meta::Completion<meta::Result<api::SessionModel>> outcome;
    };
    // Held by shared pointer, so an attempt whose outcome is still awaited stays at its address
    // when the vector grows with a second attempt.
    std::vector<std::shared_ptr<Attempt>> attempts;
    // Read when the model asks, not when the operations are built, so a test can switch it between
    // two refreshes of the same model.
    bool offline = false;
    std::optional<QString> warning;

    // The lambdas capture this, so the server must stay where it is and outlive every model that
    // was given its operations.
    SelectEnvironmentOperations operations()
    {
        SelectEnvironmentOperations ops;
        // A call is recorded first and then left waiting. The model stays in its fetching state
        // until the test completes the entry, which lets a test look at the state in between.
        ops.getSelectEnvironmentViewModel = [this](api::SessionModel) {
            fetches.emplace_back();
            return fetches.back().wait();
        };
        // The key is recorded before the wait, so a test can tell which pair an attempt was for
        // while it still runs. The remaining arguments are ignored.
        ops.authenticateWithAndConnectToApplication = [this](api::SessionModel, api::RegisteredDatabase d,
                                                             api::RegisteredApplication a, bool,
                                                             std::optional<int>) {
            auto attempt = std::make_shared<Attempt>();
            attempt->key = AuthOp::keyOf(d, a);
            attempts.push_back(attempt);
            return attempt->outcome.wait();
        };
        ops.offlineModeActive = [this] { return offline; };
        // Gives the warning as it stands at the moment of the call. A test has to set it before it
        // lets the attempt succeed.
        ops.validateEnvironment = [this](const api::SessionModel &) { return warning; };
        return ops;
    }

    // Uses at(), so answering a fetch that was never sent throws instead of reading past the end.
    // The pending events are run before returning, so the caller can check the model's reaction at
    // once.
    void answerFetch(Environments environments, std::size_t index = 0)
    {
        fetches.at(index).complete(meta::Result<Environments>::success(std::move(environments)));
        processPendingEvents();
    }
    // The session is passed in by the test and is not derived from the attempt's key, so the
    // caller must name the same pair as the attempt it answers.
    void succeed(std::size_t index, const api::SessionModel &model)
    {
        attempts.at(index)->outcome.complete(meta::Result<api::SessionModel>::success(model));
        processPendingEvents();
    }
    // Completes the attempt with an unhandled error carrying the message. Like succeed, it lets
    // the model react before it returns.
    void fail(std::size_t index, const std::string &message)
    {
        attempts.at(index)->outcome.complete(
            meta::Result<api::SessionModel>(meta::Err(meta::ErrStatusCode::unhandled, message)));
        processPendingEvents();
    }
};

// Puts a model on top of a fake server and counts its two ways of reporting. The callbacks capture
// this, so a harness is built in place and not moved.
struct Harness {
    explicit Harness(api::SessionModel session = sessionFor())
        : model(session, [this](SelectEnvironmentModel &) { ++errors; }, server.operations())
    {
        QObject::connect(&model, &SelectEnvironmentModel::changed, [this] { ++notifications; });
    }
    // Declared before the model because the model's initialiser calls server.operations(). Members
    // are destroyed in reverse order, so the server and both counters also outlive the model that
    // reports to them.
    FakeServer server;
    int errors = 0;
    // Counts the changed signals. Connecting happens in the constructor body, so signals sent
    // while the model itself is being built are not counted.
    int notifications = 0;
    SelectEnvironmentModel model;
};

// With the preferred filter on, this leaves D1 and A1 for "o1" and D3 and A3 for "o2". Since the
// test user belongs to "o1", answering a fetch with it makes the model choose D1 and A1 and start
// one attempt.
Environments twoOrganisations()
{
    return Environments{{app("A1", "o1", true), app("A2", "o1", false), app("A3", "o2", true)},
                        {db("D1", "o1", true), db("D2", "o1", false), db("D3", "o2", true), db("D4", "o2", false)}};
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
std::vector<std::string> ids(const auto &list)
{
    std::vector<std::string> result;
    for (const auto &entry : list)
        result.push_back(entry.id);
    return result;
}

} // namespace

// Follows one model through four states: offline, fetching, connected and failed. The second fetch
// must clear what the first one filled, or the user would go on choosing from a stale list.
TEST(SelectEnvironmentModelTest, FetchShowsItsMessageSendsOneRequestAndFailureEmptiesTheLists)
{
    meta::ConsoleCapture console;
    Harness h;
    h.server.offline = true;
    runDetached(h.model.refresh());
    EXPECT_TRUE(h.server.fetches.empty()) << "offline: nothing is sent";
    h.server.offline = false;

    runDetached(h.model.refresh());
    ASSERT_EQ(h.model.statusMessage(), QStringLiteral("Fetching applications ..."));
    runDetached(h.model.refresh());
    EXPECT_EQ(h.server.fetches.size(), 1u) << "a second refresh during a fetch sends nothing";

    // The answer alone starts the attempt; the test makes no selection. That attempt is the one
    // still counted at the end of the test.
    h.server.answerFetch(twoOrganisations());
    ASSERT_EQ(h.server.attempts.size(), 1u);
    h.server.succeed(0, sessionFor("D1", "A1"));
    // Only D1 is left: D2 fails the preferred filter, and D3 and D4 belong to the other
    // organisation.
    EXPECT_EQ(h.model.databases().size(), 1u);

    runDetached(h.model.refresh());
    // Index 1, because the offline refresh and the second refresh during the fetch sent nothing.
    // The entry is completed directly since answerFetch can only succeed.
    h.server.fetches.at(1).complete(meta::Result<Environments>(meta::Err(meta::ErrStatusCode::unhandled, "down")));
    processPendingEvents();
    EXPECT_FALSE(h.model.statusMessage());
    EXPECT_TRUE(h.model.databases().empty());
    EXPECT_TRUE(h.model.organisations().empty());
    EXPECT_TRUE(h.model.error());
    // The failed fetch is reported once through the callback, besides being held in error().
    EXPECT_EQ(h.errors, 1);
    EXPECT_TRUE(console.contains("failed to fetch environment, err: ")) << console.text();

    // No attempt while the fetch failure is held.
    runTask(h.model.performAuth());
    // Still the single attempt from the first fetch. performAuth also has to end by itself here,
    // as runTask waits for it and nothing answers the server.
    EXPECT_EQ(h.server.attempts.size(), 1u);
}

// Each case gives a session and a list and names the ids that must come out, with nullopt where
// the model must leave the choice to the user.
TEST(SelectEnvironmentModelTest, AutomaticChoice)
{
    struct Case {
        const char *name;
        api::SessionModel session;
        Environments environments;
        std::optional<std::string> database;
        std::optional<std::string> application;
        std::optional<std::string> organisation;
    };
    // The entries are ordered to rule out simpler rules. In the second case D3 is listed first but
    // belongs to "o2", and A2 is of the right organisation but not preferred, so taking the first
    // entry would give the wrong pair. In the fourth, two foreign databases are equally good, so
    // none is taken.
    const Case cases[] = {
        {"the API session's pair wins over the preferred entries", sessionFor("D5", "A4"),
         Environments{{app("A1", "o1", true), app("A4", "o1", true)}, {db("D1", "o1", true), db("D5", "o1", true)}},
         "D5", "A4", "o1"},
        {"the own organisation's first preferred database, its preferred instance", sessionFor(),
         Environments{{app("A3", "o2", true), app("A2", "o1", false), app("A1", "o1", true)},
                      {db("D3", "o2", true), db("D1", "o1", true), db("D2", "o1", true)}},
         "D1", "A1", "o1"},
        {"the only database of another organisation and its only instance", sessionFor(),
         Environments{{app("A3", "o2", true)}, {db("D3", "o2", true)}}, "D3", "A3", "o2"},
        {"two foreign databases: none chosen", sessionFor(),
         Environments{{app("A3", "o2", true)}, {db("D3", "o2", true), db("D4", "o2", true)}}, std::nullopt,
         std::nullopt, std::nullopt},
        {"an API session database that is not listed", sessionFor("D9", "A9"),
         Environments{{app("A1", "o1", true)}, {db("D1", "o1", true)}}, "D1", "A1", "o1"},
    };
    for (const Case &c : cases) {
        // A new harness for each case, so that no selection or attempt is carried over from the
        // one before.
        Harness h(c.session);
        runDetached(h.model.refresh());
        h.server.answerFetch(c.environments);
        const auto database = h.model.selectedDatabase();
        const auto application = h.model.selectedApplication();
        const auto organisation = h.model.selectedOrganisation();
        EXPECT_EQ(database ? std::optional(database->id) : std::nullopt, c.database) << c.name;
        EXPECT_EQ(application ? std::optional(application->id) : std::nullopt, c.application) << c.name;
        EXPECT_EQ(organisation ? std::optional(organisation->id) : std::nullopt, c.organisation) << c.name;
        // An attempt starts exactly when an application was chosen. A list without a clear choice
        // must not cause a connection.
        EXPECT_EQ(h.server.attempts.size(), c.application ? 1u : 0u) << c.name;
    }
}

TEST(SelectEnvironmentModelTest, ListsFollowTheFilterAndTheSelection)
{
    Harness h;
    EXPECT_TRUE(h.model.applications().empty()) << "no database, no applications";
    runDetached(h.model.refresh());
    Environments environments = twoOrganisations();
    // Two more organisations whose names differ only in case. They carry preferred databases, so
    // the filter keeps them in the list.
    environments.registeredDatabases.push_back(db("D6", "o3", true));
    environments.registeredDatabases.back().organisationName = "Apple";
    environments.registeredDatabases.push_back(db("D7", "o4", true));
    environments.registeredDatabases.back().organisationName = "apple";
    h.server.answerFetch(environments);

    // Preferred entries only, sorted by name ordinally; organisation o1 chosen with D1.
    std::vector<std::string> names;
    for (const auto &o : h.model.organisations())
        names.push_back(o.name);
    // An ordinal comparison goes by character code: "A" is 65, "O" is 79 and "a" is 97. "Apple"
    // therefore comes first and "apple" last, where a comparison that ignores case would put them
    // together.
    EXPECT_EQ(names, (std::vector<std::string>{"Apple", "Org o1", "Org o2", "apple"}));
    EXPECT_EQ(ids(h.model.databases()), std::vector<std::string>{"D1"});
    // The applications follow the selected database's organisation, so A3 is absent although it is
    // preferred.
    EXPECT_EQ(ids(h.model.applications()), std::vector<std::string>{"A1"});

    // Turning the filter off widens both lists without another fetch being answered, so the model
    // filters the lists it already holds.
    h.model.setPreferredOnly(false);
    EXPECT_EQ(ids(h.model.databases()), (std::vector<std::string>{"D1", "D2"}));
    EXPECT_EQ(ids(h.model.applications()), (std::vector<std::string>{"A1", "A2"}));

    // Another organisation's non-preferred database: hidden by the filter, it reads as absent.
    runTask(h.model.selectEnvironment({.o = OrganisationName{"o2", "Org o2"}, .db = db("D4", "o2", false)}));
    EXPECT_EQ(h.model.selectedDatabase()->id, "D4");
    // A3 is the only application of "o2", so the list has followed the new database even though D4
    // itself is not preferred.
    EXPECT_EQ(ids(h.model.applications()), std::vector<std::string>{"A3"});
    // D4 is hidden again by this call. The choice is then made anew inside "o2", where D3 is the
    // only preferred database and A3 the only application, and does not fall back to the user's
    // own "o1".
    h.model.setPreferredOnly(true);
    EXPECT_EQ(h.model.selectedOrganisation()->id, "o2") << "the organisation is kept";
    EXPECT_EQ(h.model.selectedDatabase()->id, "D3") << "the database is chosen again";
    EXPECT_EQ(h.model.selectedApplication()->id, "A3");

    // OrganisationName compares by id alone.
    EXPECT_EQ((OrganisationName{"o1", "A"}), (OrganisationName{"o1", "B"}));
    // The names are equal and only the ids differ, so this fails if the comparison looks at the
    // name.
    EXPECT_NE((OrganisationName{"o1", "A"}), (OrganisationName{"o2", "A"}));
}

TEST(SelectEnvironmentModelTest, ConnectionAttemptReportsSlowThenItsOutcome)
{
    // Created before the harness, so the model's timer for the slow report runs on this clock. The
    // test then passes the waiting time without really waiting.
    testing_support::FakeClock clock;
    meta::ConsoleCapture console;
    Harness h;
    std::vector<ConnectionStatus> seen;
    // The signal is also sent for changes that leave the status alone. Repeats are dropped here,
    // so seen holds the transitions only.
    QObject::connect(&h.model, &SelectEnvironmentModel::changed, [&] {
        if (seen.empty() || seen.back() != h.model.connectionStatus())
            seen.push_back(h.model.connectionStatus());
    });
    runDetached(h.model.refresh());
    h.server.answerFetch(twoOrganisations());
    EXPECT_TRUE(h.model.busy());
    // The limit is 5000 ms. After 4999 ms the attempt still reads as Connecting, and the one
    // further millisecond makes it slow, which pins the limit from both sides.
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(h.model.connectionStatus(), ConnectionStatus::Connecting);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(h.model.connectionStatus(), ConnectionStatus::ConnectingIsSlow);
    // Set only now, while the attempt runs, so the warning seen below must have been asked for
    // after the outcome arrived.
    h.server.warning = QStringLiteral("Non-Production Data");
    h.server.succeed(0, sessionFor("D1", "A1"));
    EXPECT_EQ(seen, (std::vector<ConnectionStatus>{ConnectionStatus::NotReady, ConnectionStatus::Connecting,
                                                   ConnectionStatus::ConnectingIsSlow, ConnectionStatus::Available}));
    EXPECT_TRUE(h.model.nextSessionModel());
    EXPECT_FALSE(h.model.busy());
    EXPECT_EQ(h.model.warning(), QStringLiteral("Non-Production Data"));
    EXPECT_TRUE(console.contains("authOp succeeded"));
    // Nothing is left on the clock once the attempt has ended, so no slow report can follow a
    // finished attempt.
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // A failing attempt: NotAvailable with the error, the callback called, the application's
    // server as the error endpoint.
    runDetached(h.model.selectEnvironment({.db = db("D1", "o1", true), .performAuth = true}));
    // Index 1, as the first attempt has already succeeded.
    h.server.fail(1, "refused");
    EXPECT_EQ(h.model.connectionStatus(), ConnectionStatus::NotAvailable);
    // The session of the earlier successful attempt is given up too. Otherwise the user could go
    // on with a session that does not belong to the failed selection.
    EXPECT_FALSE(h.model.nextSessionModel());
    ASSERT_TRUE(h.model.applicationError());
    EXPECT_EQ(h.errors, 1);
    EXPECT_EQ(h.model.errorEndpoint(), QUrl(QStringLiteral("https://A1.example.org")));
    EXPECT_EQ(toString(ConnectionStatus::ConnectingIsSlow), QStringLiteral("ConnectionStatus.ConnectingIsSlow"));
}

TEST(SelectEnvironmentModelTest, AnOutcomeForAnEarlierSelectionIsDropped)
{
    Harness h;
    runDetached(h.model.refresh());
    h.model.setPreferredOnly(false);
    h.server.answerFetch(twoOrganisations());
    ASSERT_EQ(h.server.attempts.size(), 1u);
    // The key joins the database id and the application id with a slash.
    EXPECT_EQ(h.server.attempts[0]->key, QStringLiteral("D1/A1"));
    // The user picks another application while the first attempt runs.
    runDetached(h.model.selectEnvironment({.app = app("A2", "o1", false), .performAuth = true}));
    ASSERT_EQ(h.server.attempts.size(), 2u);
    // The attempts are answered in reverse order. The model must go by the selection an outcome
    // belongs to, not by which outcome arrives last.
    h.server.succeed(1, sessionFor("D1", "A2"));
    const auto chosen = h.model.nextSessionModel();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->apiSession()->application()->id, "A2");
    // The earlier attempt ends last: its session is not taken.
    h.server.succeed(0, sessionFor("D1", "A1"));
    EXPECT_EQ(h.model.nextSessionModel()->apiSession()->application()->id, "A2");
    // The late outcome changes neither the session nor the status, so the user can still go on
    // with A2.
    EXPECT_EQ(h.model.connectionStatus(), ConnectionStatus::Available);
}

TEST(SelectEnvironmentModelTest, NothingHappensAfterDispose)
{
    // Disposal is tried at both points where the model waits for the server: during the fetch, and
    // during the attempt that follows an answered fetch.
    for (const bool duringAttempt : {false, true}) {
        Harness h;
        runDetached(h.model.refresh());
        if (duringAttempt)
            h.server.answerFetch(twoOrganisations());
        h.model.dispose();
        // Taken after dispose(), so a signal sent by dispose() itself does not count. What must
        // not happen is a signal afterwards.
        const int before = h.notifications;
        if (duringAttempt)
            h.server.fail(0, "late");
        else
            h.server.fetches.at(0).complete(meta::Result<Environments>(meta::Err(meta::ErrStatusCode::unhandled, "late")));
        processPendingEvents();
        EXPECT_EQ(h.notifications, before) << duringAttempt;
        // A late failure after disposal must not reach the error callback either, since its owner
        // may be gone by then.
        EXPECT_EQ(h.errors, 0) << duringAttempt;
    }
    // A model deleted while its attempt runs: the late outcome touches nothing.
    FakeServer server;
    // Allocated by hand so that it can be deleted before the server, which is declared first and
    // stays alive to deliver the outcome.
    auto *model = new SelectEnvironmentModel(sessionFor(), {}, server.operations());
    runDetached(model->refresh());
    server.answerFetch(twoOrganisations());
    model->dispose();
    delete model;
    // The attempt is still waiting although its model is gone. Answering it resumes that wait,
    // which must end without using the deleted model.
    server.succeed(0, sessionFor("D1", "A1"));
}

// The owner comes first and the server address second. There is no answer when the name is empty
// or already equals the address, as the address would then add nothing to the name.
TEST(SelectEnvironmentModelTest, OwnerOrAppDomain)
{
    api::RegisteredApplication a = app("A1", "o1", true);
    a.owner = "Owner Ltd";
    EXPECT_EQ(getOwnerOrAppDomain(a), "Owner Ltd");
    a.owner.reset();
    EXPECT_EQ(getOwnerOrAppDomain(a), "https://A1.example.org");
    a.name = a.resourceServer;
    EXPECT_EQ(getOwnerOrAppDomain(a), std::nullopt);
    a.name = "";
    EXPECT_EQ(getOwnerOrAppDomain(a), std::nullopt);
}

TEST(SelectEnvironmentModelTest, ConnectorRequestBodyKeepsItsOrderAndQuotes)
{
    const QByteArray body =
        connectorRequestBody(QStringLiteral("C1"), QStringLiteral("https://x/auth"), QStringLiteral("My \"BI\""));
    // Compares the exact bytes: the order of the three fields, the indent of two spaces, the
    // escaped quotes and no line break at the end. Parsing the text would not show a change of
    // order or spacing.
    EXPECT_EQ(body.toStdString(), "{\n  \"AuthorizationCode\": \"C1\",\n  \"RedirectUrl\": \"https://x/auth\",\n"
                                  "  \"ConnectorName\": \"My \\\"BI\\\"\"\n}");
    // Reading the text back gives the name with plain quotes, so the escaping is valid JSON and is
    // applied once, not twice.
    EXPECT_EQ(wire::parseSortedJsonText(body.toStdString())["ConnectorName"], "My \"BI\"");
}

TEST(SelectEnvironmentModelTest, ConnectorDownloadOutcomes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("connector.pqx"));
    // The session that the faked authorisation hands back. Its code and redirect address are what
    // the request body must carry; the session the model starts with has neither.
    api::SessionModel::Fields coded{.sessionParameters = api::SessionParameters(session_testing::info())};
    coded.servicesSession = session_testing::servicesSession();
    coded.apiSession = api::MiravoltApiSession(api::MiravoltApiSession::Fields{
        .sessionInfo = session_testing::info(),
        .application = app("A1", "o1", true),
        .database = db("D1", "o1", true),
        .authCode = QStringLiteral("CODE"),
        .authRedirectUri = QStringLiteral("https://A1.example.org/auth"),
    });
    struct Case {
        const char *name;
        bool codeRefused;
        int status;
        QByteArray body;
        bool succeeds;
        std::string console;
    };
    // The length is given for the first body so that it is taken as raw bytes and not read as a C
    // string. The expected address has "a1" in lower case although the application has "A1",
    // because QUrl lowers the host name.
    const Case cases[] = {
        {"written", false, 200, QByteArray("PK\x03\x04", 4), true, "download connector: https://a1.example.org/data/get-powerbi-connector"},
        {"another status with a body", false, 400, "bad code", false, "download error: bad code"},
        {"no code", true, 0, {}, false, ""},
    };
    for (const Case &c : cases) {
        // The cases share one path. Without this, the file written by the first case would make
        // the later checks for its absence fail.
        QFile::remove(path);
        meta::ConsoleCapture console;
        FakeServer server;
        // Only the two download steps are replaced on this copy. The fetch and the connection
        // attempt still go through the fake server.
        SelectEnvironmentOperations ops = server.operations();
        QByteArray sentBody;
        QUrl sentTo;
        // A coroutine lambda reads its captures through the lambda object, so that object must
        // live until the coroutine ends. The captured locals are declared before the model and
        // therefore outlive it.
        ops.obtainApplicationAuthorizationCode = [&](api::SessionModel, api::RegisteredDatabase, api::RegisteredApplication,
                                                     bool, std::optional<int>) -> QCoro::Task<meta::Result<api::SessionModel>> {
            if (c.codeRefused)
                co_return meta::Result<api::SessionModel>(meta::Err(meta::ErrStatusCode::not_found, "no such app"));
            co_return meta::Result<api::SessionModel>::success(api::SessionModel(coded));
        };
        ops.postDownload = [&](api::SessionModel, QUrl address,
                               QByteArray body) -> QCoro::Task<meta::Result<api::TransferResponse>> {
            sentTo = address;
            sentBody = body;
            co_return meta::Result<api::TransferResponse>::success(api::TransferResponse{c.status, {}, c.body});
        };
        int errors = 0;
        SelectEnvironmentModel model(sessionFor(), [&](SelectEnvironmentModel &) { ++errors; }, ops);
        runDetached(model.refresh());
        // Selects D1 and A1, the pair the connector is made for. The attempt this starts is never
        // answered, so the download does not depend on it.
        server.answerFetch(twoOrganisations());
        const meta::Result<QString> result = runTask(model.createPowerBIConnector(60, QStringLiteral("BI"), path));
        EXPECT_EQ(result.isSuccess(), c.succeeds) << c.name;
        EXPECT_EQ(QFile::exists(path), c.succeeds) << c.name;
        EXPECT_TRUE(console.contains(c.console)) << c.name << console.text();
        // A failed download is given back in the result only. It does not go through the model's
        // error callback, so a caller has to look at the result.
        EXPECT_EQ(errors, 0) << c.name;
        if (c.succeeds) {
            EXPECT_EQ(*result.value(), path);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.body);
            // The mask keeps just the read rights of the group and of others, and both must be
            // off. Rights of the owner are not checked.
            EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
            // Built with the same function the model is expected to use, so this checks which
            // values are sent; their layout is covered by the test above.
            EXPECT_EQ(sentBody, connectorRequestBody(QStringLiteral("CODE"), QStringLiteral("https://A1.example.org/auth"),
                                                     QStringLiteral("BI")));
        } else if (c.codeRefused) {
            // The result holds its failure by a base pointer. The status and text belong to
            // meta::Err, so the cast is needed and also proves the kind of failure.
            const auto *err = dynamic_cast<const meta::Err *>(result.error().get());
            ASSERT_TRUE(err);
            // The refusal came as not_found but is reported as must_authenticate. The original
            // reason goes into the text instead.
            EXPECT_EQ(err->status(), meta::ErrStatusCode::must_authenticate);
            // rfind with position 0 can only match at the start, so this tests for a prefix
            // without scanning the rest of the text.
            EXPECT_EQ(err->text().rfind("Could not obtain authorization code, reason: ", 0), 0u) << err->text();
        } else {
            EXPECT_EQ(*result.error()->message(), "bad code");
        }
    }
}
