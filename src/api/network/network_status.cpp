#include "api/network/network_status.h"

#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "meta/results/failure_queries.h"
#include "meta/future/clear_session_cache.h"
#include "meta/results/grpc_service_error.h"
#include "meta/runtime/progress_tracker_model.h"
#include "platform/connectivity_service.h"

#include <QPointer>
#include <QString>

#include <algorithm>
#include <chrono>

namespace api {

namespace {

using namespace std::chrono_literals;

constexpr meta::Duration deviceDebounce = 2s;
constexpr meta::Duration apiErrorDelay = 5s;

NetworkStatus *g_installedNetworkStatus = nullptr;
ResponseTimesHeader g_responseTimes;

bool askInstalled(const std::string &host)
{
    return networkStatus().connected(host);
}

bool messageContains(const meta::Failure &failure, std::string_view part)
{
    const std::optional<std::string> message = failure.message();
    return message && message->find(part) != std::string::npos;
}

// The host under which a connectivity failure is kept; none for any other failure.
std::optional<std::string> connectivityErrorHost(const meta::Failure &failure)
{
    std::optional<std::string> host = meta::ErrorSource::host(failure);
    if (!host || host->empty())
        return std::nullopt;
    const bool undecodable = failure.errorType() == meta::ErrorType::GrpcServiceError &&
                             messageContains(failure, "Failed to decode") && messageContains(failure, "Content-Type");
    if (meta::serviceUnavailable(failure) || meta::notAuthenticatedWithService(failure) || undecodable)
        return host;
    return std::nullopt;
}

std::optional<double> parseMilliseconds(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString seconds(double milliseconds)
{
    return QString::number(milliseconds / 1000, 'f', 3);
}

} // namespace

const meta::Action<ConnectivityResult> setDeviceConnectivity{"setDeviceConnectivity"};
const meta::Action<meta::FailurePtr> setApiConnectivityError{"setApiConnectivityError"};
const meta::Action<std::string> clearApiConnectivityError{"clearApiConnectivityError"};

bool isHostConnectivityError(const meta::Failure &failure)
{
    return connectivityErrorHost(failure).has_value();
}

std::string ResponseTimesHeader::toString() const
{
    if (olderThanApiVersion("4.0.2"))
        return {};
    return (QStringLiteral("API response time: ") + seconds(apiMilliseconds) +
            QStringLiteral(" sec, SQL response time: ") + seconds(sqlMilliseconds) + QStringLiteral(" sec"))
        .toStdString();
}

std::optional<ResponseTimesHeader> ResponseTimesHeader::parse(std::string_view header)
{
    const QStringList parts = QString::fromUtf8(header.data(), qsizetype(header.size())).split(u',');
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<double> api = parseMilliseconds(parts[0]);
    const std::optional<double> sql = parseMilliseconds(parts[1]);
    if (!api || !sql)
        return std::nullopt;
    return ResponseTimesHeader{*api, *sql};
}

NetworkStatus::NetworkStatus(platform::ConnectivityService &connectivity, QObject *parent)
    : StoreBase(parent), m_connectivity(&connectivity)
{
    connect(m_connectivity, &platform::ConnectivityService::connectivityChanged, this,
            [this](const std::vector<std::string> &kinds) { takeReport(kinds); });
    askStartingConnectivity(); // runs to its end by itself
    m_reportedHost = currentApiHost();
    m_currentHostConnected = connectedTo(m_reportedHost);
    connect(this, &StoreBase::changed, this, &NetworkStatus::reportConnectionChange);

    onConditional(setDeviceConnectivity, [this](const ConnectivityResult &result) {
        if (isInstalled())
            setDevice(result);
        return false;
    });
    onConditional(setApiConnectivityError, [this](const meta::FailurePtr &failure) {
        if (isInstalled())
            storeApiError(failure);
        return false;
    });
    onConditional(clearApiConnectivityError, [this](const std::string &host) {
        if (!isInstalled() || host.empty() || connected(host))
            return false;
        m_apiErrors.erase(host);
        return true;
    });
    onConditional(meta::clearSessionCache, [this]() {
        if (!isInstalled())
            return false;
        setResponseTimes({});
        return true;
    });
}

NetworkStatus::~NetworkStatus()
{
    if (g_installedNetworkStatus == this)
        g_installedNetworkStatus = nullptr;
}

bool NetworkStatus::isInstalled() const
{
    return g_installedNetworkStatus == this;
}

bool NetworkStatus::connected(const std::string &host) const
{
    return connectedTo(host);
}

bool NetworkStatus::connectedTo(const std::optional<std::string> &host) const
{
    if (!host || m_switchedOff)
        return false;
    // The latest report counts here, not the debounced one: a device that went offline
    // is offline at once.
    if (m_device == noConnectivity)
        return false;
    return !m_apiErrors.contains(*host);
}

QCoro::Task<bool> NetworkStatus::isNetworkAvailable()
{
    const std::vector<std::string> kinds = co_await m_connectivity->checkConnectivity();
    co_return std::find(kinds.begin(), kinds.end(), noConnectivity) == kinds.end();
}

bool NetworkStatus::networkSwitchedOff() const
{
    return m_switchedOff;
}

void NetworkStatus::setNetworkSwitchedOff(bool off)
{
    if (off)
        setDevice(noConnectivity);
    else
        askConnectivity(); // runs to its end by itself
    m_switchedOff = off;
}

bool NetworkStatus::networkAvailable() const
{
    return m_networkAvailable;
}

void NetworkStatus::setNetworkAvailable(bool available)
{
    if (available == m_networkAvailable)
        return;
    m_networkAvailable = available;
    Q_EMIT networkAvailableChanged(available);
}

ResponseTimesHeader NetworkStatus::responseTimes()
{
    return g_responseTimes;
}

void NetworkStatus::setResponseTimes(ResponseTimesHeader times)
{
    g_responseTimes = times;
}

std::optional<std::string> NetworkStatus::currentApiHost()
{
    const MiravoltApiSession *session = SessionDependencies::current().currentApiSession();
    if (!session)
        return std::nullopt;
    return session->httpClientOptions().baseAddress.toString().toStdString();
}

void NetworkStatus::takeReport(const std::vector<std::string> &kinds)
{
    if (m_lastReport == kinds)
        return;
    m_lastReport = kinds;
    if (!kinds.empty())
        setDevice(kinds.front());
}

QCoro::Task<void> NetworkStatus::askStartingConnectivity()
{
    QPointer<NetworkStatus> self(this);
    const std::vector<std::string> kinds = co_await m_connectivity->checkConnectivity();
    if (!self || kinds.empty())
        co_return;
    // The first answer is where the device starts, not a change to wait out: a loss reported
    // within the debounce after it must still count as one. A report that came first is newer.
    if (self->m_deviceTimer && self->m_deviceTimer->isActive())
        co_return;
    self->m_device = kinds.front();
    if (self->m_applied == self->m_device)
        co_return;
    self->m_applied = self->m_device;
    self->trigger();
}

QCoro::Task<void> NetworkStatus::askConnectivity()
{
    QPointer<NetworkStatus> self(this);
    const std::vector<std::string> kinds = co_await m_connectivity->checkConnectivity();
    if (self && !kinds.empty())
        self->setDevice(kinds.front());
}

void NetworkStatus::setDevice(const ConnectivityResult &result)
{
    if (result.empty())
        return;
    m_device = result;
    if (m_deviceTimer && m_deviceTimer->isActive())
        return;
    // Reports within the debounce count as one change; the last one wins.
    m_deviceTimer = meta::runAfter(deviceDebounce, this, [this] {
        m_deviceTimer.reset();
        if (m_applied == m_device) {
            // A loss and a return within the debounce are no change of the device. But the
            // connection reads the latest report, so the loss may have been told meanwhile:
            // tell the connection as it is now, or a client that went offline stays so.
            reportConnectionChange();
            return;
        }
        m_applied = m_device;
        // A network that came back makes every server worth trying again.
        if (m_applied != noConnectivity)
            m_apiErrors.clear();
        trigger();
    });
}

void NetworkStatus::storeApiError(const meta::FailurePtr &failure)
{
    if (!failure)
        return;
    const std::optional<std::string> host = connectivityErrorHost(*failure);
    if (!host)
        return;
    m_apiErrors[*host] = failure;
    if (m_apiErrorTimer && m_apiErrorTimer->isActive())
        return;
    // An error that a successful call clears within the delay is never heard of.
    m_apiErrorTimer = meta::runAfter(apiErrorDelay, this, [this, host = *host] {
        m_apiErrorTimer.reset();
        if (m_apiErrors.contains(host))
            trigger();
    });
}

void NetworkStatus::trigger()
{
    Q_EMIT changed();
}

void NetworkStatus::reportConnectionChange()
{
    const std::optional<std::string> host = currentApiHost();
    const bool now = connectedTo(host);
    // A session signed in since the last report reached its server then, so losing the
    // network now is a change even if nothing was reported for it before.
    if (host != m_reportedHost) {
        m_reportedHost = host;
        if (host && !now)
            m_currentHostConnected = true;
    }
    if (now == m_currentHostConnected)
        return;
    m_currentHostConnected = now;
    Q_EMIT connectionChanged(now);
}

NetworkStatus &networkStatus()
{
    // The store of the run lives until the process ends.
    if (!g_installedNetworkStatus) {
        g_installedNetworkStatus = new NetworkStatus(platform::ConnectivityService::system());
        meta::setHostConnectedTest(askInstalled);
    }
    return *g_installedNetworkStatus;
}

void installApiHostConnectedTest()
{
    meta::setApiHostConnectedTest([] {
        const std::optional<std::string> host = NetworkStatus::currentApiHost();
        return host && networkStatus().connected(*host);
    });
}

ScopedNetworkStatus::ScopedNetworkStatus(platform::ConnectivityService &connectivity)
    : m_store(std::make_unique<NetworkStatus>(connectivity)), m_previous(g_installedNetworkStatus),
      m_previousTest(meta::setHostConnectedTest(askInstalled))
{
    g_installedNetworkStatus = m_store.get();
    NetworkStatus::setResponseTimes({});
}

ScopedNetworkStatus::~ScopedNetworkStatus()
{
    m_store.reset();
    g_installedNetworkStatus = m_previous;
    meta::setHostConnectedTest(std::move(m_previousTest));
    NetworkStatus::setResponseTimes({});
}

} // namespace api

#include "moc_network_status.cpp"
