// The saved session: what the store writes under "__SESSION__", in which order, and how it
// reads it back at the next start.
#include "session_store_fixture.h"

#include "api/session/session_document.h"
#include "meta/log/console.h"

using namespace api;
using namespace session_testing;
using namespace sign_in_testing;
using testing_support::processPendingEvents;

namespace {

using S = AuthenticationFlowStatus;

// Adds to the store's fixture a way to put a saved session into the preferences without a store
// having written it, and then to restore from it. A test that needs a second restore calls restart
// first, because a store restores once.
class SessionRestoreTest : public SessionStoreTest {
protected:
    void writeDocument(const SessionModel &model)
    {
        preferences.setText(sessionPreferenceKey, sessionModelToJson(model).dump());
    }

    // Dispatches restoreSession and lets the restore and what it dispatched run.
    void restore()
    {
        restoreSession.dispatch();
        processPendingEvents();
    }

    SessionStore &current() { return SessionStoreTest::store(); }
};

// Both turns leave the store with nothing to read: first no document exists, then one exists whose
// reads fail to decode. The result has to be the same, a signed-out session built from the
// configured addresses and the device id.
TEST_F(SessionRestoreTest, WithoutAReadableDocumentASignedOutSessionIsCreated)
{
    for (const bool undecodable : {false, true}) {
        restart();
        preferences.setReadsFailToDecode(undecodable);
        if (undecodable)
            writeDocument(connectedModel());
        const int reads = preferences.readCount();
        meta::ConsoleCapture console;
        restore();
        // Three reads are made before the store gives up. Counting from reads keeps the second
        // turn independent of the first. Where the text is read but does not fit the model, as in
        // the next test, one read is enough.
        EXPECT_EQ(preferences.readCount(), reads + 3) << undecodable;
        EXPECT_TRUE(console.contains("SessionStore: creating a session\n")) << console.text();
        EXPECT_FALSE(console.contains("SessionStore: restored session"));
        EXPECT_TRUE(current().restored());
        const SessionModel &model = current().model();
        EXPECT_EQ(model.status(), SessionStatus::no_session);
        EXPECT_TRUE(model.userSignedOut());
        EXPECT_EQ(model.sessionParameters().sessionInfo().servicesAddress(), services);
        EXPECT_EQ(model.sessionParameters().sessionInfo().signInAddress(), session_testing::signIn);
        EXPECT_EQ(model.sessionParameters().sessionInfo().deviceID(), QStringLiteral("Dev1"));
        EXPECT_TRUE(runner.requests.empty());
    }
}

TEST_F(SessionRestoreTest, ADocumentThatFailsToDecodeEndsTheAttemptsWithoutShowingItsValues)
{
    SessionModel::Fields fields = connectedModel().fields();
    MiravoltApiSession::Fields api = fields.apiSession->fields();
    api.accessToken = QStringLiteral("SECRET-API-TOKEN");
    fields.apiSession = MiravoltApiSession(api);
    nlohmann::ordered_json document = sessionModelToJson(SessionModel(fields));
    // A string stands where a flag belongs, so decoding the model fails. The value itself carries
    // the marker SECRET: an error message that quoted it would be caught below, while the name of
    // the field has to be shown.
    document["apiSession"]["http2Enabled"] = "SECRET-VALUE";
    preferences.setText(sessionPreferenceKey, document.dump());

    meta::ConsoleCapture console;
    restore();
    EXPECT_EQ(preferences.readCount(), 1);
    EXPECT_TRUE(console.contains("SessionStore: failed to load session, err: ")) << console.text();
    EXPECT_TRUE(console.contains("http2Enabled")) << console.text();
    EXPECT_FALSE(console.contains("SECRET")) << console.text();
    EXPECT_TRUE(console.contains("SessionStore: creating a session\n"));
    EXPECT_EQ(current().model().status(), SessionStatus::no_session);
}

TEST_F(SessionRestoreTest, ASessionOnAnEnvironmentNoLongerConfiguredIsReplaced)
{
    writeDocument(connectedModel());
    // Installed after the document is written, so the saved session names addresses the
    // configuration no longer knows. It is read without error, found not valid and replaced by a
    // new session on the one endpoint left.
    DeploymentConfiguration::install(DeploymentConfiguration({MiravoltServicesEndpointConfiguration(
        QStringLiteral("new"), QUrl(QStringLiteral("https://id3.example.org")),
        QUrl(QStringLiteral("https://services3.example.org")))}));
    meta::ConsoleCapture console;
    restore();
    EXPECT_TRUE(console.contains("SessionStore: restored session\nSessionStore: no valid session could be restored\n"
                                 "SessionStore: creating a session\n"))
        << console.text();
    EXPECT_EQ(current().model().status(), SessionStatus::no_session);
    EXPECT_EQ(current().model().sessionParameters().sessionInfo().servicesAddress(),
              QUrl(QStringLiteral("https://services3.example.org")));
}

// The device settings are applied at start, before the saved session is read ("Enable features
// in development" on sent every restart back to sign in): a switch of either flag then leaves
// the start to the saved session, which keeps both.
TEST_F(SessionRestoreTest, AFlagSwitchedBeforeTheRestoreLeavesTheStartToTheSavedSession)
{
    for (const bool http2 : {false, true}) {
        restart();
        SessionModel saved = connectedModel().toggleFeaturesInDevelopment(true);
        if (http2)
            saved = saved.toggleHttp2(true);
        writeDocument(saved);
        // Called on a store that has not restored yet. If the switch counted as a model being set,
        // the restore would be skipped, as in the next test, and the saved tokens would be lost to
        // this start.
        if (http2)
            current().enableHttp2(true);
        else
            current().enableFeaturesInDevelopment(true);
        processPendingEvents();
        meta::ConsoleCapture console;
        restore();
        EXPECT_TRUE(console.contains("SessionStore: restored session\n")) << http2 << console.text();
        // Online, the restored session goes on to the environment choice.
        EXPECT_EQ(current().model().status(), SessionStatus::logged_in) << http2;
        EXPECT_EQ(current().model().apiSession()->accessToken(), connectedModel().apiSession()->accessToken());
        EXPECT_TRUE(current().model().enableFeaturesInDevelopment()) << http2;
        EXPECT_EQ(current().model().apiSession()->http2Enabled(), http2);
    }
}

TEST_F(SessionRestoreTest, TheRestoreRunsOncePerRun)
{
    restore();
    const int reads = preferences.readCount();
    restore();
    EXPECT_EQ(preferences.readCount(), reads);

    // A model set before the restore makes it needless too.
    restart();
    setModel(connectedModel());
    restore();
    // The count is still the one from the first store: neither the restart nor the second restore
    // read the preferences.
    EXPECT_EQ(preferences.readCount(), reads);
    EXPECT_EQ(current().model().status(), SessionStatus::connected);
}

TEST_F(SessionRestoreTest, AConnectedSessionComesBackToTheEnvironmentSelectionWhenOnline)
{
    // The session moves on to the environment choice just where there is a network and offline
    // mode is off; either obstacle alone keeps it connected.
    const struct {
        bool network;
        bool offline;
        std::vector<SessionStatus> statuses;
    } cases[] = {
        {true, false, {SessionStatus::connected, SessionStatus::logged_in}},
        {false, false, {SessionStatus::connected}},
        {true, true, {SessionStatus::connected}},
    };
    for (const auto &c : cases) {
        restart();
        events.clear();
        network = c.network;
        offline = c.offline;
        writeDocument(connectedModel());
        std::vector<SessionStatus> statuses;
        QObject::connect(&current(), &SessionStore::changed, &current(), [&] {
            if (!current().restored())
                return; // the restore's own notice, before the model is set
            // Several notices can carry the same status; only a change is recorded, so connected,
            // connected, logged_in becomes the two entries the first case expects.
            if (statuses.empty() || statuses.back() != current().model().status())
                statuses.push_back(current().model().status());
        });
        meta::ConsoleCapture console;
        restore();
        EXPECT_TRUE(console.contains("SessionStore: restored session\n"));
        EXPECT_EQ(statuses, c.statuses) << c.network << c.offline;
        // Two statuses mean one switch, a single status means none.
        EXPECT_EQ(std::count(events.begin(), events.end(), "switchEnvironment true"), c.statuses.size() - 1);
        // The tokens came back with the model; the password did not.
        EXPECT_EQ(current().model().apiSession()->accessToken(), QStringLiteral("T"));
        EXPECT_EQ(current().model().servicesSession()->accessToken(), QStringLiteral("S"));
        EXPECT_FALSE(current().model().sessionParameters().password());
    }
}

TEST_F(SessionRestoreTest, ASignedInSessionRestoredWaitingForThePasswordRunsTheFlow)
{
    network = false;
    writeDocument(signedInModel(S::password_required, QStringLiteral("pw"), std::nullopt));
    // The flow ends in the state the saved model already had, so the final status cannot tell
    // whether it ran; the printed reports can. A report prints the state before it, so
    // refresh_required appears once the flow has moved past it.
    meta::ConsoleCapture console;
    restore();
    // The flow ran and stopped where it has to: no password survives a restart.
    EXPECT_TRUE(console.contains("AuthenticationFlowState(AuthenticationFlowStatus.refresh_required)\n"))
        << console.text();
    EXPECT_FALSE(current().flowInProgress());
    ASSERT_TRUE(current().model().authenticationState());
    EXPECT_EQ(current().model().authenticationState()->status(), S::password_required);
    EXPECT_FALSE(current().model().authenticationState()->error());
    EXPECT_TRUE(runner.requests.empty());
}

TEST_F(SessionRestoreTest, SavesLandInTheOrderTheyStarted)
{
    preferences.setHoldWrites(true);
    setModel(connectedModel()); // its save is held
    runner.answers = {meta::Result<QString>::empty()};
    dispatchAndWait(signOut); // the signed-out model's save follows
    // Let the newest write held land first each time, as a slow disk might.
    while (preferences.heldWrites() > 0) {
        // The last index is the newest held write. Had both saves been started together, the
        // signed-out document would land first and the connected one would then overwrite it.
        // Running the events after a release lets a save that waited for its turn start, and the
        // loop picks it up.
        preferences.releaseWrite(preferences.heldWrites() - 1);
        processPendingEvents();
    }
    // Both saves reach the preferences; the older one is not dropped in favour of the newer.
    EXPECT_EQ(preferences.writeCount(), 2);
    const nlohmann::ordered_json saved = savedDocument();
    EXPECT_TRUE(saved["servicesSession"]["accessToken"].is_null());
    EXPECT_TRUE(saved["apiSession"]["accessToken"].is_null());

    // And the next start finds the user signed out.
    restart();
    preferences.setHoldWrites(false);
    restore();
    EXPECT_TRUE(current().model().userSignedOut());
}

TEST_F(SessionRestoreTest, AConnectedModelRoundTripsThroughTheStore)
{
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_offline(true);
    SessionModel::Fields fields = connectedModel().fields();
    MiravoltApiSession::Fields api = fields.apiSession->fields();
    api.availableFeatures = features;
    api.http2Enabled = true;
    fields.apiSession = MiravoltApiSession(api);
    // This flag and the one above are false in connectedModel, so losing either in writing or
    // reading would show as a difference.
    fields.enableFeaturesInDevelopment = true;
    setModel(SessionModel(fields));
    const nlohmann::ordered_json written = savedDocument();

    restart();
    // With a network the restored session would go on to the environment choice, and the model
    // would no longer equal the written one.
    network = false;
    restore();
    EXPECT_EQ(sessionModelToJson(current().model()), written);
    EXPECT_EQ(current().model().status(), SessionStatus::connected);
}

} // namespace
