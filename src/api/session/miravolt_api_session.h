#pragma once

#include "api/http/connection_options.h"
#include "api/http/http_client_options.h"
#include "api/http/registered_application.h"
#include "api/http/registered_database.h"
#include "api/session/session_info.h"
#include "api/session/version_compare.h"
#include "meta/results/failure.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/profile.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace api {

using SessionSummaryPtr = std::shared_ptr<const miravolt_api::SessionSummary>;
using AvailableFeaturesPtr = std::shared_ptr<const miravolt_api::AvailableFeatures>;

// The session with the organisation's API server. Immutable: each sign-in step makes a new
// one (a fresh session, then `withOtpCredentials`, `login` and `connect`).
class MiravoltApiSession {
public:
    struct Fields {
        SessionInfo sessionInfo;
        std::optional<ConnectionOptions> connectionOptions = {};
        std::optional<QString> accessToken = {};
        std::optional<RegisteredApplication> application = {};
        std::optional<RegisteredDatabase> database = {};
        std::optional<QString> authCode = {};
        std::optional<QString> authRedirectUri = {};
        bool sessionExpired = false;
        SessionSummaryPtr summary = {};
        AvailableFeaturesPtr availableFeatures = {};
        bool http2Enabled = false;
    };

    explicit MiravoltApiSession(Fields fields);

    // A session on `info` only: no token, HTTP/2 off, expired.
    static MiravoltApiSession fresh(SessionInfo info);

    const SessionInfo &sessionInfo() const { return m.sessionInfo; }
    const std::optional<ConnectionOptions> &connectionOptions() const { return m.connectionOptions; }
    const std::optional<QString> &accessToken() const { return m.accessToken; }
    const std::optional<RegisteredApplication> &application() const { return m.application; }
    const std::optional<RegisteredDatabase> &database() const { return m.database; }
    const std::optional<QString> &authCode() const { return m.authCode; }
    const std::optional<QString> &authRedirectUri() const { return m.authRedirectUri; }
    bool sessionExpired() const { return m.sessionExpired; }
    const SessionSummaryPtr &summary() const { return m.summary; }
    const AvailableFeaturesPtr &availableFeatures() const { return m.availableFeatures; }
    bool http2Enabled() const { return m.http2Enabled; }
    const Fields &fields() const { return m; }

    // The application's resource server parsed leniently: "" gives an empty address, a text
    // that does not parse gives none; none without an application.
    std::optional<QUrl> serverAddress() const;
    // The sign-in and services addresses are those of a configured environment.
    bool hasAuthProvider() const;
    bool databaseSelected() const;
    bool isLoggedIn() const;
    bool isConnected() const;
    // The API server's connection: "Request-Timeout" 10 and, once logged in, the bearer token.
    HttpClientOptions httpClientOptions() const;

    miravolt_api::Permission assetValuationPermission() const;
    miravolt_api::Permission codesPermission() const;
    miravolt_api::Permission resourcesPermission() const;
    miravolt_api::Permission knowledgePermission() const;
    miravolt_api::Permission requestPermission() const;

    // The summary's API version; empty without a summary.
    std::string_view apiVersion() const;
    // The API version is `version` or newer ("0.0.0" without a summary).
    bool equalOrNewerThan(std::string_view version) const;

    // Logged in with `accessToken`: info, connection options, HTTP/2, database and
    // application kept; no summary, features or code. Requires a database and an application.
    MiravoltApiSession login(const QString &accessToken) const;
    // `login` with the current token, adding the summary and features. Requires a token.
    MiravoltApiSession connect(SessionSummaryPtr summary, AvailableFeaturesPtr features) const;
    // Info, connection options, application, database and HTTP/2 kept; expired, no token,
    // code, summary or features.
    MiravoltApiSession disconnect() const;
    // Every field kept but the HTTP/2 flag.
    MiravoltApiSession enableHttp2(bool enabled) const;
    // The chosen application and database with the one-time code to exchange at "/auth".
    MiravoltApiSession withOtpCredentials(RegisteredApplication application, QString authCode,
                                          QString authRedirectUri, RegisteredDatabase database) const;

private:
    Fields m;
    // The summary's API version, read once for the version gates.
    DottedVersion m_version;
};

// The permission a summary text stands for; anything unlisted (also "" and other letter
// case) is Permission_NotSet.
miravolt_api::Permission toPermission(std::string_view text);

// The API 2.0.10 answer to a failed refresh-token exchange: a service error whose message
// (for an HTTP error without one, its raw body) matches
// BUG__API_2_0_10_EXCHANGE_REFRESH_TOKEN_FAILED.
bool IS_BUG__API_2_0_10_EXCHANGE_REFRESH_TOKEN_FAILED(const meta::Failure &failure);

} // namespace api
