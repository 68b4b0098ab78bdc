#pragma once

#include <QString>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <vector>

namespace api {

// One selectable services environment: a name and the two services-tier addresses.
class MiravoltServicesEndpointConfiguration {
public:
    MiravoltServicesEndpointConfiguration(QString name, QUrl signInAddress, QUrl servicesAddress)
        : m_name(std::move(name)), m_signInAddress(std::move(signInAddress)), m_servicesAddress(std::move(servicesAddress))
    {
    }

    const QString &name() const { return m_name; }
    const QUrl &signInAddress() const { return m_signInAddress; }
    const QUrl &servicesAddress() const { return m_servicesAddress; }

    // The configured environments in file order (DeploymentConfiguration); the first is the
    // default. Empty when no configuration is installed.
    static std::vector<MiravoltServicesEndpointConfiguration> alternatives();

    bool operator==(const MiravoltServicesEndpointConfiguration &) const = default;
    std::size_t hash() const;

private:
    QString m_name;
    QUrl m_signInAddress;
    QUrl m_servicesAddress;
};

} // namespace api

template <>
struct std::hash<api::MiravoltServicesEndpointConfiguration> {
    std::size_t operator()(const api::MiravoltServicesEndpointConfiguration &c) const { return c.hash(); }
};
