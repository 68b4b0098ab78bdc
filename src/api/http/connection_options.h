#pragma once

#include <QByteArray>

#include <optional>

namespace api {

// The connection settings both session kinds carry: a server certificate chain (PEM, UTF-8)
// given for the connection, or none. Connections take their trust from the certificate store.
class ConnectionOptions {
public:
    ConnectionOptions() = default;
    // An empty chain is kept as none.
    explicit ConnectionOptions(std::optional<QByteArray> utf8PemEncodedServerCertificateChain);

    const std::optional<QByteArray> &utf8PemEncodedServerCertificateChain() const { return m_chain; }

    bool operator==(const ConnectionOptions &) const = default;

private:
    std::optional<QByteArray> m_chain;
};

} // namespace api
