#pragma once

// The saved session: the JSON document a SessionModel is kept as between runs, class by
// class. Every object is written with its keys in a fixed order and absent values as null;
// reading takes each key by name, so the order does not matter there.
//
// A read answers a failure naming the key at fault and the problem (for nested objects the
// path of keys, such as "apiSession"."sessionExpired"), never a value found in the document:
// the document holds tokens. The password is never written, and a "password" entry of a
// document is not taken over. The API session's summary and features are kept in the
// numbered JSON form of the wire messages; keys that name no field are kept with the message.

#include "api/http/connection_options.h"
#include "api/session/authentication_flow_state.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_services_session.h"
#include "api/session/session_info.h"
#include "api/session/session_model.h"
#include "api/session/session_parameters.h"
#include "meta/results/result.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace api {

// {"sessionParameters", "servicesSession", "apiSession", "switchEnvironmentRequested" (the
// normalised flag), "authenticationState", "enableFeaturesInDevelopment"}.
nlohmann::ordered_json sessionModelToJson(const SessionModel &model);
// A missing "switchEnvironmentRequested" reads as true, a missing
// "enableFeaturesInDevelopment" as false.
meta::Result<SessionModel> sessionModelFromJson(const nlohmann::ordered_json &json);

// {"sessionInfo"}; the password is left out.
nlohmann::ordered_json sessionParametersToJson(const SessionParameters &parameters);
meta::Result<SessionParameters> sessionParametersFromJson(const nlohmann::ordered_json &json);

// {"servicesAddress", "signInAddress", "deviceID", "username", "databaseID", "applicationID"}.
nlohmann::ordered_json sessionInfoToJson(const SessionInfo &info);
meta::Result<SessionInfo> sessionInfoFromJson(const nlohmann::ordered_json &json);

// {"sessionInfo", "connectionOptions", "accessToken", "refreshToken", "authCode",
// "authRedirectUri", "profile"}.
nlohmann::ordered_json servicesSessionToJson(const MiravoltServicesSession &session);
meta::Result<MiravoltServicesSession> servicesSessionFromJson(const nlohmann::ordered_json &json);

// {"sessionInfo", "connectionOptions", "accessToken", "application", "database", "authCode",
// "authRedirectUri", "sessionExpired", "summary", "availableFeatures", "http2Enabled"}.
nlohmann::ordered_json apiSessionToJson(const MiravoltApiSession &session);
meta::Result<MiravoltApiSession> apiSessionFromJson(const nlohmann::ordered_json &json);

// {"status": <status name>}; the error is not written, so a state read back has none.
nlohmann::ordered_json authenticationFlowStateToJson(const AuthenticationFlowState &state);
meta::Result<AuthenticationFlowState> authenticationFlowStateFromJson(const nlohmann::ordered_json &json);

// {"utf8PemEncodedServerCertificateChain": [byte values 0-255] or null}; an empty list reads
// as no chain.
nlohmann::ordered_json connectionOptionsToJson(const ConnectionOptions &options);
meta::Result<ConnectionOptions> connectionOptionsFromJson(const nlohmann::ordered_json &json);

// When the two infos differ (two absent infos are equal), prints "sessionInfo bug: l: " and
// the first's text, then "sessionInfo bug: r: " and the second's ("null" for an absent one).
void printSessionInfoDiff(const std::optional<SessionInfo> &left, const std::optional<SessionInfo> &right);

} // namespace api
