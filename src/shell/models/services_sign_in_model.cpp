/*
 * Signs a user in to the services tier against one selected endpoint, either with a password or
 * with a code taken from a browser callback address. The endpoint is matched from the session when
 * the model is built and can be switched later; both logins, the Microsoft sign-in address and the
 * URL checks read it. In the browser path, a page address that passes the success check has its
 * code exchanged, and the session is then dispatched to the application. The password path returns
 * its result to the caller and dispatches nothing here.
 */
#include "shell/models/services_sign_in_model.h"

#include "api/http/device_info.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_sign_in.h"
#include "meta/log/console.h"

#include <QPointer>
#include <QUrlQuery>

namespace shell {

namespace {

api::MiravoltServicesEndpointConfiguration firstEnvironment()
{
    const auto all = api::MiravoltServicesEndpointConfiguration::alternatives();
    // `front()` on an empty list is undefined, so an empty configuration stands in.
    if (all.empty())
        return api::MiravoltServicesEndpointConfiguration(QString(), QUrl(), QUrl());
    return all.front();
}

} // namespace

// Works on a copy and fills only empty members, so an operation supplied by the caller stays in
// place.
SignInOperations SignInOperations::withDefaults() const
{
    SignInOperations s = *this;
    if (!s.loginToServices) {
        s.loginToServices = [](api::SessionModel model, QUrl services, QUrl signIn, QString username, QString password) {
            return api::loginToServices(std::move(model), std::move(services), std::move(signIn), std::move(username),
                                        std::move(password), std::nullopt);
        };
    }
    if (!s.loginToServicesWithAuthCode)
        s.loginToServicesWithAuthCode = &api::loginToServicesWithAuthCode;
    if (!s.deviceId)
        s.deviceId = [] { return api::deviceInfo().deviceId; };
    return s;
}

// The endpoint is chosen from the member because the parameter has been moved from by then.
// `m_sessionModel` must therefore stay declared before `m_endpoint`, as members initialise in
// declaration order.
ServicesSignInModel::ServicesSignInModel(api::SessionModel sessionModel, SignInOperations operations, QObject *parent)
    : QObject(parent), m_sessionModel(std::move(sessionModel)), m_operations(operations.withDefaults()),
      m_endpoint(chooseEndpoint(m_sessionModel))
{
}

api::MiravoltServicesEndpointConfiguration ServicesSignInModel::chooseEndpoint(const api::SessionModel &model)
{
    const api::SessionInfo &info = model.sessionParameters().sessionInfo();
    for (const auto &entry : api::MiravoltServicesEndpointConfiguration::alternatives()) {
        // Both addresses must match; a session that shares only one of them gets the first
        // environment.
        if (entry.servicesAddress() == info.servicesAddress() && entry.signInAddress() == info.signInAddress())
            return entry;
    }
    return firstEnvironment();
}

bool ServicesSignInModel::supportsMsLogin() const
{
    return m_endpoint.signInAddress() != m_endpoint.servicesAddress();
}

bool ServicesSignInModel::devMode() const
{
    // Any environment but the first keeps this true, whatever the toggle says.
    return m_devModeEnabled || m_endpoint.name() != firstEnvironment().name();
}

void ServicesSignInModel::toggleDevMode()
{
    m_devModeEnabled = !m_devModeEnabled;
    Q_EMIT changed();
}

// An unknown name leaves the endpoint as it is and sends no signal.
void ServicesSignInModel::switchServicesAddressByName(const QString &name)
{
    for (const auto &entry : api::MiravoltServicesEndpointConfiguration::alternatives()) {
        if (entry.name() == name) {
            m_endpoint = entry;
            Q_EMIT changed();
            return;
        }
    }
}

QCoro::Task<meta::Result<api::MiravoltServicesSession>> ServicesSignInModel::authenticateWithPassword(QString username,
                                                                                                   QString password)
{
    // Becomes null if the model is destroyed during the await; the closing signal is then skipped,
    // but the caller still gets the result.
    QPointer<ServicesSignInModel> self(this);
    Q_EMIT changed();
    const api::MiravoltServicesEndpointConfiguration endpoint = m_endpoint;
    // The user name loses surrounding blanks; the password is passed exactly as typed.
    meta::Result<api::MiravoltServicesSession> result = co_await m_operations.loginToServices(
        m_sessionModel, endpoint.servicesAddress(), endpoint.signInAddress(), username.trimmed(), password);
    if (self)
        Q_EMIT changed();
    co_return result;
}

QCoro::Task<meta::Result<api::MiravoltServicesSession>> ServicesSignInModel::authenticateWithCode(QString code)
{
    QPointer<ServicesSignInModel> self(this);
    Q_EMIT changed();
    const api::MiravoltServicesEndpointConfiguration endpoint = m_endpoint;
    meta::Result<api::MiravoltServicesSession> result = co_await m_operations.loginToServicesWithAuthCode(
        m_sessionModel, endpoint.servicesAddress(), endpoint.signInAddress(), code);
    if (self)
        Q_EMIT changed();
    co_return result;
}

QString ServicesSignInModel::signInWithMicrosoftUrl() const
{
    // With a two-character device id the text is 35 bytes long, so its Base64 ends in one "=",
    // which the encoding below turns into "%3D".
    const QByteArray challenge = (QStringLiteral("client_id=miravolt_app&device_id=") + m_operations.deviceId()).toUtf8();
    // Percent-encoded: a server that decodes the query would read a "+" of the Base64 as a
    // blank.
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromLatin1(challenge.toBase64()));
    QString address = m_endpoint.signInAddress().toString();
    return address + QStringLiteral("/External/Challenge?scheme=OpenIdConnect&for=") + QString::fromLatin1(encoded);
}

bool ServicesSignInModel::sameOriginAndPath(const QUrl &url, const QString &prefix) const
{
    const QUrl &signIn = m_endpoint.signInAddress();
    return url.scheme() == signIn.scheme() && url.host() == signIn.host() &&
           url.port(url.scheme() == QStringLiteral("https") ? 443 : 80) ==
               signIn.port(signIn.scheme() == QStringLiteral("https") ? 443 : 80) &&
           url.path().startsWith(prefix);
}

bool ServicesSignInModel::isOnSignInOrigin(const QUrl &url) const
{
    // Every path starts with the empty prefix, so only scheme, host and port decide.
    return sameOriginAndPath(url, QString());
}

bool ServicesSignInModel::isRedirectingSignInUrl(const QUrl &url) const
{
    // Also matches the address that `signInWithMicrosoftUrl` builds.
    return sameOriginAndPath(url, QStringLiteral("/External"));
}

bool ServicesSignInModel::isSignInCallbackUrl(const QUrl &url) const
{
    return sameOriginAndPath(url, QStringLiteral("/signin-microsoft"));
}

bool ServicesSignInModel::isSignInFailedCallbackUrl(const QUrl &url) const
{
    return sameOriginAndPath(url, QStringLiteral("/signin-oidc"));
}

bool ServicesSignInModel::isSignInSuccessCallbackUrl(const QUrl &url) const
{
    return sameOriginAndPath(url, QStringLiteral("/AuthenticateApp"));
}

// Answers true only after the code was exchanged and the session dispatched. Of the false
// outcomes, only a refused exchange leaves a failure in `m_codeExchangeFailure`; the reset at the
// start drops that of an earlier attempt.
QCoro::Task<bool> ServicesSignInModel::tryPeformSignInWithCallbackUrl(QUrl url)
{
    QPointer<ServicesSignInModel> self(this);
    m_codeExchangeFailure.reset();
    if (!isSignInSuccessCallbackUrl(url))
        co_return false;
    // Full decoding restores escaped characters: "code=a%2Fb" gives "a/b".
    const QString code = QUrlQuery(url).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        meta::consolePrint("no token was returned");
        co_return false;
    }
    const meta::Result<api::MiravoltServicesSession> result = co_await authenticateWithCode(code);
    // A refused code signs nobody in; the page stays where it is.
    if (result.isFailure()) {
        if (self)
            m_codeExchangeFailure = result.error();
        co_return false;
    }
    // Uses no member, so the sign-in is still announced when the model was destroyed during the
    // exchange.
    api::signIn.dispatch(api::MiravoltServicesSignInResult{*result.value(), std::nullopt});
    co_return true;
}

} // namespace shell

#include "moc_services_sign_in_model.cpp"
