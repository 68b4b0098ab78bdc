#pragma once

// The device's position service: the permission state, whether the service is on, the last
// known fix and a stream of fixes while someone listens. Fixes come from the system's default
// position source where there is one, else from an NMEA track replayed in simulation mode;
// with neither, the permission is not granted and no fix ever comes.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

struct PositionFix {
    double latitude = 0;
    double longitude = 0;
    QDateTime timestamp;
};

class Geolocation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Geolocation() override;

    // Whether positions may be used. The platform has no permission prompt of its own: it is
    // granted while a source exists and has reported no access error.
    virtual bool permissionGranted() = 0;
    // Whether the position service is switched on (a source that has not closed).
    virtual bool serviceEnabled() = 0;
    // The last fix the source knows, or none.
    virtual std::optional<PositionFix> lastKnownPosition() = 0;

    // Fixes are reported through positionUpdated() while at least one listener subscribed.
    void subscribe();
    void unsubscribe();
    int subscribers() const { return m_subscribers; }

Q_SIGNALS:
    void positionUpdated(const platform::PositionFix &fix);

protected:
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;

private:
    int m_subscribers = 0;
};

// The system's default source, else (also when that source fails at its start, as it does without
// a position service behind it) a replay of `trackFile` (NMEA sentences) when it names a
// readable file, else no source.
std::unique_ptr<Geolocation> makeSystemGeolocation(const std::optional<QString> &trackFile);

// The track file of the environment ("MIRAVOLT_POSITION_TRACK"), when set.
std::optional<QString> positionTrackFromEnvironment();

// The run's position service; a service without any source until one is installed.
Geolocation &geolocation();
void installGeolocation(std::unique_ptr<Geolocation> service);

} // namespace platform
