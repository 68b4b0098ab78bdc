// The REST records: their JSON forms, the role enumeration and the requests' path choice.
#include "api/http/azure_flow.h"
#include "api/http/generate_auth_code_command.h"
#include "api/http/get_profile_request.h"
#include "api/http/oauth_token_result.h"
#include "api/http/profile_info.h"
#include "api/http/registered_application.h"
#include "api/http/role.h"
#include "api/http/select_environment_view_model_request.h"
#include "api/http/session_query.h"
#include "wire/json_text.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

std::string errorOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

TEST(RestRecordsTest, RegisteredApplicationWritesItsTenKeysInOrderWithNulls)
{
    const auto application = api::RegisteredApplication::fromJson(wire::parseJsonText(
        R"({"Name":"Harbourside","ID":"app-1","ClientID":"c","ResourceServer":"https://api","AvailableByGrant":true,
            "OrganisationID":"o","OrganisationName":"O","IsPreferredInstance":false})"));

    EXPECT_EQ(application.toJson().dump(),
              R"({"ID":"app-1","ClientID":"c","ResourceServer":"https://api","Name":"Harbourside","VersionNo":null,)"
              R"("Owner":null,"AvailableByGrant":true,"OrganisationID":"o","OrganisationName":"O","IsPreferredInstance":false})");
}

TEST(RestRecordsTest, AzureFlowLeavesOutItsNullTextsButParameterAlwaysWritesItsValue)
{
    const auto flow = api::AzureFlow::fromJson(wire::parseJsonText(
        R"({"IsEnabled":true,"FlowId":"f","TemplateName":null,"FlowName":"Sync",
            "Parameters":{"a":{"description":"first"},"b":{"value":3,"metadata":{"k":1}}}})"));

    EXPECT_EQ(flow.toJson().dump(),
              R"({"IsEnabled":true,"FlowId":"f","Parameters":{"a":{"value":null,"description":"first"},)"
              R"("b":{"value":3,"metadata":{"k":1}}},"FlowName":"Sync"})");
}

TEST(RestRecordsTest, DecodeErrorsNameTheKeyAndTheExpectedTypeButNeverTheValue)
{
    const std::string profile =
        R"({"ID":"u","Username":"n","FirstName":"f","LastName":"l","OrganisationID":"o","OrganisationName":"O")";
    struct Case {
        std::function<void()> read;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[&] { api::ProfileInfo::decodeResponseBody(QString::fromStdString(profile + R"(,"Role":2.0})")); },
         "\"Role\": expected an integer"},
        {[&] { api::ProfileInfo::decodeResponseBody(QString::fromStdString(profile + "}")); },
         "\"Role\": expected an integer"},
        {[] { api::OAuthTokenResult::decodeResponseBody(R"({"access_token":"secret-token"})"); },
         "\"expires_in\": expected an integer"},
        {[] { api::OAuthTokenResult::decodeResponseBody(R"({"access_token":17,"expires_in":1})"); },
         "\"access_token\": expected text"},
        {[] { api::SessionQuery::decodeResponseBody("{}"); }, "SessionQuery: expected an array"},
        {[] { api::OAuthTokenResult::decodeResponseBody(QString(65, '[') + QString(65, ']')); },
         "the response has more than 64 levels of nested objects and arrays"},
    };
    for (const Case &row : cases)
        EXPECT_EQ(errorOf(row.read), row.error);

    const auto token = api::OAuthTokenResult::decodeResponseBody(
        R"({"access_token":"a","refresh_token":null,"expires_in":3600,"id_token":"i"})");
    EXPECT_EQ(token.accessToken, "a");
    EXPECT_EQ(token.refreshToken, std::nullopt);
    EXPECT_EQ(token.idToken, "i");
}

TEST(RestRecordsTest, NullArraysOfTheEnvironmentModelAreEmptyLists)
{
    for (const char *text : {R"({"RegisteredApplications":null,"RegisteredDatabases":null})", "{}"}) {
        const auto response = api::SelectEnvironmentViewModelResponse::decodeResponseBody(text);
        EXPECT_TRUE(response.registeredApplications.empty());
        EXPECT_TRUE(response.registeredDatabases.empty());
    }
}

TEST(RestRecordsTest, RolesAreParsedByIndexAndPrintedWithTheirTypeName)
{
    EXPECT_EQ(api::parseRole(7), api::Role::Unknown);
    EXPECT_EQ(api::parseRole(-1), api::Role::Unknown);
    EXPECT_EQ(api::parseRole(4), api::Role::Customer_Administrator);
    EXPECT_EQ(api::toString(api::parseRole(4)), "Role.Customer_Administrator");
}

TEST(RestRecordsTest, ThePathDependsOnWhetherTheTwoSessionAddressesDiffer)
{
    const QString signIn = QStringLiteral("https://signin.example");
    const QString services = QStringLiteral("https://services.example");
    EXPECT_EQ(api::SelectEnvironmentViewModelRequest(signIn, services).endpoint().path,
              QStringLiteral("/sessions/select-environment-model"));
    EXPECT_EQ(api::SelectEnvironmentViewModelRequest(signIn, signIn).endpoint().path,
              QStringLiteral("/api/accounts/select-environment-model"));
    EXPECT_EQ(api::GetProfileRequest(signIn, services).endpoint().path, QStringLiteral("/sessions/profile-info"));
    EXPECT_EQ(api::GetProfileRequest(signIn, signIn).endpoint().path, QStringLiteral("/profile/info"));
    const api::GenerateAuthCodeCommand differ("app", "db", "dev/4.5", std::nullopt, true, "u", signIn, services);
    EXPECT_EQ(differ.endpoint().path, QStringLiteral("/sessions/get-auth-code"));
    EXPECT_EQ(differ.body().dump(),
              R"({"AppID":"app","DeviceID":"dev/4.5","DatabaseID":"db","UserID":"u","ForNewDevice":true,"ExpiryInMinutes":null})");
    EXPECT_EQ(api::GenerateAuthCodeCommand("a", "d", "x", 5, false, "u", signIn, signIn).endpoint().path,
              QStringLiteral("/api/accounts/auth-code"));
    EXPECT_EQ(api::SelectEnvironmentViewModelRequest(signIn, signIn).body().dump(),
              R"({"ImplementationName":"miravolt_api"})");
}

} // namespace
