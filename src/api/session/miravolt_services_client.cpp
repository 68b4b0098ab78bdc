/*
 * Carries a services request from session to result, with at most one retry. runRequest gets a
 * session from the provider, has the typed request built and sent for it, and hands a failure back
 * to the provider, which may answer a renewed session. The typed result stays in the caller's
 * request object, so one coroutine serves all request types through function pointers. The token
 * grants at the end take the same path without a bearer token.
 */
#include "api/session/miravolt_services_client.h"

#include "api/http/auth_code_request.h"
#include "api/http/login_request.h"
#include "api/http/refresh_login_request.h"
#include "api/session/deployment_configuration.h"

#include <array>

namespace api {

namespace {

// Matched as prefixes by isSignInAddress. A path not listed here goes to the services address, so
// a new sign-in endpoint has to be added.
const std::array<QLatin1String, 5> signInAddressEndpoints = {
    QLatin1String("/identity/connect/token"),
    QLatin1String("/sessions/select-environment-model"),
    QLatin1String("/sessions/get-auth-code"),
    QLatin1String("/sessions/profile-info"),
    QLatin1String("/sessions/end-session"),
};

QString clientSecret()
{
    return DeploymentConfiguration::current().clientSecret().value_or(QString());
}

QString signInText(const MiravoltServicesSession &session)
{
    return session.sessionInfo().signInAddress().toString();
}

} // namespace

// Awaits a typed request's task through its steps, as `co_await` of the task would.
struct MiravoltServicesClient::RequestAwaiter {
    // Holds a plain pointer to the typed request, which lives in the frame of run(). That frame
    // awaits runRequest, so the pointer stays valid across suspension.
    RequestSteps steps;

    bool await_ready() const { return steps.ready(steps.request); }
    void await_suspend(std::coroutine_handle<> awaiting) const { steps.suspend(steps.request, awaiting); }
    meta::FailurePtr await_resume() const { return steps.finish(steps.request); }
};

QCoro::Task<meta::FailurePtr> MiravoltServicesClient::runRequest(ServicesSessionProvider provider,
                                                                RequestSteps request, bool withAuth)
{
    const SessionDependencies &dependencies = SessionDependencies::current();
    if (dependencies.offlineModeActive())
        co_await dependencies.checkNetworkForClient();

    const meta::Result<MiravoltServicesSession> session = co_await provider(nullptr);
    // No request has been sent at this point, so there is no result to keep and the failure has to
    // be returned itself.
    if (session.isFailure())
        co_return session.error()->castError();
    if (!session.value())
        co_return std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "no session");

    // Builds the request anew for the given session. The retry below does the same, so it carries
    // the renewed session's token and addresses.
    request.start(request.request, *session.value(), withAuth);
    const meta::FailurePtr failure = co_await RequestAwaiter { request };
    if (!failure)
        co_return meta::FailurePtr();

    // The provider decides what follows: a failure replaces the request's own, no session lets the
    // first failure stand, and a session leads to the retry.
    const meta::Result<MiravoltServicesSession> renewed = co_await provider(failure);
    if (renewed.isFailure())
        co_return renewed.error()->castError();
    if (!renewed.value())
        co_return meta::FailurePtr();
    request.start(request.request, *renewed.value(), withAuth);
    co_await RequestAwaiter { request };
    // Null even if the retry failed: finish has already stored the second outcome in the request,
    // and the provider is not asked again.
    co_return meta::FailurePtr();
}

HttpClientOptions MiravoltServicesClient::requestOptions(const MiravoltServicesSession &session, bool withAuth,
                                                         const QString &path)
{
    HttpClientOptions options;
    // A session without an access token sends the request without the header instead of failing.
    if (withAuth && session.accessToken())
        options.headers.emplace_back(QStringLiteral("authorization"), QStringLiteral("Bearer ") + *session.accessToken());
    options.baseAddress = isSignInAddress(path) ? session.sessionInfo().signInAddress()
                                                : session.sessionInfo().servicesAddress();
    options.http2 = false;
    return options;
}

MiravoltServicesClient MiravoltServicesClient::fixed(MiravoltServicesSession session)
{
    // The coroutine reads the captured session through the closure, so the provider must outlive
    // the task. runRequest ensures this by holding the provider as its own parameter.
    return MiravoltServicesClient(
        [session = std::move(session)](meta::FailurePtr failure) -> QCoro::Task<meta::Result<MiravoltServicesSession>> {
            if (failure)
                co_return meta::Result<MiravoltServicesSession>(failure->castError());
            co_return meta::Result<MiravoltServicesSession>::success(session);
        });
}

bool MiravoltServicesClient::isSignInAddress(const QString &path)
{
    for (const QLatin1String &endpoint : signInAddressEndpoints)
        if (path.startsWith(endpoint))
            return true;
    return false;
}

void MiravoltServicesClient::printFailure(const meta::FailurePtr &failure)
{
    meta::consolePrint(failure->toString());
}

QCoro::Task<meta::Result<OAuthTokenResult>> MiravoltServicesClient::loginWithPassword(QString username,
                                                                                    QString password) const
{
    // call() takes the request type from what this lambda returns. The lambda keeps copies of its
    // texts because it may run a second time for a retry.
    return call(
        [username, password](const MiravoltServicesSession &session) {
            return LoginRequest(username, password, signInText(session) + QStringLiteral("/auth"), clientSecret());
        },
        false);
}

QCoro::Task<meta::Result<OAuthTokenResult>> MiravoltServicesClient::exchangeRefreshToken(QString refreshToken) const
{
    return call(
        [refreshToken](const MiravoltServicesSession &session) {
            return RefreshLoginRequest(refreshToken, signInText(session) + QStringLiteral("/auth"), clientSecret());
        },
        false);
}

QCoro::Task<meta::Result<OAuthTokenResult>> MiravoltServicesClient::exchangeAuthCode(QString code) const
{
    return call(
        [code](const MiravoltServicesSession &session) {
            return AuthCodeRequest(code, signInText(session), clientSecret());
        },
        false);
}

} // namespace api
