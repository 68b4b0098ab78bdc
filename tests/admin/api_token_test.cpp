// API tokens without a display: the lifetimes, the device id of the second sign-in, the
// token page's name checks, buttons and connector file, and the issuer of the forms' token
// inputs, over fake sign-in calls. The token never reaches the console or the log.
#include "admin/api_token_getter.h"
#include "admin/create_token_state.h"

#include "form/generate_token_model.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/unknown_error_notification.h"
#include "support/run_task.h"
#include "support/fake_preference_store.h"
#include "support/fixture_session.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace api_token_test {

using admin::CreateTokenState;
using admin::ExpiryOption;
using testing_support::processPendingEvents;
using testing_support::runTask;

// Creates API tokens entirely in memory. CreateTokenState, or the forms' GenerateTokenModel
// through its issuer, calls operations made by FakeSignIn, which notes the request and answers
// with this token or a preset failure. What the page would show, copy or save goes through hooks
// into Recorded, and posted errors land in the fixture. The user's own session holds a different
// token, so the checks can tell whether the second sign-in stayed apart from it.
const QString issuedToken = QStringLiteral("tok-7f3a9c1e-issued");

// The user's session: signed in to both tiers, database "harbourside_prod" of organisation "o1".
api::SessionModel userSession(bool servicesToken = true)
{
    const api::SessionModel connected =
        testing_support::connectedSessionModel(QUrl("http://127.0.0.1:9"), "user-api-token", {});
    api::SessionModel withServices = testing_support::withServicesProfile(connected, connected.apiSession()->fields());
    if (servicesToken)
        return withServices;
    // A model is changed by taking its fields, editing them and building a new model, so connected
    // and withServices stay as they were.
    api::SessionModel::Fields fields = withServices.fields();
    api::MiravoltServicesSession::Fields services = fields.servicesSession->fields();
    // The services session itself remains, only without its token; that is the case in which no
    // second sign-in may start.
    services.accessToken.reset();
    fields.servicesSession = api::MiravoltServicesSession(services);
    return api::SessionModel(fields);
}

// The second sign-in's server calls: each attempt is recorded and answered at once.
struct FakeSignIn {
    struct Attempt {
        api::SessionModel model;
        // The lifetime as it reached the server call; empty if none was passed on.
        std::optional<int> minutes;
    };
    std::vector<Attempt> attempts;
    // Left unset, every attempt succeeds through signedIn(). It is read at each call, so a test
    // can change it after operations() was handed out.
    std::function<meta::Result<api::SessionModel>(const api::SessionModel &)> answer;
    // The lifetime in minutes and the device id of each request for an authorization code.
    std::vector<std::pair<int, QString>> connectorRequests;
    // Only success or failure counts: the text of a success is not used, as postDownload makes its
    // own response.
    meta::Result<QString> connectorAnswer = meta::Result<QString>::success(QString());

    // The callbacks hold this, so the FakeSignIn must outlive whatever received the operations.
    shell::SelectEnvironmentOperations operations()
    {
        shell::SelectEnvironmentOperations ops;
        ops.authenticateWithAndConnectToApplication =
            [this](api::SessionModel model, api::RegisteredDatabase, api::RegisteredApplication, bool,
                   std::optional<int> minutes) -> QCoro::Task<meta::Result<api::SessionModel>> {
            // Noted before the answer is made, so refused attempts are counted as well.
            attempts.push_back({model, minutes});
            co_return answer ? answer(model) : signedIn(model);
        };
        ops.obtainApplicationAuthorizationCode =
            [this](api::SessionModel model, api::RegisteredDatabase database, api::RegisteredApplication application,
                   bool, std::optional<int> minutes) -> QCoro::Task<meta::Result<api::SessionModel>> {
            // A missing lifetime would show up as 0, which is none of the offered ones.
            connectorRequests.emplace_back(minutes.value_or(0), model.sessionParameters().sessionInfo().deviceID());
            api::SessionModel::Fields fields = model.fields();
            fields.apiSession = fields.apiSession->withOtpCredentials(application, "code", "http://127.0.0.1:9/auth",
                                                                      database);
            co_return meta::Result<api::SessionModel>::success(api::SessionModel(fields));
        };
        ops.postDownload = [this](api::SessionModel, QUrl, QByteArray) -> QCoro::Task<meta::Result<api::TransferResponse>> {
            // Passes the same error on under the result type that this call returns.
            if (connectorAnswer.isFailure())
                co_return connectorAnswer.castError<api::TransferResponse>();
            api::TransferResponse response;
            response.status = 200;
            response.body = "PK connector";
            co_return meta::Result<api::TransferResponse>::success(response);
        };
        ops.offlineModeActive = [] { return false; };
        return ops;
    }

    // Changes only the token and the expired flag; the rest, such as the device id, comes back as
    // it was sent. The model must already have an API session, which is read without a check.
    static meta::Result<api::SessionModel> signedIn(const api::SessionModel &model)
    {
        api::MiravoltApiSession::Fields api = model.apiSession()->fields();
        api.accessToken = issuedToken;
        api.sessionExpired = false;
        return meta::Result<api::SessionModel>::success(model.withApiSession(api::MiravoltApiSession(api)));
    }
};

// Stands in for the page around the state: each hook appends to a list or raises a counter, so a
// test can check both what happened and how often.
struct Recorded {
    std::vector<QString> snacks;
    std::vector<QString> copies;
    std::vector<QString> messages;
    std::vector<QString> proposedNames;
    // Empty stands for a save dialog that was cancelled, which is also how each test starts.
    std::optional<QString> chosenPath;
    int errors = 0;
    int closes = 0;

    // The hooks hold this, so the Recorded must outlive the state that uses them.
    CreateTokenState::Hooks hooks()
    {
        CreateTokenState::Hooks hooks;
        hooks.snackBar = [this](const QString &text) { snacks.push_back(text); };
        hooks.copyToken = [this](const QString &token) { copies.push_back(token); };
        hooks.chooseConnectorPath = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            // The name is noted even if the dialog is then cancelled.
            proposedNames.push_back(name);
            co_return std::optional<QString>(chosenPath); // a copy: QCoro moves from a returned lvalue
        };
        hooks.showMessage = [this](QString message) -> QCoro::Task<void> {
            messages.push_back(message);
            co_return;
        };
        hooks.showError = [this](meta::FailurePtr) { ++errors; };
        hooks.close = [this] { ++closes; };
        return hooks;
    }
};

// Google Test makes a new fixture for each test, so server and recorded start empty. The
// notification poster is global, hence the swap in SetUp and its return in TearDown.
class ApiTokens : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &n) { posted.push_back(n); });
    }
    void TearDown() override { meta::setNotificationPoster(previousPoster); }

    std::vector<meta::UnknownErrorNotification> posted;
    meta::NotificationPoster previousPoster;
    FakeSignIn server;
    Recorded recorded;
};

// The minutes are days x 24 x 60: 30 days are 43200, 90 are 129600 and 180 are 259200.
TEST_F(ApiTokens, LifetimesAreEqualByTheirMinutes)
{
    const std::vector<ExpiryOption> &options = admin::expiryOptions();
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0], (ExpiryOption{"30 days", 43200}));
    EXPECT_EQ(options[1], (ExpiryOption{"90 days", 129600}));
    EXPECT_EQ(options[2], (ExpiryOption{"180 days", 259200}));
    // The label takes no part in equality, so another text with 129600 minutes is the same option
    // as "90 days".
    EXPECT_EQ((ExpiryOption{"a quarter", 129600}), options[1]);
    // With no label the 90-day option is the default.
    EXPECT_EQ(admin::expiryOptionOf(std::nullopt), options[1]);
    EXPECT_EQ(admin::expiryOptionOf(QStringLiteral("180 days")), options[2]);
    EXPECT_EQ(admin::expiryHint(options[2]), "Session will expire in 180 days");
}

TEST_F(ApiTokens, TheSecondSignInIsTheApplicationsDeviceForTheChosenLifetime)
{
    CreateTokenState state(userSession(), recorded.hooks(), server.operations());
    EXPECT_FALSE(state.canCreateToken()) << "no name yet";
    state.nameEdited("Reports");
    // Made of "app", the organisation's id and the application name, so tokens with different
    // names count as different devices.
    EXPECT_EQ(state.getter().deviceID(), "app/o1/Reports");
    EXPECT_TRUE(state.canCreateToken());

    runTask(state.createToken());
    processPendingEvents();
    ASSERT_EQ(server.attempts.size(), 1u);
    EXPECT_EQ(server.attempts[0].minutes, 129600) << "90 days when the box is untouched";
    const api::SessionModel &second = server.attempts[0].model;
    EXPECT_EQ(second.sessionParameters().sessionInfo().deviceID(), "app/o1/Reports");
    // The password is dropped and the API session is marked as expired, while the services token
    // is kept: that token is what the second sign-in has to go by.
    EXPECT_FALSE(second.sessionParameters().password());
    EXPECT_TRUE(second.apiSession()->sessionExpired());
    EXPECT_FALSE(second.apiSession()->http2Enabled());
    EXPECT_EQ(second.servicesSession()->accessToken(), "services");
    // With no session shared between the two models, the issued token cannot end up in the user's
    // own session.
    EXPECT_FALSE(second.sharesSessionsWith(state.getter().sessionModel()));

    // The token is on the clipboard at once; the name freezes and only "Copy Token" remains.
    EXPECT_EQ(recorded.copies, std::vector<QString>{issuedToken});
    EXPECT_TRUE(state.hasToken());
    EXPECT_TRUE(state.disabled());
    EXPECT_FALSE(state.canCreateToken());
    // Once a token exists an edit of the name is ignored, so the name shown stays the one the
    // token was issued for.
    state.nameEdited("Something else");
    EXPECT_EQ(state.getter().applicationName(), "Reports");
    state.copyToken();
    // One copy was made when the token arrived, the other by the button.
    EXPECT_EQ(recorded.copies.size(), 2u);
    EXPECT_EQ(state.getter().sessionModel().apiSession()->accessToken(), "user-api-token")
        << "the user's own session is untouched";
}

TEST_F(ApiTokens, PickedLifetimesReachTheSignIn)
{
    for (const auto &[label, minutes] : std::vector<std::pair<std::optional<QString>, int>>{
             {QStringLiteral("30 days"), 43200}, {QStringLiteral("180 days"), 259200}, {std::nullopt, 129600}}) {
        // A new server for each row, so one attempt is expected every time. recorded is shared by
        // the rows and not looked at.
        FakeSignIn fresh;
        CreateTokenState state(userSession(), recorded.hooks(), fresh.operations());
        state.nameEdited("Reports");
        // Picking 180 days first makes the next pick count. In the last row the label is cleared,
        // and the lifetime must fall from 259200 back to 129600 instead of staying at the earlier
        // pick.
        state.expiryPicked(QStringLiteral("180 days"));
        state.expiryPicked(label);
        runTask(state.createToken());
        ASSERT_EQ(fresh.attempts.size(), 1u);
        EXPECT_EQ(fresh.attempts[0].minutes, minutes) << label.value_or("cleared").toStdString();
    }
}

// The state checks the name itself when asked to create a token, even though canCreateToken()
// already says no. An empty name and one of three characters each get their own message.
TEST_F(ApiTokens, NamesAreCheckedBeforeAnythingIsSent)
{
    CreateTokenState state(userSession(), recorded.hooks(), server.operations());
    runTask(state.createToken());
    state.nameEdited("Rep");
    runTask(state.createToken());
    EXPECT_EQ(recorded.snacks, (std::vector<QString>{"Application Name Required",
                                                      "Application Name must be greater than 3 characters"}));
    EXPECT_TRUE(server.attempts.empty());
    state.nameEdited("Repo");
    runTask(state.createToken());
    EXPECT_EQ(server.attempts.size(), 1u) << "four characters are enough";
}

TEST_F(ApiTokens, AFailedSignInPostsItsErrorAndKeepsCreateToken)
{
    // The failure replaces the default answer; the attempt itself still takes place.
    server.answer = [](const api::SessionModel &) {
        return meta::Result<api::SessionModel>(meta::Err(meta::ErrStatusCode::unhandled, "licence limit reached"));
    };
    CreateTokenState state(userSession(), recorded.hooks(), server.operations());
    state.nameEdited("Reports");
    runTask(state.createToken());
    processPendingEvents();
    EXPECT_FALSE(state.hasToken());
    // The name is not frozen after a failure, so the user can try again at once.
    EXPECT_TRUE(state.canCreateToken());
    EXPECT_TRUE(recorded.copies.empty());
    // The error goes out through the global notification poster and not through the page's hooks.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].error->toString(), "licence limit reached");
}

// The missing services token is noticed before any server call, and the user gets one posted error
// instead of a token.
TEST_F(ApiTokens, WithoutAServicesTokenNothingSignsIn)
{
    CreateTokenState state(userSession(false), recorded.hooks(), server.operations());
    state.nameEdited("Reports");
    runTask(state.createToken());
    EXPECT_TRUE(server.attempts.empty());
    EXPECT_FALSE(state.hasToken());
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(ApiTokens, TheTokenNeverReachesTheConsoleOrTheLog)
{
    // Emptied first, so that the entries checked below all come from this run.
    meta::loggingClient().clear();
    // Capturing starts before the state exists, so output from its construction is covered too.
    meta::ConsoleCapture console;
    CreateTokenState state(userSession(), recorded.hooks(), server.operations());
    state.nameEdited("Reports");
    runTask(state.createToken());
    processPendingEvents();
    // Makes sure that a token was really issued; without one, its absence from the output would
    // prove nothing.
    ASSERT_EQ(recorded.copies.size(), 1u);
    EXPECT_FALSE(console.contains(issuedToken.toStdString()));
    for (const meta::LogEntry &entry : meta::loggingClient().view())
        EXPECT_EQ(entry.toConsoleString().find(issuedToken.toStdString()), std::string::npos);
}

TEST_F(ApiTokens, TheConnectorFileIsOfferedWithPowerBISupportAndSavedWhereChosen)
{
    // Comes before the first change of a setting, so that the switch below is stored in the fake
    // and not in real preferences.
    testing_support::FakePreferenceStore preferences;
    const auto powerBI = [](bool on) {
        // Waits for the dispatch to end, so the setting is in force before the next state is
        // built.
        runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enablePowerBI()->update(on))).wait());
    };
    powerBI(false);
    {
        CreateTokenState state(userSession(), recorded.hooks(), server.operations());
        EXPECT_FALSE(state.offersConnector());
    }
    powerBI(true);
    CreateTokenState state(userSession(), recorded.hooks(), server.operations());
    EXPECT_TRUE(state.offersConnector());
    state.nameEdited("Reports");

    // A cancelled save dialog stops.
    runTask(state.createPowerBIConnector());
    EXPECT_EQ(recorded.proposedNames, std::vector<QString>{"Miravolt - Reports.mez"});
    // The path is asked for before the server is, so cancelling costs no request.
    EXPECT_TRUE(server.connectorRequests.empty());

    QTemporaryDir folder;
    recorded.chosenPath = folder.filePath("Miravolt - Reports.mez");
    state.expiryPicked(QStringLiteral("30 days"));
    runTask(state.createPowerBIConnector());
    ASSERT_EQ(server.connectorRequests.size(), 1u);
    // The 30 days picked above, in minutes: the connector uses the same lifetime box as the token.
    EXPECT_EQ(server.connectorRequests[0].first, 43200);
    EXPECT_EQ(recorded.messages, std::vector<QString>{"Connector Saved: " + *recorded.chosenPath});
    EXPECT_EQ(recorded.closes, 1);

    // A failure with a message shows it there and the page stays.
    server.connectorAnswer = meta::Result<QString>(meta::Err(meta::ErrStatusCode::unhandled, "connector refused"));
    runTask(state.createPowerBIConnector());
    EXPECT_EQ(recorded.messages.back(), "connector refused");
    // Still 1 from the saved connector before. The refusal had a text, so it went to showMessage
    // and the general error hook stayed unused.
    EXPECT_EQ(recorded.closes, 1);
    EXPECT_EQ(recorded.errors, 0);
    powerBI(false);
}

// Runs the forms' dialog with the real issuer over the fake server, first with a success and then
// with a refusal.
TEST_F(ApiTokens, TheFormsTokenDialogGetsItsTokenFromTheSecondSignIn)
{
    // The issuer is a global of the forms, so the previous one is kept and put back at the end.
    const std::shared_ptr<form::ApiTokenIssuer> previous =
        form::setApiTokenIssuer(admin::makeApiTokenIssuer(server.operations()));
    // The dialog is given no session, so the issuer has to find the user's as the current one.
    testing_support::ScopedSession session(userSession());
    std::vector<std::pair<bool, QString>> messages;
    std::optional<QString> token;
    form::GenerateTokenModel dialog({.onToken = [&](const std::optional<QString> &t) { token = t; },
                                     .onMessage = [&](bool ok, const QString &m) { messages.emplace_back(ok, m); },
                                     .onClose = [] {}});
    dialog.setApplicationName("Reports");
    dialog.generate();
    // generate() returns before the token is there, so the first message is what marks the end.
    testing_support::waitFor([&] { return !messages.empty(); });
    EXPECT_EQ(messages.back(), std::make_pair(true, QStringLiteral("Successfully generated token")));
    EXPECT_EQ(token, issuedToken);

    // The issuer already holds the operations, but they look at answer on each call, so this
    // applies to the next generate().
    server.answer = [](const api::SessionModel &) {
        return meta::Result<api::SessionModel>(meta::Err(meta::ErrStatusCode::unhandled, "refused"));
    };
    dialog.generate();
    testing_support::waitFor([&] { return messages.size() == 2; });
    // The dialog shows its own general text; the server's "refused" does not appear in it.
    EXPECT_EQ(messages.back(), std::make_pair(false, QStringLiteral("Error generating token")));
    form::setApiTokenIssuer(previous);
}

} // namespace api_token_test
