#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace api {

// The connection settings of one server: its base address, the headers sent with every
// request, and whether gRPC goes over HTTP/2 (read by the channel factory only).
struct HttpClientOptions {
    QUrl baseAddress;
    std::vector<std::pair<QString, QString>> headers;
    bool http2 = false;
    // A request that transfers no byte for this long (connecting included) fails as timed out;
    // none waits as long as the platform does.
    std::optional<std::chrono::milliseconds> transferTimeout;

    // The value of the first header named "authorization" (any case), or none.
    std::optional<QString> authorizationHeader() const;

    // The TLS context trusting exactly the chain the certificate store holds for the base
    // address: none when no chain is stored (the platform's roots apply). A stored chain that
    // yields no certificate fails with the unreadable-chain text; it never falls back to the
    // platform's roots.
    QCoro::Task<std::optional<QSslConfiguration>> loadSecurityContext() const;

    bool operator==(const HttpClientOptions &) const = default;
};

// The TLS context trusting exactly `pemChain`; throws std::runtime_error with the
// unreadable-chain text when it holds no certificate.
QSslConfiguration pinnedSecurityContext(const QByteArray &pemChain);

} // namespace api
