/*
 * Turns a one-time sign-in code into a connected API session. authenticateWithAuthCode drives the
 * rest: it sends the code, reads the id token's claims into a summary, makes a session that holds
 * the access token, gathers the features and joins them all in the session it answers. The
 * application version recorded in the starting session decides which claims are read and whether
 * the server is asked for its features. No state is kept between calls, but the currently
 * installed dependencies, deployment configuration and package source shape the outcome.
 */
#include "api/session/miravolt_api_session_management.h"

#include "api/http/device_info.h"
#include "api/session/deployment_configuration.h"
#include "api/session/http_request_runner.h"
#include "api/session/id_token_claims.h"
#include "api/session/programming_error.h"
#include "api/session/session_dependencies.h"
#include "api/session/version_compare.h"
#include "meta/log/console.h"

#include <QString>

#include <stdexcept>

#include "meta/results/http_service_error.h"

namespace api {

namespace {

const char *const invalidGrantMessage =
    "The selected Server cannot connect you with Miravolt Services.\n\nContact a Miravolt Administrator.";

// Without an application or a version number the answer is "0.0.0", which is below every version
// checked in this file, so the version-dependent claims and features stay off.
std::string applicationVersion(const MiravoltApiSession &session)
{
    if (session.application() && session.application()->versionNo)
        return *session.application()->versionNo;
    return "0.0.0";
}

// A claim as text: a text itself, any other value its JSON form.
std::optional<std::string> claimText(const nlohmann::json &claims, const char *name)
{
    const auto it = claims.find(name);
    if (it == claims.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    // dump() turns a JSON true into the text true and 5 into 5, so callers can compare text
    // whichever way the claim was sent.
    return it->dump();
}

// Stricter than claimText: nothing is converted, so a number or a null is refused with the same
// message as an absent claim. An empty string passes.
std::string requiredText(const nlohmann::json &claims, const char *name)
{
    const auto it = claims.find(name);
    if (it == claims.end() || !it->is_string())
        throw std::runtime_error(std::string("Invalid id token: the claim \"") + name + "\" is missing");
    return it->get<std::string>();
}

std::optional<int> contractorId(const nlohmann::json &claims)
{
    const auto it = claims.find("contractor_id");
    if (it == claims.end() || it->is_null())
        return std::nullopt;
    // The range is checked on the 64-bit value before it is narrowed. 2147483648 is one above
    // INT32_MAX, so it skips this branch and the string branch and ends in the throw.
    if (it->is_number_integer() && it->get<long long>() >= INT32_MIN && it->get<long long>() <= INT32_MAX)
        return int(it->get<long long>());
    if (it->is_string()) {
        bool ok = false;
        // "17" gives 17, while "17a" leaves ok false and falls through to the throw.
        const int value = QString::fromStdString(it->get<std::string>()).toInt(&ok, 10);
        if (ok)
            return value;
    }
    throw std::runtime_error("Invalid id token: the claim \"contractor_id\" is not an integer");
}

// An installed hook takes the place of the device lookup. Only a std::logic_error from
// deviceInfo() leads to the id held in the session info; other exceptions reach the caller.
QString deviceId(const MiravoltApiSession &session)
{
    if (const auto &hook = SessionDependencies::current().deviceId)
        return hook();
    try {
        return deviceInfo().deviceId;
    } catch (const std::logic_error &) {
        return session.sessionInfo().deviceID();
    }
}

} // namespace

std::vector<std::pair<QString, QString>>
MiravoltApiSessionManagement::createSessionHeaderParameters(const MiravoltApiSession &session)
{
    return {{QStringLiteral("X-DeviceID"), deviceId(session)}};
}

HttpClientOptions MiravoltApiSessionManagement::endSessionOptions(const MiravoltApiSession &session)
{
    // Changes a local copy, so the short timeout set below stays out of the session's own options.
    HttpClientOptions options = session.httpClientOptions();
    for (auto &header : createSessionHeaderParameters(session))
        options.headers.push_back(std::move(header));
    options.transferTimeout = endSessionTimeout;
    return options;
}

meta::HttpServiceError MiravoltApiSessionManagement::couldNotCreateSession(const ApiLoginRequest &request,
                                                                           std::string message, std::string host)
{
    // The 503 is fixed here whatever status the server sent, even after a successful answer that
    // held no usable token.
    return meta::HttpServiceError(std::move(host), request.endpoint().method.toStdString(),
                                  request.endpoint().path.toStdString(), 503, std::nullopt, std::move(message));
}

miravolt_api::SessionSummary MiravoltApiSessionManagement::idTokenToSessionSummary(const MiravoltApiSession &session,
                                                                                  const nlohmann::json &claims)
{
    const std::string version = applicationVersion(session);
    miravolt_api::SessionSummary summary;
    summary.set_username(requiredText(claims, "sub"));
    summary.set_apiversion(version);
    summary.set_applicationdatabase(requiredText(claims, "database_name"));
    summary.set_applicationusername(requiredText(claims, "database_user"));
    summary.set_applicationfullname(requiredText(claims, "name"));
    summary.set_isproductionapplication(session.application() && session.application()->isPreferredInstance);
    summary.set_isproductiondatabase(session.database() && session.database()->isPreferredDatabase.value_or(false));
    const std::optional<std::string> isAdmin = claimText(claims, "is_admin");
    // A JSON true and the strings "true" and "True" all count as administrator. A 1 becomes the
    // text 1 and does not, nor does a missing claim.
    summary.set_isadmin(isAdmin && QString::fromStdString(*isAdmin).toLower() == QLatin1String("true"));
    // mutable_contractorid() creates the wrapper message, so the field is present even when there
    // is no contractor, and then reads 0.
    google::protobuf::Int32Value *contractor = summary.mutable_contractorid();
    if (const std::optional<int> id = contractorId(claims))
        contractor->set_value(*id);
    auto permission = [&](const char *claim) { return claimText(claims, claim).value_or("PermissionType_NotSet"); };
    summary.set_knowledgebasepermission(permission("knowledge_base_permission"));
    summary.set_codespermission(permission("code_permission"));
    summary.set_requestpermission(permission("request_permission"));
    if (equalOrNewerThanExpectedVersion("4.3.1", version))
        summary.set_assetvaluationpermission(permission("asset_valuation_permission"));
    if (equalOrNewerThanExpectedVersion("4.3.10", version))
        summary.set_resourcespermission(permission("resource_permission"));
    // Required only from this version on: demanding it earlier would fail the whole sign-in for a
    // server whose token lacks the claim.
    if (equalOrNewerThanExpectedVersion("4.2.9", version))
        summary.set_sessionid(requiredText(claims, "session_id"));
    return summary;
}

QCoro::Task<miravolt_api::AvailableFeatures> MiravoltApiSessionManagement::getAvailableFeatures(
    MiravoltApiSession session, MiravoltApiSession newSession, PackageInfo packageInfo)
{
    // The version is read from the session as it was before login; newSession only serves the
    // request. With 4.1.0, for example, emails and address search are on, but the server is not
    // asked because 4.1.5 is not reached.
    const std::string version = applicationVersion(session);
    const bool from402 = equalOrNewerThanExpectedVersion("4.0.2", version);
    const std::optional<QString> &slowRelease = DeploymentConfiguration::current().slowReleaseApplicationName();
    miravolt_api::AvailableFeatures features;
    features.set_azureaddresssearch(from402);
    features.set_emails(from402);
    features.set_documents(true);
    features.set_trimdocuments(false);
    features.set_zireplus(false);
    features.set_slowrelease(slowRelease && packageInfo.appName == *slowRelease);
    if (equalOrNewerThanExpectedVersion("4.1.5", version)) {
        const meta::Result<miravolt_api::AvailableFeatures> answer =
            co_await SessionDependencies::current().getAvailableFeatures(newSession);
        // The server's answer replaces the defaults as a whole and is not merged with them. A
        // failed or empty answer leaves the defaults, so it does not stop the sign-in.
        if (answer.isSuccess() && answer.value())
            co_return *answer.value();
    }
    co_return features;
}

PackageInfo MiravoltApiSessionManagement::loadPackageInfo()
{
    try {
        return PackageInfoSource::current().load();
    } catch (const std::exception &error) {
        meta::consolePrint(std::string("Error loading package info: ") + error.what());
    } catch (...) {
        meta::consolePrint("Error loading package info: unknown error");
    }
    const QString unknown = QStringLiteral("Unknown");
    return PackageInfo{unknown, unknown, unknown, unknown, QString()};
}

QCoro::Task<meta::Result<MiravoltApiSession>> MiravoltApiSessionManagement::authenticateWithAuthCode(
    MiravoltApiSession session)
{
    using SessionResult = meta::Result<MiravoltApiSession>;
    // Thrown inside a coroutine, so the caller meets this exception when it awaits the task, not
    // as a failed Result.
    if (!session.authCode() || !session.authRedirectUri())
        throw ProgrammingError("authenticateWithAuthCode needs a session with a code and its redirect address");

    const ApiLoginRequest request(*session.authCode(), *session.authRedirectUri());
    HttpClientOptions options = session.httpClientOptions();
    for (auto &header : createSessionHeaderParameters(session))
        options.headers.push_back(std::move(header));
    const std::string host = options.baseAddress.toString().toStdString();

    // The empty callback keeps a failure from being printed; it is reported through the returned
    // Result alone.
    const meta::Result<OAuthTokenResult> answer =
        co_await HttpRequestRunner::execute(options, HttpEndpointRequest<FormBody, OAuthTokenResult>(request),
                                            [](const meta::FailurePtr &) {});
    if (answer.isFailure()) {
        // The server names the refused grant in its body ({"error":"invalid_grant", …}),
        // which the failure's message (its description) may not repeat.
        const auto *http = dynamic_cast<const meta::HttpServiceError *>(answer.error().get());
        const bool invalidGrant =
            answer.error()->message().value_or(std::string()).find("invalid_grant") != std::string::npos
            || (http && http->raw() && http->raw()->find("invalid_grant") != std::string::npos);
        // A refused grant gets the fixed message for the user. Other failures keep their own
        // content and are only re-typed.
        if (invalidGrant)
            co_return SessionResult(couldNotCreateSession(request, invalidGrantMessage, host));
        co_return answer.castError<MiravoltApiSession>();
    }
    if (!answer.value() || answer.value()->accessToken.empty())
        co_return SessionResult(couldNotCreateSession(request, "Failed to obtain an access token", host));

    std::optional<nlohmann::json> claims;
    // A token that cannot be decoded leaves claims empty, so it ends in the same failure as a
    // decoder that answers nothing.
    try {
        claims = decodeIdTokenClaims(answer.value()->idToken);
    } catch (const std::exception &) {
        claims.reset();
    }
    if (!claims)
        co_return SessionResult(couldNotCreateSession(request, "Failed to obtain id token", host));

    std::shared_ptr<const miravolt_api::SessionSummary> summary;
    // Runs before login(), so bad claims end the sign-in before any request is made with the new
    // token. The exception's text, which names the claim, becomes the failure's message.
    try {
        summary = std::make_shared<const miravolt_api::SessionSummary>(idTokenToSessionSummary(session, *claims));
    } catch (const std::exception &error) {
        co_return SessionResult(meta::Err(meta::ErrStatusCode::invalid_argument, error.what()));
    }
    const MiravoltApiSession newSession = session.login(QString::fromStdString(answer.value()->accessToken));
    const PackageInfo packageInfo = loadPackageInfo();
    auto features = std::make_shared<const miravolt_api::AvailableFeatures>(
        co_await getAvailableFeatures(session, newSession, packageInfo));
    // Awaited before the session is answered, so the load has ended by the time the caller gets
    // it. The version has to be read here, since the next statement moves summary away.
    if (equalOrNewerThanExpectedVersion("4.3.1", summary->apiversion()))
        co_await SessionDependencies::current().loadGetExtensionConfigurations(newSession);
    co_return SessionResult::success(newSession.connect(std::move(summary), std::move(features)));
}

} // namespace api
