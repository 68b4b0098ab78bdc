#include "api/session/miravolt_services_client.h"

#include "api/http/auth_code_request.h"
#include "api/http/login_request.h"
#include "api/http/refresh_login_request.h"
#include "api/session/deployment_configuration.h"

#include <array>

namespace api {

namespace {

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

MiravoltServicesClient MiravoltServicesClient::fixed(MiravoltServicesSession session)
{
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
