#pragma once

#include <QByteArray>
#include <QSslConfiguration>

#include <optional>

namespace api {

// How a channel secures its connection: plain text (an "http" address only), or TLS trusting
// either exactly a pinned PEM chain or the platform's roots. There is no way to accept a
// failed verification.
struct ChannelCredentials {
    bool secure = true;
    std::optional<QByteArray> pemChain;

    static ChannelCredentials insecure() { return ChannelCredentials{false, std::nullopt}; }
    static ChannelCredentials platformRoots() { return ChannelCredentials{true, std::nullopt}; }
    static ChannelCredentials pinned(QByteArray chain) { return ChannelCredentials{true, std::move(chain)}; }

    // The Qt TLS context of a secure channel: the pinned chain alone, or the default
    // configuration. Throws std::runtime_error with the unreadable-chain text when the pinned
    // chain holds no certificate.
    QSslConfiguration securityContext() const;
};

} // namespace api
