/*
 * Answers questions about a session from one set of fields, and makes each next session by copying
 * or rebuilding that set. The state checks nest: a selected database needs an application, a
 * database and a configured environment, a login adds the token, and a connection adds the
 * summary. The steps depend on each other in the same order, since login throws without the
 * application and database that withOtpCredentials sets, and connect throws without a token.
 */
#include "api/session/miravolt_api_session.h"

#include "api/session/miravolt_services_endpoint_configuration.h"
#include "api/session/programming_error.h"
#include "api/session/version_compare.h"
#include "meta/results/error_registry.h"
#include "meta/results/service_error.h"

namespace api {

MiravoltApiSession MiravoltApiSession::fresh(SessionInfo info)
{
    return MiravoltApiSession(Fields{.sessionInfo = std::move(info), .sessionExpired = true});
}

std::optional<QUrl> MiravoltApiSession::serverAddress() const
{
    if (!m.application)
        return std::nullopt;
    const QUrl url(QString::fromStdString(m.application->resourceServer), QUrl::TolerantMode);
    // QUrl counts an empty address as invalid, so isEmpty is tested as well; without it "" would
    // give none.
    if (!url.isValid() && !url.isEmpty())
        return std::nullopt;
    return url;
}

// Both addresses must match within the same entry: the sign-in address of one environment with the
// services address of another gives false.
bool MiravoltApiSession::hasAuthProvider() const
{
    for (const MiravoltServicesEndpointConfiguration &entry : MiravoltServicesEndpointConfiguration::alternatives())
        if (entry.signInAddress() == m.sessionInfo.signInAddress() &&
            entry.servicesAddress() == m.sessionInfo.servicesAddress())
            return true;
    return false;
}

bool MiravoltApiSession::databaseSelected() const
{
    return m.application && m.database && hasAuthProvider();
}

// A token alone is not enough. login does not check the environment, so the session it returns
// still answers false here when its addresses are not configured.
bool MiravoltApiSession::isLoggedIn() const
{
    return m.accessToken && databaseSelected();
}

bool MiravoltApiSession::isConnected() const
{
    return m.summary && isLoggedIn();
}

HttpClientOptions MiravoltApiSession::httpClientOptions() const
{
    HttpClientOptions options;
    options.baseAddress = serverAddress().value_or(QUrl());
    options.headers.emplace_back(QStringLiteral("Request-Timeout"), QStringLiteral("10"));
    // isLoggedIn guards the dereference of the token and also keeps it out of requests while the
    // environment is not a configured one.
    if (isLoggedIn())
        options.headers.emplace_back(QStringLiteral("authorization"), QStringLiteral("Bearer ") + *m.accessToken);
    options.http2 = m.http2Enabled;
    return options;
}

miravolt_api::Permission toPermission(std::string_view text)
{
    if (text == "PermissionType_NoAccess" || text == "No Access")
        return miravolt_api::Permission_NoAccess;
    if (text == "PermissionType_ReadOnly" || text == "Read Only")
        return miravolt_api::Permission_ReadOnly;
    if (text == "PermissionType_Edit" || text == "Edit")
        return miravolt_api::Permission_Edit;
    return miravolt_api::Permission_NotSet;
}

// Without a summary an empty view is passed, which matches no listed text, so this and the other
// permission getters give Permission_NotSet, not Permission_NoAccess.
miravolt_api::Permission MiravoltApiSession::assetValuationPermission() const
{
    return toPermission(m.summary ? m.summary->assetvaluationpermission() : std::string_view());
}

miravolt_api::Permission MiravoltApiSession::codesPermission() const
{
    return toPermission(m.summary ? m.summary->codespermission() : std::string_view());
}

miravolt_api::Permission MiravoltApiSession::resourcesPermission() const
{
    return toPermission(m.summary ? m.summary->resourcespermission() : std::string_view());
}

miravolt_api::Permission MiravoltApiSession::knowledgePermission() const
{
    return toPermission(m.summary ? m.summary->knowledgebasepermission() : std::string_view());
}

miravolt_api::Permission MiravoltApiSession::requestPermission() const
{
    return toPermission(m.summary ? m.summary->requestpermission() : std::string_view());
}

// m is declared before m_version and so is initialised first; the version must be read from m,
// because the parameter has been moved from by then.
MiravoltApiSession::MiravoltApiSession(Fields fields)
    : m(std::move(fields)), m_version(m.summary ? std::string_view(m.summary->apiversion()) : std::string_view())
{
}

// The view points into the summary's own string, so it must not outlive the last holder of that
// summary.
std::string_view MiravoltApiSession::apiVersion() const
{
    return m.summary ? std::string_view(m.summary->apiversion()) : std::string_view();
}

bool MiravoltApiSession::equalOrNewerThan(std::string_view version) const
{
    return m_version.equalOrNewerThan(version);
}

// Lists the kept fields instead of copying them all, so a field left out falls back to its
// default. A new field that must survive sign-in has to be added here and, if it should outlast
// the token, in disconnect.
MiravoltApiSession MiravoltApiSession::login(const QString &accessToken) const
{
    if (!m.database || !m.application)
        throw ProgrammingError("MiravoltApiSession.login needs a database and an application");
    return MiravoltApiSession(Fields{
        .sessionInfo = m.sessionInfo,
        .connectionOptions = m.connectionOptions,
        .accessToken = accessToken,
        .application = m.application,
        .database = m.database,
        .sessionExpired = false,
        .http2Enabled = m.http2Enabled,
    });
}

MiravoltApiSession MiravoltApiSession::connect(SessionSummaryPtr summary, AvailableFeaturesPtr features) const
{
    if (!m.accessToken)
        throw ProgrammingError("MiravoltApiSession.connect needs an access token");
    // Going through login applies its database and application check here too, and clears the
    // expired flag and the one-time code.
    Fields fields = login(*m.accessToken).m;
    fields.summary = std::move(summary);
    fields.availableFeatures = std::move(features);
    return MiravoltApiSession(std::move(fields));
}

// Has no precondition. As the application and database stay, login can follow directly with a new
// token.
MiravoltApiSession MiravoltApiSession::disconnect() const
{
    return MiravoltApiSession(Fields{
        .sessionInfo = m.sessionInfo,
        .connectionOptions = m.connectionOptions,
        .application = m.application,
        .database = m.database,
        .sessionExpired = true,
        .http2Enabled = m.http2Enabled,
    });
}

MiravoltApiSession MiravoltApiSession::enableHttp2(bool enabled) const
{
    Fields fields = m;
    fields.http2Enabled = enabled;
    return MiravoltApiSession(std::move(fields));
}

// Copies the rest, including an earlier token, summary and expired flag: a fresh session stays
// expired until login.
MiravoltApiSession MiravoltApiSession::withOtpCredentials(RegisteredApplication application, QString authCode,
                                                          QString authRedirectUri, RegisteredDatabase database) const
{
    Fields fields = m;
    fields.application = std::move(application);
    fields.authCode = std::move(authCode);
    fields.authRedirectUri = std::move(authRedirectUri);
    fields.database = std::move(database);
    return MiravoltApiSession(std::move(fields));
}

bool IS_BUG__API_2_0_10_EXCHANGE_REFRESH_TOKEN_FAILED(const meta::Failure &failure)
{
    // Another kind of failure gives false even when its message has the same words.
    if (!dynamic_cast<const meta::ServiceError *>(&failure))
        return false;
    const QString text = QString::fromStdString(failure.message().value_or(std::string()));
    return meta::ErrorRegistry::exchangeRefreshTokenFailed().match(text).hasMatch();
}

} // namespace api
