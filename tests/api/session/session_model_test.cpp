/*
 * Checks the text form and equality of SessionInfo, and the status, validity and operations of
 * SessionModel. A model behaves as a value: an operation leaves it as it was and returns a new
 * one, so the tests build chains of models and go back to earlier ones. The status is worked out
 * when it is asked for, from the sessions, the requested switch and the offline mode of that
 * moment. Operations that need a session throw when the model has none.
 */
#include "session_test_data.h"

#include "api/session/programming_error.h"

#include <gtest/gtest.h>

using namespace api;
using namespace session_testing;

namespace {

class SessionModelTest : public ConfiguredSessionTest {};

// The parameters are always built from the default info, so passing a session with another info is
// enough to make a model whose infos disagree.
SessionModel model(std::optional<MiravoltServicesSession> services, std::optional<MiravoltApiSession> api,
                   bool switchRequested = false)
{
    return SessionModel(SessionModel::Fields{
        .sessionParameters = SessionParameters(info(), QStringLiteral("pw")),
        .servicesSession = std::move(services),
        .apiSession = std::move(api),
        .switchEnvironmentRequested = switchRequested,
    });
}

// Needs no installed configuration, so it runs without the fixture.
TEST(SessionInfoTest, TextFormEqualityAndWithUser)
{
    const SessionInfo full(services, signIn, QStringLiteral("Dev1"), QStringLiteral("Ann@Example.org"),
                           QStringLiteral("D1"), QStringLiteral("A1"));
    // The user name is percent-encoded, because a bare @ would be taken for the one in front of
    // the host. The text is in lower case and the keys are in alphabetical order.
    EXPECT_EQ(full.toString(), QStringLiteral("session://ann%40example.org@id.example.org?applicationid=a1&databaseid=d1&"
                                              "deviceid=dev1&serviceshost=id.example.org"));
    // One id is missing and the other is an empty text. Both are written the same way, as a key
    // without "=" and value.
    const SessionInfo bare(services, signIn, QStringLiteral("Dev1"), QStringLiteral("Ann@Example.org"), std::nullopt,
                           QString());
    EXPECT_TRUE(bare.toString().endsWith(QStringLiteral("?applicationid&databaseid&deviceid=dev1&serviceshost=id.example.org")));

    // This info differs from the full one in letter case and in the services address, neither of
    // which counts for equality.
    const SessionInfo otherCaseAndServices(QUrl(QStringLiteral("https://elsewhere.example.org")),
                                           QUrl(QStringLiteral("https://ID.example.org")), QStringLiteral("DEV1"),
                                           QStringLiteral("ann@example.org"), QStringLiteral("d1"), QStringLiteral("a1"));
    EXPECT_EQ(full, otherCaseAndServices);
    // Equal infos must have equal hashes, or a hash container would treat them as different keys.
    EXPECT_EQ(full.hash(), otherCaseAndServices.hash());
    EXPECT_NE(full, bare);

    // Another user keeps the addresses and the device id, here still with its capital letter, but
    // not the database and application ids.
    const SessionInfo bob = full.withUser(QStringLiteral("bob"));
    EXPECT_EQ(bob.username(), QStringLiteral("bob"));
    EXPECT_EQ(bob.servicesAddress(), services);
    EXPECT_EQ(bob.signInAddress(), signIn);
    EXPECT_EQ(bob.deviceID(), QStringLiteral("Dev1"));
    EXPECT_FALSE(bob.databaseID());
    EXPECT_FALSE(bob.applicationID());
}

TEST_F(SessionModelTest, StatusAndValidity)
{
    // Equality ignores the services address, so sessions with this info still agree with each
    // other. What makes the model invalid is that the address pair is not a configured one.
    const SessionInfo unknownPair = info({}, {}, QUrl(QStringLiteral("https://id.example.org")),
                                         QUrl(QStringLiteral("https://unknown.example.org")));
    // This session has a token but no profile, the next one a profile but no token. Being signed
    // in takes both.
    MiravoltServicesSession noProfile(MiravoltServicesSession::Fields{.sessionInfo = info(), .accessToken = QStringLiteral("S")});
    MiravoltServicesSession noToken(MiravoltServicesSession::Fields{.sessionInfo = info(), .profile = profile()});
    struct Case {
        const char *name;
        SessionModel model;
        bool offline;
        SessionStatus status;
        bool valid;
    };
    // The rows show the order of the decision. Without a services token and profile the status is
    // no_session, even if an API session exists. Next, a missing or fresh API session, or a switch
    // requested while online, gives logged_in; otherwise it is connected. Validity is a separate
    // question: with differing infos the status is still connected, but the model is not valid.
    const std::vector<Case> cases = {
        {"no sessions", model(std::nullopt, std::nullopt), false, SessionStatus::no_session, true},
        {"no profile", model(noProfile, std::nullopt), false, SessionStatus::no_session, true},
        {"no services token", model(noToken, apiSession()), false, SessionStatus::no_session, true},
        {"no API session", model(servicesSession(), std::nullopt), false, SessionStatus::logged_in, true},
        {"connected", model(servicesSession(), apiSession()), false, SessionStatus::connected, true},
        {"switch requested", model(servicesSession(), apiSession(), true), false, SessionStatus::logged_in, true},
        {"switch requested offline", model(servicesSession(), apiSession(), true), true, SessionStatus::connected, true},
        {"unknown environment, infos agree", model(servicesSession(unknownPair), apiSession(unknownPair)), false,
         SessionStatus::logged_in, false},
        {"differing infos", model(servicesSession(info(QStringLiteral("D2"))), apiSession()), false,
         SessionStatus::connected, false},
        {"fresh API session", model(servicesSession(), MiravoltApiSession::fresh(info())), false,
         SessionStatus::logged_in, true},
    };
    for (const Case &c : cases) {
        // The models were all built while online. Setting the flag here is enough, because the
        // status asks for the offline mode at each call.
        offline = c.offline;
        EXPECT_EQ(c.model.status(), c.status) << c.name;
        EXPECT_EQ(c.model.isValid(), c.valid) << c.name;
        EXPECT_EQ(c.model.readyToNavigate(), c.status == SessionStatus::connected) << c.name;
    }
}

TEST_F(SessionModelTest, SignedOutAndApiHost)
{
    const SessionModel signedOut = SessionModel::noSession(SessionParameters(info()));
    EXPECT_TRUE(signedOut.userSignedOut());
    // The same model answers differently once offline mode is on: it no longer counts as signed
    // out and reports no requested switch.
    offline = true;
    EXPECT_FALSE(signedOut.userSignedOut());
    EXPECT_FALSE(signedOut.switchEnvironmentRequested());
    offline = false;
    // The host belongs to the API session, so being signed in to the services alone does not give
    // one.
    EXPECT_FALSE(model(servicesSession(), std::nullopt).apiHost());
    EXPECT_EQ(model(servicesSession(), apiSession()).apiHost(), QStringLiteral("https://api.example.org"));
}

// The steps build on each other: signedIn leads to connected, and connected to full, from which
// most of the later models are made. A change to an early step therefore alters what the later
// checks see.
TEST_F(SessionModelTest, Operations)
{
    // signIn after a model that held only a database id carries neither id over.
    const SessionModel partial(SessionModel::Fields{
        .sessionParameters = SessionParameters(info(QStringLiteral("D1"))),
        .enableFeaturesInDevelopment = true,
    });
    MiravoltServicesSession fresh = servicesSession(info({}, {}, signIn, services));
    const SessionModel signedIn = partial.signIn({fresh, QStringLiteral("pw")});
    EXPECT_FALSE(signedIn.sessionParameters().sessionInfo().databaseID());
    EXPECT_FALSE(signedIn.sessionParameters().sessionInfo().applicationID());
    EXPECT_EQ(signedIn.sessionParameters().sessionInfo().username(), QStringLiteral("ann@example.org"));
    ASSERT_TRUE(signedIn.authenticationState());
    // The user has signed in but has not chosen an environment yet, so the next step is a
    // selection and not an error.
    EXPECT_EQ(signedIn.authenticationState()->status(), AuthenticationFlowStatus::application_selection_required);
    EXPECT_FALSE(signedIn.authenticationState()->error());
    // signIn requests the switch although its state carries no error; the rule about errors
    // further down belongs to withAuthenticationState.
    EXPECT_TRUE(signedIn.switchEnvironmentRequested());
    EXPECT_TRUE(signedIn.enableFeaturesInDevelopment());
    EXPECT_EQ(signedIn.servicesSession()->refreshToken(), QStringLiteral("R"));
    // signIn leaves an API session in the model, but one marked as expired and so not usable for a
    // connection.
    EXPECT_TRUE(signedIn.apiSession()->sessionExpired());

    // withApiSession drops the refresh token and the code.
    const SessionModel connected = signedIn.withApiSession(apiSession(info(QStringLiteral("D1"), QStringLiteral("A1"))));
    EXPECT_FALSE(connected.servicesSession()->refreshToken());
    EXPECT_FALSE(connected.servicesSession()->authCode());
    // The access token and the password stay, and the pending selection state is cleared.
    EXPECT_EQ(connected.servicesSession()->accessToken(), QStringLiteral("S"));
    EXPECT_EQ(connected.sessionParameters().password(), QStringLiteral("pw"));
    EXPECT_FALSE(connected.authenticationState());

    // Invalid credentials drop the password; another message keeps it. A switch is
    // requested exactly when the state carries an error.
    const auto failure = [](const char *message) {
        // Status 400 and the code invalid_grant are the same for both failures made here, so only
        // the message can decide whether the password is dropped.
        return std::make_shared<const meta::HttpServiceError>("https://id.example.org", "POST", "/identity/connect/token",
                                                              400, "invalid_grant", message);
    };
    const SessionModel rejected = connected.withAuthenticationState(
        AuthenticationFlowState(AuthenticationFlowStatus::password_required, failure("invalid credentials")));
    EXPECT_FALSE(rejected.sessionParameters().password());
    EXPECT_TRUE(rejected.switchEnvironmentRequested());
    const SessionModel otherError = connected.withAuthenticationState(
        AuthenticationFlowState(AuthenticationFlowStatus::password_required, failure("invalid refresh token")));
    EXPECT_EQ(otherError.sessionParameters().password(), QStringLiteral("pw"));
    EXPECT_TRUE(otherError.switchEnvironmentRequested());
    // Starts from the rejected model, so this shows that the error state is replaced and the
    // switch it caused is withdrawn.
    const SessionModel expected = rejected.reAuthenticate();
    EXPECT_FALSE(expected.switchEnvironmentRequested());
    EXPECT_EQ(expected.authenticationState()->status(), AuthenticationFlowStatus::authentication_expected);

    // disconnect keeps application, database and HTTP/2; drops token, code, summary, features.
    const SessionModel full = connected.withApiSession(
        apiSession(info(QStringLiteral("D1"), QStringLiteral("A1")), summary("4.4.3"),
                   std::make_shared<miravolt_api::AvailableFeatures>()).enableHttp2(true));
    // The full model was given a summary, features and HTTP/2 beforehand, so there is something to
    // drop and something to keep.
    const SessionModel disconnected = full.disconnect();
    const MiravoltApiSession &api = *disconnected.apiSession();
    EXPECT_TRUE(api.application() && api.database() && api.http2Enabled() && api.sessionExpired());
    EXPECT_FALSE(api.accessToken() || api.authCode() || api.summary() || api.availableFeatures());
    EXPECT_TRUE(disconnected.switchEnvironmentRequested());
    EXPECT_EQ(disconnected.authenticationState()->status(), AuthenticationFlowStatus::application_selection_required);

    // toggleHttp2 keeps summary and features.
    const SessionModel toggled = full.toggleHttp2(false);
    // The full model still has its summary here, because disconnect returned a new model and did
    // not change it.
    EXPECT_FALSE(toggled.apiSession()->http2Enabled());
    EXPECT_TRUE(toggled.apiSession()->summary() && toggled.apiSession()->availableFeatures());

    // selectEnvironment takes the ids from the environment's API session.
    const SessionModel selected = signedIn.selectEnvironment({apiSession(), *signedIn.servicesSession()});
    // The signed-in model holds no ids, so D1 and A1 can only have come from the API session
    // passed in.
    EXPECT_EQ(selected.sessionParameters().sessionInfo().databaseID(), QStringLiteral("D1"));
    EXPECT_EQ(selected.sessionParameters().sessionInfo().applicationID(), QStringLiteral("A1"));
    // Choosing an environment completes what signIn left open, so the requested switch and the
    // selection state both go.
    EXPECT_FALSE(selected.switchEnvironmentRequested());
    EXPECT_FALSE(selected.authenticationState());

    // signOut keeps the session info, forgets the password and clears the development flag.
    const SessionModel out = full.toggleFeaturesInDevelopment(true).signOut();
    EXPECT_FALSE(out.sessionParameters().password());
    // The info is kept whole, so it still compares equal to that of the model before signing out.
    EXPECT_EQ(out.sessionParameters().sessionInfo(), full.sessionParameters().sessionInfo());
    // The flag was switched on just before signOut, otherwise this check would pass without
    // signOut doing anything.
    EXPECT_FALSE(out.enableFeaturesInDevelopment());
    EXPECT_EQ(out.authenticationState()->status(), AuthenticationFlowStatus::password_required);
    EXPECT_EQ(out.status(), SessionStatus::no_session);

    // withProfilePicture replaces only the picture and drops the code.
    const SessionModel pictured = signedIn.withProfilePicture(std::string("data:new"));
    EXPECT_EQ(pictured.servicesSession()->profile()->profilePicture, "data:new");
    EXPECT_EQ(pictured.servicesSession()->profile()->firstName, "Ann");
    // The refresh token stays here, whereas withApiSession drops it.
    EXPECT_EQ(pictured.servicesSession()->refreshToken(), QStringLiteral("R"));

    // Operations that need a session raise a programming error without one.
    const SessionModel bare(SessionModel::Fields{.sessionParameters = SessionParameters(info())});
    EXPECT_THROW(bare.switchEnvironment(true), ProgrammingError);
    EXPECT_THROW(bare.disconnect(), ProgrammingError);
    EXPECT_THROW(bare.toggleHttp2(true), ProgrammingError);
    // The same call works on a model that has sessions, so the throw above is due to the missing
    // session and not to the argument.
    EXPECT_EQ(full.switchEnvironment(true).switchEnvironmentRequested(), true);
}

// Staff are recognised by the user name or by the organisation. Development features need a staff
// user, and the environment is judged by the services address.
TEST_F(SessionModelTest, StaffAndDeveloperEnvironment)
{
    const auto staffModel = [](std::string username, std::string organisation, QUrl servicesAddress = services) {
        MiravoltServicesSession s(MiravoltServicesSession::Fields{
            .sessionInfo = info({}, {}, signIn, servicesAddress),
            .accessToken = QStringLiteral("S"),
            .profile = profile(std::move(username), std::move(organisation)),
        });
        // The development flag is on in every model made here, so whether the features show
        // depends on the user alone.
        return SessionModel(SessionModel::Fields{
            .sessionParameters = SessionParameters(info()), .servicesSession = s, .enableFeaturesInDevelopment = true});
    };
    // The letter case of the user name does not matter, and more than one mail domain counts.
    EXPECT_TRUE(staffModel("ANN@EXAMPLE.COM", "Other").isMiravoltStaff());
    EXPECT_TRUE(staffModel("ann@example.net", "Other").isMiravoltStaff());
    // The bare domain without an @ is not enough.
    EXPECT_FALSE(staffModel("example.com", "Other").isMiravoltStaff());
    // The same user name now passes, so here the organisation name decides.
    EXPECT_TRUE(staffModel("example.com", "MAKER LTD").isMiravoltStaff());
    // Without a profile there is neither a user name nor an organisation to judge by, and the
    // answer is no.
    EXPECT_FALSE(model(MiravoltServicesSession(info()), std::nullopt).isMiravoltStaff());
    EXPECT_TRUE(staffModel("ann@example.com", "").showFeaturesInDevelopment());
    EXPECT_FALSE(staffModel("ann@harbourside.test", "").showFeaturesInDevelopment());

    // The default services address is not a developer one. The next line changes nothing but that
    // address and gets the opposite answer.
    EXPECT_FALSE(staffModel("a", "").isDeveloperEnvironment());
    EXPECT_TRUE(staffModel("a", "", QUrl(QStringLiteral("https://services2.example.org"))).isDeveloperEnvironment());
    // With no services session there is no address to look at, so the answer is no rather than an
    // exception.
    EXPECT_FALSE(model(std::nullopt, std::nullopt).isDeveloperEnvironment());
}

} // namespace
