#include "platform/connectivity_service.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <optional>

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

TEST(ConnectivityServiceTest, AHeldBackendAnswersTheWaitingChecksOnceItIsLoaded)
{
    platform::SystemConnectivityService service(nullptr, platform::SystemConnectivityService::Backend::Later);
    EXPECT_FALSE(service.backendLoaded());
    std::optional<std::vector<std::string>> answer;
    QCoro::connect(service.checkConnectivity(), &service,
                   [&](const std::vector<std::string> &kinds) { answer = kinds; });
    testing_support::processPendingEvents();
    EXPECT_FALSE(answer) << "the check waits for the backend";

    int loads = 0;
    QObject::connect(&service, &platform::SystemConnectivityService::loaded, [&] { ++loads; });
    service.loadBackend();
    service.loadBackend();
    testing_support::processPendingEvents();
    EXPECT_TRUE(service.backendLoaded());
    EXPECT_EQ(loads, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, service.report());
    EXPECT_EQ(testing_support::runTask(service.checkConnectivity()), service.report()) << "later checks answer at once";
}
