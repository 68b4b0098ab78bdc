#pragma once

#include <QCoroTask>
#include <QNetworkInformation>
#include <QObject>

#include <string>
#include <vector>

namespace platform {

// What the operating system reports about the device's network connections. A report lists
// connection kinds: "none" when the device is offline, otherwise the kind of the connection
// in use: "wifi", "ethernet", "mobile" or "other".
class ConnectivityService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The current report.
    virtual QCoro::Task<std::vector<std::string>> checkConnectivity() = 0;

    // The service of the system, created on first use; it lives for the whole run.
    static ConnectivityService &system();
    // Makes the system's service, once made, wait with its backend for loadSystemBackend():
    // its checks answer only then. The program's start-up shows its first window first: the
    // backend's libraries (GIO, the system bus) take several milliseconds to load.
    static void holdSystemBackend();
    // Loads the system service's backend now, unless it has been; answers the checks waiting.
    static void loadSystemBackend();

Q_SIGNALS:
    // The system reported a change; equal reports may follow each other.
    void connectivityChanged(std::vector<std::string> kinds);
};

// The report of a reachability and a transport medium: "none" when disconnected, else the
// medium's kind.
std::string connectivityKind(QNetworkInformation::Reachability reachability,
                             QNetworkInformation::TransportMedium medium);

// The system's connectivity through QNetworkInformation, with a backend that knows both the
// reachability and the transport medium. Without such a backend (no NetworkManager on the
// system bus) it reports "other": the network is then assumed to be there, never "none".
class SystemConnectivityService final : public ConnectivityService {
    Q_OBJECT

public:
    // When the backend is loaded: at once, or at loadBackend(), which checks wait for.
    enum class Backend { Now, Later };

    explicit SystemConnectivityService(QObject *parent = nullptr, Backend backend = Backend::Now);

    QCoro::Task<std::vector<std::string>> checkConnectivity() override;

    // Loads the backend unless it has been loaded.
    void loadBackend();
    bool backendLoaded() const { return m_loaded; }

    // The current report, at once.
    std::vector<std::string> report() const;
    // A backend with both features was loaded.
    bool hasBackend() const { return m_information != nullptr; }

Q_SIGNALS:
    // The backend has been loaded, or found missing.
    void loaded();

private:
    QNetworkInformation *m_information = nullptr;
    bool m_loaded = false;
};

} // namespace platform
