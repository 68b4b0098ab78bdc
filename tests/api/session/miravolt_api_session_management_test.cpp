/*
 * Exercises the exchange of an auth code for a connected session, using canned answers in place of
 * a server. A test builds claims, wraps them into an id token and a token answer, and hands that
 * to the fixture's authenticate(), which queues it and runs the exchange on a pending session. The
 * fixture's hooks record which follow-up calls were made and with which token. Those hooks and the
 * package source are process-wide and point into the fixture, so SetUp installs them and TearDown
 * must remove them. Much of the behaviour depends on the application version, which pending()
 * takes as its argument.
 */
#include "session_test_data.h"
#include "wire/json_text.h"

#include "api/session/miravolt_api_session_management.h"
#include "api/session/programming_error.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace api;
using namespace session_testing;
using testing_support::runTask;

namespace {

// Puts the claims into the middle of a three-part token; the header and the signature are fixed
// text, and the tests expect the exchange to accept them. With jwt set to false the encoded claims
// are returned alone, a form the exchange accepts as well.
QString idToken(const nlohmann::json &claims, bool jwt = true)
{
    // Token parts use the URL alphabet of base64 without padding, so the trailing "=" signs are
    // left out.
    const QByteArray payload = QByteArray::fromStdString(claims.dump())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return jwt ? QStringLiteral("eyJhbGciOiJub25lIn0.") + QString::fromLatin1(payload) + QStringLiteral(".sig")
               : QString::fromLatin1(payload);
}

// A full set of claims that connects at version 4.4.3. Tests erase or change single entries, so
// each failure has one cause. The contractor id is text here and becomes a number in the summary.
nlohmann::json claims()
{
    return {{"sub", "ann"}, {"database_name", "db"}, {"database_user", "dbu"}, {"name", "Ann Lee"},
            {"session_id", "s1"}, {"is_admin", true}, {"contractor_id", "12"}};
}

meta::Result<QString> tokenAnswer(const QString &accessToken, const std::optional<QString> &token)
{
    nlohmann::json body = {{"access_token", accessToken.toStdString()}, {"expires_in", 60}};
    // Without a token the key is missing from the body altogether, which differs from an empty or
    // null value.
    if (token)
        body["id_token"] = token->toStdString();
    return meta::Result<QString>::success(QString::fromStdString(body.dump()));
}

// Stands in for the installed package. Setting fail makes load() throw, which lets a test reach
// the fallback of loadPackageInfo().
class FakePackage final : public PackageInfoSource {
public:
    bool fail = false;
    PackageInfo load() const override
    {
        if (fail)
            throw std::runtime_error("no package");
        return PackageInfo{QStringLiteral("Miravolt Slow"), "p", "1", "2", ""};
    }
};

class ApiSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installConfiguration();
        // Only the address of a fixture member is handed over, so it has to be withdrawn before
        // the fixture is destroyed.
        PackageInfoSource::install(&package);
        // The hooks capture this and write to the fixture's counters. They answer without
        // suspending, so the session reference they receive is not used after the call.
        SessionDependencies::install({
            .getAvailableFeatures = [this](const MiravoltApiSession &s) -> QCoro::Task<meta::Result<miravolt_api::AvailableFeatures>> {
                // A session without a token is recorded as an empty string, so the call still
                // counts.
                featureCalls.push_back(s.accessToken().value_or(QString()));
                co_return featureAnswer;
            },
            .loadGetExtensionConfigurations = [this](const MiravoltApiSession &) -> QCoro::Task<void> {
                ++extensionLoads;
                co_return;
            },
            .deviceId = [] { return QStringLiteral("device-7"); },
        });
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed. Leaving the hooks or the package pointer
        // installed would let a later test call into a dead fixture.
        SessionDependencies::install({});
        PackageInfoSource::install(nullptr);
    }

    // A session that holds a code but no token yet. The version belongs to the application and
    // selects the version-dependent branches; nullopt stands for an application that reports none.
    static MiravoltApiSession pending(std::optional<std::string> version = "4.4.3")
    {
        return MiravoltApiSession::fresh(info()).withOtpCredentials(application(std::move(version)), "code1",
                                                                    "https://redirect", database());
    }

    // Replaces whatever answers were queued with this single one, then runs the exchange to its
    // end. One answer is enough because features and extensions go through the hooks and not
    // through the runner.
    meta::Result<MiravoltApiSession> authenticate(const MiravoltApiSession &session, meta::Result<QString> answer)
    {
        runner.answers = {std::move(answer)};
        return runTask(MiravoltApiSessionManagement::authenticateWithAuthCode(session));
    }

    RecordingRunner runner;
    FakePackage package;
    std::vector<QString> featureCalls;
    // The feature call fails unless a test replaces this answer, so by default the built-in
    // features are what a session gets.
    meta::Result<miravolt_api::AvailableFeatures> featureAnswer = meta::Err(meta::ErrStatusCode::unimplemented, "x");
    int extensionLoads = 0;
};

// Covers values computed from the session's fields. Variants are made by changing a set of fields
// and building a new session from it.
TEST_F(ApiSessionTest, DerivedProperties)
{
    MiravoltApiSession::Fields fields = apiSession().fields();
    fields.application->resourceServer = "";
    // An empty server text still gives an address, though a blank one. The next case, with its
    // unclosed bracket, cannot be parsed and gives no address at all.
    EXPECT_EQ(MiravoltApiSession(fields).serverAddress(), QUrl());
    fields.application->resourceServer = "http://[::1";
    EXPECT_FALSE(MiravoltApiSession(fields).serverAddress());

    const MiravoltApiSession unknown = apiSession(info({}, {}, signIn, QUrl(QStringLiteral("https://x.example"))));
    // The three answers build on each other: without an auth provider no database counts as
    // selected, and the session is not logged in.
    EXPECT_FALSE(unknown.hasAuthProvider());
    EXPECT_FALSE(unknown.databaseSelected());
    EXPECT_FALSE(unknown.isLoggedIn());
    MiravoltApiSession::Fields noDatabase = apiSession().fields();
    noDatabase.database.reset();
    EXPECT_TRUE(MiravoltApiSession(noDatabase).hasAuthProvider());
    EXPECT_FALSE(MiravoltApiSession(noDatabase).databaseSelected());
    // Logging in without a database is a mistake of the caller, so it throws, whereas a refusal by
    // the server comes back as a failed result.
    EXPECT_THROW(MiravoltApiSession(noDatabase).login(QStringLiteral("T")), ProgrammingError);
    EXPECT_FALSE(apiSession().isConnected());
    EXPECT_TRUE(apiSession(info(), summary("4.4.3")).isConnected());

    const MiravoltApiSession fresh = pending();
    HttpClientOptions options = fresh.httpClientOptions();
    // The lists are compared as vectors, so the order of the headers counts as well. Before login
    // there is no authorization entry.
    EXPECT_EQ(options.headers, (std::vector<std::pair<QString, QString>>{{"Request-Timeout", "10"}}));
    // enableHttp2() and login() return new sessions, which is why they can be chained on a const
    // one.
    options = fresh.enableHttp2(true).login(QStringLiteral("T")).httpClientOptions();
    EXPECT_EQ(options.headers, (std::vector<std::pair<QString, QString>>{{"Request-Timeout", "10"},
                                                                          {"authorization", "Bearer T"}}));
    EXPECT_TRUE(options.http2);
    EXPECT_EQ(options.baseAddress, QUrl(QStringLiteral("https://api.example.org")));

    // Both the display text and the enum-style name are understood. Matching is case-sensitive, so
    // "read only" falls through to NotSet, the same result as for empty text.
    EXPECT_EQ(toPermission("Read Only"), miravolt_api::Permission_ReadOnly);
    EXPECT_EQ(toPermission("PermissionType_ReadOnly"), miravolt_api::Permission_ReadOnly);
    EXPECT_EQ(toPermission("No Access"), miravolt_api::Permission_NoAccess);
    EXPECT_EQ(toPermission("Edit"), miravolt_api::Permission_Edit);
    EXPECT_EQ(toPermission("read only"), miravolt_api::Permission_NotSet);
    EXPECT_EQ(toPermission(""), miravolt_api::Permission_NotSet);
    // This session was built without a summary to read the permission from, and the answer is
    // NotSet.
    EXPECT_EQ(apiSession().resourcesPermission(), miravolt_api::Permission_NotSet);
}

// The predicate wants both fragments, the failed refresh token exchange and "invalid_grant", in an
// HTTP failure. It ignores case and finds them in the message or, where there is none, in the raw
// body.
TEST_F(ApiSessionTest, RefreshTokenBug)
{
    const meta::HttpServiceError withMessage("h", "POST", "/auth", 400, std::nullopt,
                                             "Exchange refresh token has failed\nerror: invalid_grant");
    const meta::HttpServiceError rawOnly("h", "POST", "/auth", 400, std::nullopt, std::nullopt, "text/plain",
                                         "exchange refresh token has failed: INVALID_GRANT");
    // One fragment alone is not enough, since "invalid_grant" also appears when an auth code is
    // refused.
    const meta::HttpServiceError other("h", "POST", "/auth", 400, std::nullopt, "invalid_grant");
    EXPECT_TRUE(IS_BUG__API_2_0_10_EXCHANGE_REFRESH_TOKEN_FAILED(withMessage));
    EXPECT_TRUE(IS_BUG__API_2_0_10_EXCHANGE_REFRESH_TOKEN_FAILED(rawOnly));
    EXPECT_FALSE(IS_BUG__API_2_0_10_EXCHANGE_REFRESH_TOKEN_FAILED(other));
    // This text has both fragments, but the failure is not an HTTP one and so does not qualify.
    EXPECT_FALSE(IS_BUG__API_2_0_10_EXCHANGE_REFRESH_TOKEN_FAILED(
        meta::Err(meta::ErrStatusCode::unhandled, "Exchange refresh token has failed invalid_grant")));
}

TEST_F(ApiSessionTest, ConnectsWithClaimsAndFeatures)
{
    // The capture must be in place before the exchange runs, because the last check of the test
    // demands that nothing was printed.
    meta::ConsoleCapture console;
    const auto result = authenticate(pending(), tokenAnswer("T", idToken(claims())));
    ASSERT_TRUE(result.isSuccess()) << result.error()->toString();
    const MiravoltApiSession &session = *result.value();
    EXPECT_TRUE(session.isConnected());
    EXPECT_FALSE(session.sessionExpired());
    EXPECT_FALSE(session.authCode());
    ASSERT_EQ(runner.requests.size(), 1u);
    const SentHttpRequest &sent = runner.requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, QStringLiteral("/auth"));
    // The redirect address is percent-encoded as a form value: ":" becomes %3A and each "/"
    // becomes %2F.
    EXPECT_EQ(sent.body.text(), QStringLiteral("code=code1&redirect_uri=https%3A%2F%2Fredirect"));
    EXPECT_EQ(header(sent.options, "X-DeviceID"), QStringLiteral("device-7"));
    EXPECT_EQ(header(sent.options, "Request-Timeout"), QStringLiteral("10"));
    EXPECT_FALSE(header(sent.options, "authorization"));
    // The token "T" comes from the answer to the exchange, so this also proves the order: features
    // are requested after the exchange, once, by a session that already has the token.
    EXPECT_EQ(featureCalls, std::vector<QString>{QStringLiteral("T")});
    EXPECT_EQ(extensionLoads, 1);

    const miravolt_api::SessionSummary &s = *session.summary();
    EXPECT_EQ(s.username(), "ann");
    EXPECT_TRUE(s.isadmin());
    // The claim was the text "12"; the summary holds it as a number inside a wrapper message.
    EXPECT_EQ(s.contractorid().value(), 12);
    EXPECT_TRUE(s.has_resourcespermission());
    EXPECT_FALSE(s.has_userid());
    // A failed feature call leaves the defaults.
    const miravolt_api::AvailableFeatures &f = *session.availableFeatures();
    EXPECT_TRUE(f.documents() && f.emails() && f.azureaddresssearch() && f.slowrelease());
    EXPECT_FALSE(f.trimdocuments() || f.zireplus());
    // Falling back to the default features is silent.
    EXPECT_TRUE(console.text().empty());
}

// Calls the conversion directly for the version differences, then runs broken claims through the
// whole exchange.
TEST_F(ApiSessionTest, ClaimsByVersion)
{
    nlohmann::json c = claims();
    c.erase("session_id");
    c.erase("contractor_id");
    // The admin claim may arrive as a boolean or, as here, as text.
    c["is_admin"] = "True";
    // Version 4.2.8 may lack a session id. The failure cases below show that 4.2.9 may not, so the
    // requirement starts there.
    const miravolt_api::SessionSummary old = MiravoltApiSessionManagement::idTokenToSessionSummary(pending("4.2.8"), c);
    EXPECT_FALSE(old.has_sessionid());
    EXPECT_FALSE(old.has_assetvaluationpermission());
    EXPECT_TRUE(old.isadmin());
    EXPECT_TRUE(old.has_contractorid());
    // Without the claim the contractor field is still set, but to an empty wrapper of 0 bytes.
    // Readers cannot take the presence of the field as proof of a contractor.
    EXPECT_EQ(old.contractorid().ByteSizeLong(), 0u);
    EXPECT_EQ(old.knowledgebasepermission(), "PermissionType_NotSet");

    c["session_id"] = "s";
    // Together with the neighbouring tests this brackets the fields: asset valuation is missing at
    // 4.2.8 and present at 4.3.9, while resources is missing at 4.3.9 and present at 4.4.3.
    const miravolt_api::SessionSummary v439 = MiravoltApiSessionManagement::idTokenToSessionSummary(pending("4.3.9"), c);
    EXPECT_TRUE(v439.has_assetvaluationpermission());
    EXPECT_TRUE(v439.has_sessionid());
    EXPECT_FALSE(v439.has_resourcespermission());
    EXPECT_EQ(MiravoltApiSessionManagement::idTokenToSessionSummary(pending(std::nullopt), c).apiversion(), "0.0.0");

    // Failures end the attempt as results.
    struct Case {
        const char *name;
        nlohmann::json claims;
        std::optional<std::string> version;
    };
    nlohmann::json noSub = claims();
    noSub.erase("sub");
    nlohmann::json noSession = claims();
    noSession.erase("session_id");
    nlohmann::json badContractor = claims();
    badContractor["contractor_id"] = "x";
    // The version matters for the second case only: 4.2.9 is where the missing session id becomes
    // an error.
    for (const Case &bad : {Case{"no sub", noSub, "4.4.3"}, Case{"no session id", noSession, "4.2.9"},
                            Case{"contractor x", badContractor, "4.4.3"}}) {
        const auto result = authenticate(pending(bad.version), tokenAnswer("T", idToken(bad.claims)));
        EXPECT_TRUE(result.isFailure()) << bad.name;
    }
}

TEST_F(ApiSessionTest, FeaturesByVersion)
{
    miravolt_api::AvailableFeatures answer;
    answer.set_previewworkorder(true);
    featureAnswer = meta::Result<miravolt_api::AvailableFeatures>::success(answer);
    // 4.1.5 is the first version that is asked for its features; 4.1.4 below gets the defaults
    // without a call.
    auto fromServer = runTask(MiravoltApiSessionManagement::getAvailableFeatures(pending("4.1.5"), pending(), {}));
    EXPECT_TRUE(fromServer.previewworkorder());
    // The server's answer replaces the defaults and is not merged with them: documents is on by
    // default, yet stays off because the answer did not set it.
    EXPECT_FALSE(fromServer.documents());

    auto old = runTask(MiravoltApiSessionManagement::getAvailableFeatures(pending("4.1.4"), pending(), {}));
    // Still the one call made for 4.1.5, so the older version did not reach the hook.
    EXPECT_EQ(featureCalls.size(), 1u);
    EXPECT_TRUE(old.documents() && old.emails());
    EXPECT_FALSE(old.slowrelease());
    auto ancient = runTask(MiravoltApiSessionManagement::getAvailableFeatures(pending("4.0.1"), pending(), {}));
    // The defaults shrink with age: emails is on at 4.1.4 and off at 4.0.1.
    EXPECT_FALSE(ancient.emails() || ancient.azureaddresssearch());

    // Below 4.3.1 the extension configurations are not loaded.
    EXPECT_TRUE(authenticate(pending("4.3.0"), tokenAnswer("T", idToken(claims()))).isSuccess());
    EXPECT_EQ(extensionLoads, 0);

    package.fail = true;
    meta::ConsoleCapture console;
    // The exception thrown by load() is caught and logged, and the caller gets a placeholder name
    // instead.
    EXPECT_EQ(MiravoltApiSessionManagement::loadPackageInfo().appName, QStringLiteral("Unknown"));
    EXPECT_TRUE(console.contains("Error loading package info: no package"));
}

TEST_F(ApiSessionTest, ExchangeFailures)
{
    // ASSERT macros need a function that returns void, and they leave only this lambda. After a
    // failed check the test goes on with its next case.
    const auto expect503 = [](const meta::Result<MiravoltApiSession> &result, const std::string &message) {
        ASSERT_TRUE(result.isFailure());
        const auto *http = dynamic_cast<const meta::HttpServiceError *>(result.error().get());
        ASSERT_NE(http, nullptr);
        EXPECT_EQ(http->httpStatus(), 503);
        EXPECT_EQ(http->method(), "POST");
        EXPECT_EQ(http->endpoint(), "/auth");
        EXPECT_EQ(http->host(), "https://api.example.org");
        EXPECT_EQ(http->message(), message);
    };
    meta::ConsoleCapture console;
    // The HTTP call itself succeeded here, but an empty access token is treated as a failure and
    // reported as a 503 from "/auth".
    expect503(authenticate(pending(), tokenAnswer("", idToken(claims()))), "Failed to obtain an access token");
    // Four ways to have no usable id token: two parts instead of one or three, a single part that
    // yields no claims, no token at all, and claims nested too deeply.
    expect503(authenticate(pending(), tokenAnswer("T", QStringLiteral("a.b"))), "Failed to obtain id token");
    expect503(authenticate(pending(), tokenAnswer("T", QStringLiteral("bm90IGpzb24"))), "Failed to obtain id token");
    expect503(authenticate(pending(), tokenAnswer("T", std::nullopt)), "Failed to obtain id token");
    nlohmann::json deep = claims();
    deep["nested"] = wire::parseSortedJsonText(std::string(64, '[') + std::string(64, ']'));
    expect503(authenticate(pending(), tokenAnswer("T", idToken(deep))), "Failed to obtain id token");
    // The claims object is itself one level, so 63 arrays reach the allowed 64, while the 64
    // arrays above made 65.
    deep["nested"] = wire::parseSortedJsonText(std::string(63, '[') + std::string(63, ']'));
    EXPECT_TRUE(authenticate(pending(), tokenAnswer("T", idToken(deep))).isSuccess());
    EXPECT_TRUE(authenticate(pending(), tokenAnswer("T", idToken(claims(), false))).isSuccess());

    // The message is empty and only the raw body mentions the refused grant, so the body must be
    // searched too. The 400 of the server becomes a 503 with advice for the user.
    const meta::FailurePtr grant = std::make_shared<const meta::HttpServiceError>(
        "https://api.example.org", "POST", "/auth", 400, std::nullopt, std::nullopt, "text/plain",
        "error: invalid_grant");
    expect503(authenticate(pending(), meta::Result<QString>(grant)),
              "The selected Server cannot connect you with Miravolt Services.\n\nContact a Miravolt Administrator.");
    const meta::FailurePtr other = std::make_shared<const meta::HttpServiceError>(
        "https://api.example.org", "POST", "/auth", 500, std::nullopt, "boom");
    const auto retyped = authenticate(pending(), meta::Result<QString>(other));
    ASSERT_TRUE(retyped.isFailure());
    // Any failure that is not a refused grant passes through with its status and message intact.
    // The comparison is by value, not by pointer.
    EXPECT_EQ(*retyped.error(), *other);
    EXPECT_TRUE(console.text().empty());
}

} // namespace
