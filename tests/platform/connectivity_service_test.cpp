#include "platform/connectivity_service.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using platform::connectivityKind;
using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

namespace {

TEST(ConnectivityServiceTest, KindOfAReport)
{
    struct Case {
        Reachability reachability;
        Medium medium;
        const char *kind;
    };
    for (const Case &c : {Case{Reachability::Disconnected, Medium::WiFi, "none"},
                          Case{Reachability::Online, Medium::WiFi, "wifi"},
                          Case{Reachability::Site, Medium::Ethernet, "ethernet"},
                          Case{Reachability::Local, Medium::Cellular, "mobile"},
                          Case{Reachability::Online, Medium::Bluetooth, "other"},
                          Case{Reachability::Unknown, Medium::Unknown, "other"}})
        EXPECT_EQ(connectivityKind(c.reachability, c.medium), c.kind)
            << int(c.reachability) << " " << int(c.medium);
}

TEST(ConnectivityServiceTest, WithoutBackendTheNetworkCountsAsThere)
{
    platform::SystemConnectivityService service;
    if (service.hasBackend())
        GTEST_SKIP() << "this system offers a connectivity backend";
    EXPECT_EQ(service.report(), std::vector<std::string>{"other"});
    EXPECT_EQ(testing_support::runTask(service.checkConnectivity()), std::vector<std::string>{"other"});
}

} // namespace
