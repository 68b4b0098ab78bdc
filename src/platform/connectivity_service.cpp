#include "platform/connectivity_service.h"

namespace platform {

namespace {

constexpr QNetworkInformation::Features requiredFeatures =
    QNetworkInformation::Feature::Reachability | QNetworkInformation::Feature::TransportMedium;

} // namespace

ConnectivityService &ConnectivityService::system()
{
    // Owned by no one: the service of the run lives until the process ends.
    static ConnectivityService *service = new SystemConnectivityService();
    return *service;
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

SystemConnectivityService::SystemConnectivityService(QObject *parent) : ConnectivityService(parent)
{
    if (QNetworkInformation::loadBackendByFeatures(requiredFeatures))
        m_information = QNetworkInformation::instance();
    if (!m_information)
        return;
    const auto reportChange = [this] { Q_EMIT connectivityChanged(report()); };
    connect(m_information, &QNetworkInformation::reachabilityChanged, this, reportChange);
    connect(m_information, &QNetworkInformation::transportMediumChanged, this, reportChange);
}

std::vector<std::string> SystemConnectivityService::report() const
{
    if (!m_information)
        return {"other"};
    return {connectivityKind(m_information->reachability(), m_information->transportMedium())};
}

QCoro::Task<std::vector<std::string>> SystemConnectivityService::checkConnectivity()
{
    co_return report();
}

} // namespace platform

#include "moc_connectivity_service.cpp"
