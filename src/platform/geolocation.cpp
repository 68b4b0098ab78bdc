#include "platform/geolocation.h"

#include <QFile>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

#include <functional>

namespace platform {

Geolocation::~Geolocation() = default;

void Geolocation::subscribe()
{
    if (m_subscribers++ == 0)
        startUpdates();
}

void Geolocation::unsubscribe()
{
    if (m_subscribers > 0 && --m_subscribers == 0)
        stopUpdates();
}

namespace {

class NoGeolocation final : public Geolocation {
public:
    bool permissionGranted() override { return false; }
    bool serviceEnabled() override { return false; }
    std::optional<PositionFix> lastKnownPosition() override { return std::nullopt; }

protected:
    void startUpdates() override {}
    void stopUpdates() override {}
};

std::optional<PositionFix> fixOf(const QGeoPositionInfo &info)
{
    if (!info.isValid() || !info.coordinate().isValid())
        return std::nullopt;
    return PositionFix{info.coordinate().latitude(), info.coordinate().longitude(), info.timestamp()};
}

using SourceFactory = std::function<QGeoPositionInfoSource *()>;

// Over one Qt position source, which it owns. Should the source fail (no position service
// behind it), the fallback's source takes its place.
class QtGeolocation final : public Geolocation {
public:
    QtGeolocation(QGeoPositionInfoSource *source, SourceFactory fallback) : m_fallback(std::move(fallback))
    {
        use(source);
    }

    bool permissionGranted() override { return m_error != QGeoPositionInfoSource::AccessError; }
    bool serviceEnabled() override
    {
        return m_error != QGeoPositionInfoSource::ClosedError && m_error != QGeoPositionInfoSource::AccessError;
    }
    std::optional<PositionFix> lastKnownPosition() override
    {
        if (const std::optional<PositionFix> fix = fixOf(m_source->lastKnownPosition()))
            return fix;
        return fixOf(m_last);
    }

protected:
    void startUpdates() override { m_source->startUpdates(); }
    void stopUpdates() override { m_source->stopUpdates(); }

private:
    void use(QGeoPositionInfoSource *source)
    {
        m_source = source;
        m_source->setParent(this);
        connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
            m_last = info;
            if (const std::optional<PositionFix> fix = fixOf(info))
                Q_EMIT positionUpdated(*fix);
        });
        connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
            if (error == QGeoPositionInfoSource::NoError || error == QGeoPositionInfoSource::UpdateTimeoutError)
                return;
            if (QGeoPositionInfoSource *fallback = m_fallback ? m_fallback() : nullptr) {
                m_fallback = {};
                QGeoPositionInfoSource *failed = m_source;
                failed->disconnect(this);
                failed->deleteLater();
                use(fallback);
                if (subscribers() > 0)
                    m_source->startUpdates();
                return;
            }
            m_error = error;
        });
    }

    QGeoPositionInfoSource *m_source = nullptr;
    SourceFactory m_fallback;
    QGeoPositionInfo m_last;
    QGeoPositionInfoSource::Error m_error = QGeoPositionInfoSource::NoError;
};

// A replay of the NMEA sentences of `trackFile` at the pace of their times; none without a
// readable file.
QGeoPositionInfoSource *trackSource(const std::optional<QString> &trackFile)
{
    if (!trackFile || trackFile->isEmpty())
        return nullptr;
    auto file = std::make_unique<QFile>(*trackFile);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    auto *nmea = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
    file->setParent(nmea);
    nmea->setDevice(file.release());
    return nmea;
}

// Whether a position service stands behind `source`. The GeoClue source asks its service over
// the system bus; without one it neither fails nor reports, so it counts as no source.
bool systemOffers(const QGeoPositionInfoSource &source)
{
    if (source.sourceName() != QLatin1String("geoclue2"))
        return true;
    return qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS") || QFile::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
           QFile::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
}

std::unique_ptr<Geolocation> &installed()
{
    static std::unique_ptr<Geolocation> service;
    return service;
}

} // namespace

std::unique_ptr<Geolocation> makeSystemGeolocation(const std::optional<QString> &trackFile)
{
    const SourceFactory track = [trackFile] { return trackSource(trackFile); };
    if (QGeoPositionInfoSource *source = QGeoPositionInfoSource::createDefaultSource(nullptr)) {
        if (systemOffers(*source))
            return std::make_unique<QtGeolocation>(source, track);
        delete source;
    }
    if (QGeoPositionInfoSource *replay = track())
        return std::make_unique<QtGeolocation>(replay, SourceFactory());
    return std::make_unique<NoGeolocation>();
}

std::optional<QString> positionTrackFromEnvironment()
{
    const QString path = qEnvironmentVariable("MIRAVOLT_POSITION_TRACK");
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

Geolocation &geolocation()
{
    std::unique_ptr<Geolocation> &service = installed();
    if (!service)
        service = std::make_unique<NoGeolocation>();
    return *service;
}

void installGeolocation(std::unique_ptr<Geolocation> service)
{
    installed() = std::move(service);
}

} // namespace platform

#include "moc_geolocation.cpp"
