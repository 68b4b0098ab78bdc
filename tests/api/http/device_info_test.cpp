// The device information read at start-up.
#include "api/http/device_info.h"
#include "platform/device_query.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testing_support::runTask;

class DeviceInfoTest : public testing::Test {
protected:
    // What a test stores would stand for this computer in every later test of the program
    // (the X-DeviceID of a session, whose own device id then goes unused).
    ~DeviceInfoTest() override
    {
        api::resetDeviceInfoForTesting();
        platform::setDeviceQuery({});
    }
};

TEST_F(DeviceInfoTest, TheSubtitleAndIdComeFromThePlatformQuery)
{
    platform::setDeviceQuery([] { return platform::DeviceDescription{"D", "P", "V"}; });

    runTask(api::initDeviceInfo());
    const QString first = api::deviceInfo().deviceId;
    runTask(api::initDeviceInfo());

    EXPECT_EQ(api::deviceInfo().subtitle(), QStringLiteral("P, V (D)"));
    EXPECT_EQ(api::deviceInfo().deviceId, first);
    EXPECT_FALSE(api::isWeb());
}

TEST_F(DeviceInfoTest, AFailingPlatformQueryFailsTheStep)
{
    platform::setDeviceQuery([]() -> platform::DeviceDescription { throw std::runtime_error("no device service"); });

    EXPECT_THROW(runTask(api::initDeviceInfo()), std::runtime_error);
}

TEST_F(DeviceInfoTest, TheSystemQueryGivesTheSameIdOnEveryRun)
{
    const platform::DeviceDescription first = platform::queryDevice();
    EXPECT_FALSE(first.deviceId.isEmpty());
    EXPECT_EQ(platform::queryDevice().deviceId, first.deviceId);
}

} // namespace
