#include "api/transport/channel_credentials.h"

#include "api/http/http_client_options.h"

namespace api {

QSslConfiguration ChannelCredentials::securityContext() const
{
    if (pemChain)
        return pinnedSecurityContext(*pemChain);
    return QSslConfiguration::defaultConfiguration();
}

} // namespace api
