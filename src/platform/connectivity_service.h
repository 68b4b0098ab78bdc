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
    explicit SystemConnectivityService(QObject *parent = nullptr);

    QCoro::Task<std::vector<std::string>> checkConnectivity() override;

    // The current report, at once.
    std::vector<std::string> report() const;
    // A backend with both features was loaded.
    bool hasBackend() const { return m_information != nullptr; }

private:
    QNetworkInformation *m_information = nullptr;
};

} // namespace platform
