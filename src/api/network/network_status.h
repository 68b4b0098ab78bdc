#pragma once

#include "meta/runtime/clock.h"
#include "meta/results/failure.h"
#include "meta/results/result_hooks.h"
#include "meta/runtime/store.h"

#include <QCoroTask>
#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ConnectivityService;
}

namespace api {

// What the operating system reports about the device's network: "none", or the connection
// kind ("wifi", "ethernet", "mobile", "other"). The empty text stands for no report.
using ConnectivityResult = std::string;

inline const ConnectivityResult noConnectivity = "none";

// The server's last reported response times, in milliseconds.
struct ResponseTimesHeader {
    double apiMilliseconds = 0;
    double sqlMilliseconds = 0;

    // "API response time: 1.500 sec, SQL response time: 0.250 sec"; "" when the API server
    // is older than 4.0.2.
    std::string toString() const;
    // The times of a "response-times" header ("1500,250"); none for any other text.
    static std::optional<ResponseTimesHeader> parse(std::string_view header);

    bool operator==(const ResponseTimesHeader &) const = default;
};

extern const meta::Action<ConnectivityResult> setDeviceConnectivity;
extern const meta::Action<meta::FailurePtr> setApiConnectivityError;
extern const meta::Action<std::string> clearApiConnectivityError;

// Whether `failure` is a connectivity failure of a known API server: it names a host, and
// it reports the service unavailable, not authenticated, or a response of the wrong content
// type that failed to decode.
bool isHostConnectivityError(const meta::Failure &failure);

// The client's view of the network: the operating system's reports, the API servers that
// failed with a connectivity error, and the user's switch. One instance, `networkStatus()`.
// Listeners hear of a change through `changed()`: a device report after a 2-second
// debounce, an API server's connectivity error after 5 seconds.
class NetworkStatus : public meta::StoreBase {
    Q_OBJECT

public:
    explicit NetworkStatus(platform::ConnectivityService &connectivity, QObject *parent = nullptr);
    ~NetworkStatus() override;

    // Whether calls to `host` (an API server's base address as text) can be expected to work.
    bool connected(const std::string &host) const;
    // Asks the connectivity service; false only when it reports "none".
    QCoro::Task<bool> isNetworkAvailable();

    bool networkSwitchedOff() const;
    // Switching off reports "none"; switching on asks the connectivity service again. Either
    // reaches listeners through the debounce.
    void setNetworkSwitchedOff(bool off);

    // The result of the last availability test, true at first.
    bool networkAvailable() const;
    void setNetworkAvailable(bool available);

    // The latest report of the operating system, and the one that took effect after the
    // debounce.
    const ConnectivityResult &deviceConnectivity() const { return m_device; }
    const ConnectivityResult &appliedConnectivity() const { return m_applied; }

    // Process-wide, as the server reported them last.
    static ResponseTimesHeader responseTimes();
    static void setResponseTimes(ResponseTimesHeader times);

    // The base address of the session store's current API session, as text; none without
    // an API session.
    static std::optional<std::string> currentApiHost();

Q_SIGNALS:
    // The current API server's `connected` changed.
    void connectionChanged(bool connected);
    void networkAvailableChanged(bool available);

private:
    bool isInstalled() const;
    bool connectedTo(const std::optional<std::string> &host) const;
    void takeReport(const std::vector<std::string> &kinds);
    void setDevice(const ConnectivityResult &result);
    void storeApiError(const meta::FailurePtr &failure);
    QCoro::Task<void> askConnectivity();
    QCoro::Task<void> askStartingConnectivity();
    void trigger();
    void reportConnectionChange();

    friend class ScopedNetworkStatus;

    platform::ConnectivityService *m_connectivity;
    ConnectivityResult m_device = noConnectivity;
    ConnectivityResult m_applied = noConnectivity;
    std::optional<std::vector<std::string>> m_lastReport;
    bool m_switchedOff = false;
    // The last connectivity failure of each API server.
    std::map<std::string, meta::FailurePtr> m_apiErrors;
    bool m_networkAvailable = true;
    bool m_currentHostConnected = false;
    // The API host that m_currentHostConnected was last worked out for.
    std::optional<std::string> m_reportedHost;
    meta::Timer m_deviceTimer;
    meta::Timer m_apiErrorTimer;
};

// The store in force: the one of the run, created on first use on the system's connectivity
// service, or one a test installed.
NetworkStatus &networkStatus();

// The token by which screens subscribe to the network status.
inline constexpr meta::StoreToken<NetworkStatus> networkStatusToken{&networkStatus};

// Makes the progress tracker's test whether the session's API host counts as connected ask
// the store in force (no API session: not connected).
void installApiHostConnectedTest();

// Installs a fresh store on `connectivity` for the lifetime of the object (tests). The
// response times start at (0, 0) and the results' host-connected test asks this store.
class ScopedNetworkStatus {
public:
    explicit ScopedNetworkStatus(platform::ConnectivityService &connectivity);
    ~ScopedNetworkStatus();
    ScopedNetworkStatus(const ScopedNetworkStatus &) = delete;
    ScopedNetworkStatus &operator=(const ScopedNetworkStatus &) = delete;

    NetworkStatus &store() { return *m_store; }

private:
    std::unique_ptr<NetworkStatus> m_store;
    NetworkStatus *m_previous;
    meta::HostConnectedTest m_previousTest;
};

} // namespace api
