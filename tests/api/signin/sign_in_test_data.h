#pragma once

// Scripted answers of the services and API tiers and the models the sign-in tests start from.

#include "session_test_data.h"

#include "api/session/package_info.h"
#include "api/session/session_model.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace sign_in_testing {

using namespace api;
using namespace session_testing;

inline meta::Result<QString> ok(const nlohmann::json &body)
{
    return meta::Result<QString>::success(QString::fromStdString(body.dump()));
}

inline meta::Result<QString> failure(int status, const std::string &body)
{
    return meta::Result<QString>(meta::HttpServiceError::fromResponse("https://id.example.org", "POST",
                                                                      "/identity/connect/token", status,
                                                                      "application/json", body));
}

inline meta::Result<QString> tokens(const std::string &access, std::optional<std::string> refresh = {})
{
    nlohmann::json body = {{"access_token", access}, {"expires_in", 60}};
    if (refresh)
        body["refresh_token"] = *refresh;
    return ok(body);
}

inline meta::Result<QString> profileAnswer()
{
    return ok({{"ID", "U1"}, {"Username", "bob@example.org"}, {"FirstName", "Bob"}, {"LastName", "Ray"},
               {"OrganisationID", "o1"}, {"OrganisationName", "Harbourside"}, {"Role", 1}});
}

inline meta::Result<QString> environments(const std::string &databaseID = "D1", const std::string &applicationID = "A1")
{
    return ok({{"RegisteredApplications",
                {{{"ID", applicationID}, {"ClientID", "client"}, {"ResourceServer", "https://api.example.org"},
                  {"Name", "App"}, {"VersionNo", "4.4.3"}, {"AvailableByGrant", true}, {"OrganisationID", "o1"},
                  {"OrganisationName", "Harbourside"}, {"IsPreferredInstance", true}}}},
               {"RegisteredDatabases",
                {{{"ID", databaseID}, {"ConnectionName", "conn"}, {"OrganisationID", "o1"},
                  {"OrganisationName", "Harbourside"}, {"IsPreferredDatabase", true}}}}});
}

inline meta::Result<QString> authCode()
{
    return ok({{"AuthCode", "code-1"}, {"ResourceServer", "https://api.example.org"}, {"RedirectURI", "https://redirect"}});
}

inline QString idToken()
{
    const nlohmann::json claims = {{"sub", "bob"},       {"database_name", "db"}, {"database_user", "dbu"},
                                   {"name", "Bob Ray"},  {"session_id", "s1"},    {"is_admin", true},
                                   {"contractor_id", "12"}};
    return QStringLiteral("eyJhbGciOiJub25lIn0.") +
           QString::fromLatin1(QByteArray::fromStdString(claims.dump())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".sig");
}

inline meta::Result<QString> apiTokens()
{
    return ok({{"access_token", "API1"}, {"expires_in", 60}, {"id_token", idToken().toStdString()}});
}

class FakePackage final : public PackageInfoSource {
public:
    PackageInfo load() const override { return PackageInfo{QStringLiteral("Miravolt"), "p", "1", "2", ""}; }
};

// A signed-in model: services tokens S/R, the password "pw", both ids and `state`.
inline SessionModel signedInModel(std::optional<AuthenticationFlowStatus> state = AuthenticationFlowStatus::authentication_expected,
                           std::optional<QString> password = QStringLiteral("pw"),
                           std::optional<QString> refreshToken = QStringLiteral("R"),
                           std::optional<QString> applicationID = QStringLiteral("A1"))
{
    const SessionInfo i = info(QStringLiteral("D1"), applicationID);
    MiravoltServicesSession::Fields services = servicesSession(i).fields();
    services.refreshToken = refreshToken;
    return SessionModel(SessionModel::Fields{
        .sessionParameters = SessionParameters(i, password),
        .servicesSession = MiravoltServicesSession(services),
        .apiSession = apiSession(i, summary("4.4.3")),
        .switchEnvironmentRequested = false,
        .authenticationState = state ? std::optional(AuthenticationFlowState(*state)) : std::nullopt,
    });
}

} // namespace sign_in_testing
