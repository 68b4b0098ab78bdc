/*
 * Checks how a SessionModel is written as a JSON document, how it is read back and which documents
 * are refused. A helper builds one connected model with its sessions filled in; the tests write
 * it, or change a copy of its document, and send the result through text before reading it. The
 * password is never part of the written document and is ignored if one is found there. Failures
 * name the path of the offending key but must not quote its value. The last test is separate and
 * covers the console output that compares two session infos.
 */
#include "session_test_data.h"
#include "wire/json_text.h"

#include "api/session/session_document.h"
#include "meta/log/console.h"
#include "wire/forms/kept_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace api;
using namespace session_testing;
using Json = nlohmann::ordered_json;

namespace {

// The shared base supplies the configuration and the `offline` flag, which a test may change
// between two writes.
class SessionDocumentTest : public ConfiguredSessionTest {};

// A PEM text with a byte above 127, as a chain may carry in its comments.
const QByteArray chain = QByteArrayLiteral("-----BEGIN CERTIFICATE-----\nMIIB\xc3\xa9\n-----END CERTIFICATE-----\n");

// Builds the model that the tests below start from. The token texts all contain "token-value",
// which the refusal test searches for to prove that no token leaks into a failure text.
SessionModel documentConnectedModel(bool switchRequested = false)
{
    // The parameters and both sessions share this info, because a model whose infos differ does
    // not count as valid.
    const SessionInfo connected = info(QStringLiteral("D1"), QStringLiteral("A1"));
    // The chosen fields cover different shapes: a text, a flag and a number wrapped in a message
    // of its own.
    auto summary = std::make_shared<miravolt_api::SessionSummary>();
    summary->set_apiversion("4.4.3");
    summary->set_isadmin(true);
    summary->mutable_contractorid()->set_value(12);
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_documents(true);
    return SessionModel(SessionModel::Fields{
        .sessionParameters = SessionParameters(connected, QStringLiteral("password-value")),
        .servicesSession = MiravoltServicesSession(MiravoltServicesSession::Fields{
            .sessionInfo = connected,
            .connectionOptions = ConnectionOptions(chain),
            .accessToken = QStringLiteral("services-access-token-value"),
            .refreshToken = QStringLiteral("refresh-token-value"),
            .authRedirectUri = QStringLiteral("https://id.example.org/auth"),
            .profile = profile(),
        }),
        .apiSession = MiravoltApiSession(MiravoltApiSession::Fields{
            .sessionInfo = connected,
            .connectionOptions = ConnectionOptions(chain),
            .accessToken = QStringLiteral("api-access-token-value"),
            .application = application(),
            .database = database(),
            .sessionExpired = false,
            .summary = std::move(summary),
            .availableFeatures = std::move(features),
            .http2Enabled = true,
        }),
        .switchEnvironmentRequested = switchRequested,
        .enableFeaturesInDevelopment = true,
    });
}

// Written as the store would: to text and back.
meta::Result<SessionModel> throughText(const Json &document)
{
    // Going through text means that the reader sees the value types the parser produces, not those
    // a test case happened to put into the document in C++.
    return sessionModelFromJson(wire::parseJsonText(document.dump()));
}

// The whole text is compared, so the order of the keys is checked as well; the ordered JSON type
// keeps them as they were inserted.
TEST_F(SessionDocumentTest, ASignedOutModelIsWrittenKeyByKeyWithNullsAndWithoutThePassword)
{
    // A signed-out model still has both session objects. They hold little more than the session
    // info, so they are written as objects full of nulls and not as null.
    const SessionModel signedOut = SessionModel::noSession(
        SessionParameters(SessionInfo(services, signIn, QStringLiteral("dev1"), QStringLiteral("ann@example.org")),
                          QStringLiteral("password-value")));
    // The same info is written in three places. Ids that are not set appear as null and are not
    // left out.
    const std::string sessionInfo = R"({"servicesAddress":"https://services.example.org",)"
                                    R"("signInAddress":"https://id.example.org","deviceID":"dev1",)"
                                    R"("username":"ann@example.org","databaseID":null,"applicationID":null})";
    EXPECT_EQ(sessionModelToJson(signedOut).dump(),
              R"({"sessionParameters":{"sessionInfo":)" + sessionInfo + R"(},"servicesSession":{"sessionInfo":)" +
                  sessionInfo +
                  R"(,"connectionOptions":null,"accessToken":null,"refreshToken":null,"authCode":null,)"
                  R"("authRedirectUri":null,"profile":null},"apiSession":{"sessionInfo":)" +
                  sessionInfo +
                  R"(,"connectionOptions":null,"accessToken":null,"application":null,"database":null,)"
                  R"("authCode":null,"authRedirectUri":null,"sessionExpired":true,"summary":null,)"
                  R"("availableFeatures":null,"http2Enabled":false},"switchEnvironmentRequested":true,)"
                  R"("authenticationState":{"status":"password_required"},"enableFeaturesInDevelopment":false})");
}

TEST_F(SessionDocumentTest, AConnectedModelRoundTripsWithoutItsPassword)
{
    const SessionModel model = documentConnectedModel();
    // Guards the starting point: the status compared after reading would prove little if the model
    // were not connected to begin with.
    ASSERT_EQ(model.status(), SessionStatus::connected);
    const Json document = sessionModelToJson(model);

    const Json &api = document["apiSession"];
    // Messages are keyed by field number instead of name. The version text is under 2, the admin
    // flag under 9, and the contractor id under 15, as a nested message with its value 12 under 1.
    EXPECT_EQ(api["summary"].dump(), R"({"2":"4.4.3","9":true,"15":{"1":12}})");
    EXPECT_EQ(api["availableFeatures"].dump(), R"({"3":true})");
    const Json &bytes = document["servicesSession"]["connectionOptions"]["utf8PemEncodedServerCertificateChain"];
    // The chain is written as an array with one number for each byte, so the array is as long as
    // the byte array.
    ASSERT_EQ(bytes.size(), std::size_t(chain.size()));
    // The first byte is a hyphen, 45. The header line takes 27 bytes, its line break 1 and "MIIB"
    // 4, so index 32 holds the first byte above 127. It must be written as 195 and not as the
    // negative number a signed char would give.
    EXPECT_EQ(bytes[0], 45);
    EXPECT_EQ(bytes[32], 0xc3);
    // The search runs over the whole text, so the password may not turn up under any key.
    EXPECT_EQ(document.dump().find("password-value"), std::string::npos);

    const meta::Result<SessionModel> read = throughText(document);
    ASSERT_TRUE(read.isSuccess()) << read.error()->toString();
    const SessionModel &restored = *read.value();
    // Writing the restored model again must give the same document, which also covers written
    // values that are not compared one by one below.
    EXPECT_EQ(sessionModelToJson(restored), document);
    // The model had a password before it was written, so this is the one difference the round trip
    // is meant to make.
    EXPECT_FALSE(restored.sessionParameters().password());
    EXPECT_EQ(restored.status(), SessionStatus::connected);
    EXPECT_EQ(restored.servicesSession()->sessionInfo().servicesAddress(), services);
    EXPECT_EQ(restored.servicesSession()->refreshToken(), QStringLiteral("refresh-token-value"));
    EXPECT_EQ(restored.servicesSession()->connectionOptions()->utf8PemEncodedServerCertificateChain(), chain);
    EXPECT_EQ(restored.servicesSession()->profile(), profile());
    EXPECT_EQ(restored.apiSession()->accessToken(), QStringLiteral("api-access-token-value"));
    EXPECT_EQ(restored.apiSession()->application(), application());
    EXPECT_EQ(restored.apiSession()->database(), database());
    EXPECT_TRUE(restored.apiSession()->http2Enabled());
    EXPECT_FALSE(restored.apiSession()->sessionExpired());
    const SessionSummaryPtr &summary = restored.apiSession()->summary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->contractorid().value(), 12);
    EXPECT_EQ(restored.apiSession()->apiVersion(), "4.4.3");
    EXPECT_TRUE(restored.apiSession()->availableFeatures()->documents());
    EXPECT_FALSE(restored.authenticationState());
    EXPECT_TRUE(restored.enableFeaturesInDevelopment());
}

TEST_F(SessionDocumentTest, TheSwitchIsWrittenNormalised)
{
    // What is written is the value the model reports, not the field it was built with. With the
    // field set to true in both cases, the document says true online and false offline.
    EXPECT_EQ(sessionModelToJson(documentConnectedModel(true))["switchEnvironmentRequested"], true);
    offline = true;
    EXPECT_EQ(sessionModelToJson(documentConnectedModel(true))["switchEnvironmentRequested"], false);
}

TEST_F(SessionDocumentTest, ReadsDocumentsKeyByKey)
{
    // Every case starts from a copy of this valid document, so a refusal can only come from the
    // change the case makes.
    const Json base = sessionModelToJson(documentConnectedModel());
    struct Case {
        const char *name;
        std::function<void(Json &)> change;
        // A part of the failure text; empty when the read succeeds.
        std::string failure;
        // Called only when the read is expected to succeed. A case with an empty failure text must
        // supply it, because calling an empty std::function throws.
        std::function<void(const SessionModel &)> check = {};
    };
    // The failure texts spell out the path to the key, so removing the device id from the services
    // session must name "servicesSession", "sessionInfo" and "deviceID" in that order. Missing
    // optional keys fall back to a default, while missing required ones are refused. The value 256
    // is the smallest number that no longer fits a byte.
    const Case cases[] = {
        {"a stored password is not taken over",
         [](Json &d) { d["sessionParameters"]["password"] = "stored-password"; }, "",
         [](const SessionModel &m) { EXPECT_FALSE(m.sessionParameters().password()); }},
        {"a missing switch reads true", [](Json &d) { d.erase("switchEnvironmentRequested"); }, "",
         [](const SessionModel &m) {
             EXPECT_TRUE(m.switchEnvironmentRequested());
             // The sessions are intact, but a switch that counts as requested takes the status
             // from connected down to logged_in.
             EXPECT_EQ(m.status(), SessionStatus::logged_in);
         }},
        {"a null switch reads true", [](Json &d) { d["switchEnvironmentRequested"] = nullptr; }, "",
         [](const SessionModel &m) { EXPECT_TRUE(m.switchEnvironmentRequested()); }},
        {"a missing development flag reads false", [](Json &d) { d.erase("enableFeaturesInDevelopment"); }, "",
         [](const SessionModel &m) { EXPECT_FALSE(m.enableFeaturesInDevelopment()); }},
        {"a flow state by its status name",
         [](Json &d) { d["authenticationState"] = {{"status", "password_required"}}; }, "",
         [](const SessionModel &m) {
             ASSERT_TRUE(m.authenticationState());
             EXPECT_EQ(m.authenticationState()->status(), AuthenticationFlowStatus::password_required);
             // The document holds just the status name, so a state read from it has no error.
             EXPECT_FALSE(m.authenticationState()->error());
         }},
        {"an empty chain is no chain",
         [](Json &d) { d["apiSession"]["connectionOptions"]["utf8PemEncodedServerCertificateChain"] = Json::array(); },
         "",
         [](const SessionModel &m) {
             // The options object itself survives. Only the chain in it is unset, so callers need
             // not tell an empty chain from a missing one.
             ASSERT_TRUE(m.apiSession()->connectionOptions());
             EXPECT_FALSE(m.apiSession()->connectionOptions()->utf8PemEncodedServerCertificateChain());
         }},
        {"a summary key that names no field is kept",
         [](Json &d) { d["apiSession"]["summary"] = wire::parseJsonText(R"({"2":"4.4.3","99":"later"})"); }, "",
         [](const SessionModel &m) {
             const SessionSummaryPtr &summary = m.apiSession()->summary();
             ASSERT_TRUE(summary);
             EXPECT_EQ(summary->apiversion(), "4.4.3");
             // The key 99 matches no field, so it is kept beside the message and written back
             // after the known keys. Reading and writing a document therefore does not lose it.
             EXPECT_EQ(wire::keptKeys(*summary).dump(), R"({"99":"later"})");
             EXPECT_EQ(sessionModelToJson(m)["apiSession"]["summary"].dump(), R"({"2":"4.4.3","99":"later"})");
         }},
        {"null sessions are none",
         [](Json &d) {
             d["servicesSession"] = nullptr;
             d["apiSession"] = nullptr;
             d["authenticationState"] = nullptr;
         },
         "",
         [](const SessionModel &m) {
             EXPECT_FALSE(m.servicesSession());
             EXPECT_FALSE(m.apiSession());
             // Without a services session nobody is signed in, whatever else the document holds.
             EXPECT_EQ(m.status(), SessionStatus::no_session);
         }},
        {"an unknown status name", [](Json &d) { d["authenticationState"] = {{"status", "signed_in"}}; },
         R"("authenticationState"."status": not a flow status name)"},
        {"no sessionExpired", [](Json &d) { d["apiSession"].erase("sessionExpired"); },
         R"("apiSession"."sessionExpired": expected a boolean)"},
        {"no http2Enabled", [](Json &d) { d["apiSession"].erase("http2Enabled"); },
         R"("apiSession"."http2Enabled": expected a boolean)"},
        {"no deviceID", [](Json &d) { d["servicesSession"]["sessionInfo"].erase("deviceID"); },
         R"("servicesSession"."sessionInfo"."deviceID": expected text)"},
        {"a summary key that is no number", [](Json &d) { d["apiSession"]["summary"]["x"] = 1; },
         R"("apiSession"."summary": The key "x" of miravolt_api.SessionSummary is no field number)"},
        {"a summary value of the wrong type, not quoted",
         [](Json &d) { d["apiSession"]["summary"]["17"] = 987654321; }, R"("apiSession"."summary": Expected)"},
        {"a token of the wrong type", [](Json &d) { d["apiSession"]["accessToken"] = 12; },
         R"("apiSession"."accessToken": expected text or null)"},
        {"a chain element that is no integer",
         [](Json &d) { d["servicesSession"]["connectionOptions"]["utf8PemEncodedServerCertificateChain"] = {"45"}; },
         R"("servicesSession"."connectionOptions"."utf8PemEncodedServerCertificateChain": expected integers)"},
        {"a chain element above 255",
         [](Json &d) { d["servicesSession"]["connectionOptions"]["utf8PemEncodedServerCertificateChain"] = {256}; },
         "expected byte values from 0 to 255"},
        {"a profile without its id", [](Json &d) { d["servicesSession"]["profile"].erase("ID"); },
         R"("servicesSession"."profile"."ID": expected text)"},
        {"an address that does not parse",
         [](Json &d) { d["sessionParameters"]["sessionInfo"]["signInAddress"] = "http://[::1"; },
         R"("sessionParameters"."sessionInfo"."signInAddress": expected an address)"},
        {"no parameters", [](Json &d) { d.erase("sessionParameters"); }, R"("sessionParameters": expected an object)"},
        {"a session that is no object", [](Json &d) { d["apiSession"] = "api-access-token-value"; },
         R"("apiSession": expected an object or null)"},
        {"no object at all", [](Json &d) { d = Json::array({1}); }, "SessionModel: expected an object"},
    };
    for (const Case &c : cases) {
        // Adds the case name to each failure message, since all the cases share the same
        // assertions.
        SCOPED_TRACE(c.name);
        Json document = base;
        c.change(document);
        const meta::Result<SessionModel> read = throughText(document);
        if (c.failure.empty()) {
            // A failed hard assertion leaves the whole test, so the cases after it are not run.
            ASSERT_TRUE(read.isSuccess()) << read.error()->toString();
            c.check(*read.value());
            continue;
        }
        ASSERT_TRUE(read.isFailure());
        const std::string text = read.error()->toString();
        // Only a part is searched for, so a case may give the key path or just the end of the
        // message.
        EXPECT_NE(text.find(c.failure), std::string::npos) << text;
        // The refused value must not be quoted. One case puts a token text where the API session
        // belongs, another puts 987654321 under summary key 17; neither may show up in the
        // message.
        for (const char *secret : {"token-value", "987654321"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
}

TEST(SessionInfoDiffTest, PrintsBothInfosOnlyWhenTheyDiffer)
{
    meta::ConsoleCapture console;
    const SessionInfo lower = info(QStringLiteral("d1"));
    // The database ids differ only in case and the services addresses differ entirely, but neither
    // counts for equality, so nothing is printed. Two missing infos count as equal too.
    printSessionInfoDiff(lower, info(QStringLiteral("D1"), {}, signIn, QUrl(QStringLiteral("https://elsewhere.example"))));
    printSessionInfoDiff(std::nullopt, std::nullopt);
    EXPECT_EQ(console.text(), "");

    printSessionInfoDiff(lower, std::nullopt);
    // The left info is printed first and the right one second, each on its own line; a missing one
    // appears as null.
    EXPECT_EQ(console.text(), "sessionInfo bug: l: " + lower.toString().toStdString() + "\nsessionInfo bug: r: null\n");
    // Emptied so that the next comparison sees only the output of the call after it.
    console.clear();
    printSessionInfoDiff(lower, info(QStringLiteral("D2")));
    EXPECT_EQ(console.text(), "sessionInfo bug: l: " + lower.toString().toStdString() + "\nsessionInfo bug: r: " +
                                  info(QStringLiteral("D2")).toString().toStdString() + "\n");
}

} // namespace
