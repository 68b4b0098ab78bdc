// The platform's position service: an NMEA track replayed where the system has no position
// service of its own, and no source at all without a track.
#include "platform/geolocation.h"

#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Geolocation, ATrackIsReplayedWhereTheSystemGivesNoFix)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("track.nmea"));
    QFile track(path);
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    track.write("$GPRMC,093000.00,A,3450.7960,S,13830.3120,E,0.5,135.0,181226,,,A*46\r\n"
                "$GPRMC,093001.00,A,3450.8035,S,13830.3198,E,0.5,135.0,181226,,,A*42\r\n");
    track.close();

    const auto service = platform::makeSystemGeolocation(path);
    std::optional<platform::PositionFix> heard;
    QObject::connect(service.get(), &platform::Geolocation::positionUpdated,
                     [&](const platform::PositionFix &fix) { heard = fix; });
    service->subscribe();
    testing_support::waitFor([&] { return heard.has_value(); });
    EXPECT_NEAR(heard->latitude, -34.8466, 1e-4);
    EXPECT_NEAR(heard->longitude, 138.5052, 1e-4);
    EXPECT_TRUE(service->permissionGranted());
    EXPECT_TRUE(service->lastKnownPosition());
    service->unsubscribe();
}

TEST(Geolocation, WithoutASourceNothingIsGrantedAndNoFixIsKnown)
{
    platform::installGeolocation(nullptr);
    platform::Geolocation &none = platform::geolocation();
    EXPECT_FALSE(none.permissionGranted());
    EXPECT_FALSE(none.serviceEnabled());
    EXPECT_FALSE(none.lastKnownPosition());
}

} // namespace
