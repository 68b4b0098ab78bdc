/*
 * Turns an empty chain into none, so both compare equal.
 */
#include "api/http/connection_options.h"

namespace api {

ConnectionOptions::ConnectionOptions(std::optional<QByteArray> chain)
{
    if (chain && !chain->isEmpty())
        m_chain = std::move(chain);
}

} // namespace api
