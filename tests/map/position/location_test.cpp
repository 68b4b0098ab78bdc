// The device position source over a fake position service: the remembered permission check,
// the broadcast of fixes, dispose, the console lines and the run's last known position.
#include "map/position/device_permissions.h"
#include "map/position/location.h"

#include "meta/log/console.h"
#include "platform/geolocation.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <vector>

namespace location_test {

using testing_support::runTask;

class FakeGeolocation final : public platform::Geolocation {
public:
    bool granted = true;
    bool enabled = true;
    int permissionAsked = 0;
    int lastFixRead = 0;
    int started = 0;
    int stopped = 0;
    std::optional<platform::PositionFix> last;

    bool permissionGranted() override
    {
        ++permissionAsked;
        return granted;
    }
    bool serviceEnabled() override { return enabled; }
    std::optional<platform::PositionFix> lastKnownPosition() override
    {
        ++lastFixRead;
        return last;
    }
    // Emits whether or not updates are running, which lets a test send a fix after dispose.
    void fix(double latitude, double longitude) { Q_EMIT positionUpdated({latitude, longitude, {}}); }

protected:
    void startUpdates() override { ++started; }
    void stopUpdates() override { ++stopped; }
};

TEST(Location, RefreshAfterAGrantAsksThePermissionOnceAndReadsTheFixEachTime)
{
    FakeGeolocation service;
    const auto location = map::initLocation(&service);
    EXPECT_EQ(service.started, 1);
    meta::ConsoleCapture console;
    EXPECT_TRUE(runTask(location->requestPermission(nullptr)));
    EXPECT_NE(console.text().find("location permission granted"), std::string::npos);
    service.last = platform::PositionFix{-34.85, 138.51, {}};
    runTask(location->refresh());
    runTask(location->refresh());
    // The one question came from requestPermission; both refreshes relied on the remembered grant.
    EXPECT_EQ(service.permissionAsked, 1);
    EXPECT_EQ(service.lastFixRead, 2);
    EXPECT_EQ(map::lastKnownPosition(), (meta::LatLng{-34.85, 138.51}));
}

TEST(Location, FixesAreNotReplayedAndStopAfterDispose)
{
    FakeGeolocation service;
    auto location = map::initLocation(&service);
    service.fix(-34.8466, 138.5052);
    EXPECT_EQ(map::lastKnownPosition(), (meta::LatLng{-34.8466, 138.5052}));
    std::vector<meta::LatLng> heard;
    QObject::connect(location.get(), &map::Location::positionChanged, [&](const meta::LatLng &p) { heard.push_back(p); });
    // The first fix came before the connection and isn't repeated to a late listener.
    EXPECT_TRUE(heard.empty());
    service.fix(-34.8491, 138.5078);
    EXPECT_EQ(heard, (std::vector<meta::LatLng>{{-34.8491, 138.5078}}));

    location->dispose();
    EXPECT_EQ(service.stopped, 1);
    // The fake still emits here, so the unchanged position shows that the disposed source no
    // longer passes fixes on.
    service.fix(-35, 139);
    EXPECT_EQ(map::lastKnownPosition(), (meta::LatLng{-34.8491, 138.5078}));
    EXPECT_EQ(heard.size(), 1u);

    // The position outlives every source: a later one starts from it.
    location.reset();
    const auto later = map::initLocation(&service);
    EXPECT_EQ(map::lastKnownPosition(), (meta::LatLng{-34.8491, 138.5078}));
}

TEST(Location, ARefusedPermissionAsksTheUserAndRefreshChangesNothing)
{
    struct Case {
        bool granted, enabled, userGrants, answer;
    };
    // Each round uses a new coordinate, -11, -12 and -13, so a match below can only come from that
    // round's own refresh.
    double unique = -10;
    // In the third case permission is granted but the service is switched off: the user is asked
    // and agrees, and the answer is still false.
    for (const Case c : {Case{false, true, false, false}, Case{false, true, true, true}, Case{true, false, true, false}}) {
        unique -= 1;
        FakeGeolocation service;
        service.granted = c.granted;
        service.enabled = c.enabled;
        int asked = 0;
        map::setLocationPermissionRequest([&](QObject *) -> QCoro::Task<bool> {
            ++asked;
            // The service's own state has to follow the user's answer, as it would on a device.
            service.granted = c.userGrants;
            co_return c.userGrants;
        });
        const auto location = map::initLocation(&service);
        meta::ConsoleCapture console;
        EXPECT_EQ(runTask(location->requestPermission(nullptr)), c.answer);
        EXPECT_NE(console.text().find("location permission not granted"), std::string::npos);
        EXPECT_EQ(asked, 1);
        service.last = platform::PositionFix{unique, unique, {}};
        runTask(location->refresh());
        EXPECT_EQ(map::lastKnownPosition() == (meta::LatLng{unique, unique}), c.answer);
    }
    // The handler refers to variables of the loop body that no longer exist, so it must be
    // replaced before another test can trigger it.
    map::setLocationPermissionRequest({});
}

TEST(Location, WithoutAPositionServiceNothingIsGranted)
{
    platform::installGeolocation(nullptr);
    // An earlier test may have left a position, so the check is for no change rather than for
    // none.
    const auto before = map::lastKnownPosition();
    const auto location = map::initLocation();
    EXPECT_FALSE(runTask(location->requestPermission(nullptr)));
    runTask(location->refresh());
    EXPECT_EQ(map::lastKnownPosition(), before);
    EXPECT_FALSE(map::locationPermissionDismissed());
}

} // namespace location_test
