#pragma once

// What the address-search providers read of the session: the features the server enables and
// the two configurations of the system service, each a future value of the session kept for
// five minutes.

#include "miravolt_software/api_v4/system.pb.h"

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <string>

namespace map {

inline constexpr std::chrono::seconds kSearchConfigurationMaxAge{300};

struct SearchConfigurationSession {
    // The session info text of the current API session.
    std::string sessionText;
    miravolt_api::AvailableFeatures features;
};

// The current API session when it lists its available features; none otherwise.
std::optional<SearchConfigurationSession> searchConfigurationSession();

// The future-value keys: "getGooglePlacesSearchConfiguration(<session text>)" and
// "getAzureSearchForAddressApiEndPoint(<session text>)".
std::string googlePlacesConfigurationKey(const std::string &sessionText);
std::string azureSearchConfigurationKey(const std::string &sessionText);

// The configuration read through its future value; none when the call failed.
QCoro::Task<std::optional<miravolt_api::GooglePlacesSearchConfiguration>>
googlePlacesSearchConfiguration(const SearchConfigurationSession &session);
QCoro::Task<std::optional<miravolt_api::GetAzureSearchForAddressApiEndPointResult>>
azureSearchConfiguration(const SearchConfigurationSession &session);

} // namespace map
