#include "platform/connectivity_service.h"

#include <QCoroSignal>

namespace platform {

namespace {

constexpr QNetworkInformation::Features requiredFeatures =
    QNetworkInformation::Feature::Reachability | QNetworkInformation::Feature::TransportMedium;

bool &systemBackendHeld()
{
    static bool held = false;
    return held;
}

SystemConnectivityService &systemService()
{
    // Owned by no one: the service of the run lives until the process ends.
    static SystemConnectivityService *service = new SystemConnectivityService(
        nullptr, systemBackendHeld() ? SystemConnectivityService::Backend::Later : SystemConnectivityService::Backend::Now);
    return *service;
}

} // namespace

ConnectivityService &ConnectivityService::system()
{
    return systemService();
}

void ConnectivityService::holdSystemBackend()
{
    systemBackendHeld() = true;
}

void ConnectivityService::loadSystemBackend()
{
    systemService().loadBackend();
}

std::string connectivityKind(QNetworkInformation::Reachability reachability,
                             QNetworkInformation::TransportMedium medium)
{
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return "none";
    switch (medium) {
    case QNetworkInformation::TransportMedium::WiFi:
        return "wifi";
    case QNetworkInformation::TransportMedium::Ethernet:
        return "ethernet";
    case QNetworkInformation::TransportMedium::Cellular:
        return "mobile";
    default:
        return "other";
    }
}

SystemConnectivityService::SystemConnectivityService(QObject *parent, Backend backend) : ConnectivityService(parent)
{
    if (backend == Backend::Now)
        loadBackend();
}

void SystemConnectivityService::loadBackend()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (QNetworkInformation::loadBackendByFeatures(requiredFeatures))
        m_information = QNetworkInformation::instance();
    if (m_information) {
        const auto reportChange = [this] { Q_EMIT connectivityChanged(report()); };
        connect(m_information, &QNetworkInformation::reachabilityChanged, this, reportChange);
        connect(m_information, &QNetworkInformation::transportMediumChanged, this, reportChange);
    }
    Q_EMIT loaded();
}

std::vector<std::string> SystemConnectivityService::report() const
{
    if (!m_information)
        return {"other"};
    return {connectivityKind(m_information->reachability(), m_information->transportMedium())};
}

QCoro::Task<std::vector<std::string>> SystemConnectivityService::checkConnectivity()
{
    if (!m_loaded)
        co_await qCoro(this, &SystemConnectivityService::loaded);
    co_return report();
}

} // namespace platform

#include "moc_connectivity_service.cpp"
