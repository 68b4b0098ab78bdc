/*
 * Lists the selectable services environments from the deployment configuration and hashes one for
 * use as a key.
 */
#include "api/session/miravolt_services_endpoint_configuration.h"

#include "api/session/deployment_configuration.h"

#include <QHash>

namespace api {

std::vector<MiravoltServicesEndpointConfiguration> MiravoltServicesEndpointConfiguration::alternatives()
{
    return DeploymentConfiguration::current().servicesEnvironments();
}

std::size_t MiravoltServicesEndpointConfiguration::hash() const
{
    // Covers the same three fields as operator==, so equal configurations hash alike.
    return qHashMulti(0, m_name, m_signInAddress, m_servicesAddress);
}

} // namespace api
