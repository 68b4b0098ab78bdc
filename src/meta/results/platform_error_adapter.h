#pragma once

#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

#include <string>

namespace meta {

// Writes the errors of Qt's network stack and of grpc++ in the one canonical form that the
// failure display rules and queries read ("SocketException: ...", "TLS handshake failed:
// CERTIFICATE_VERIFY_FAILED: ..."). The transports use these texts wherever a failure takes
// the error's text; no other code writes them.
class PlatformErrorAdapter {
public:
    // The text of a failed network request to `host`:`port`. `errorText` is Qt's own text
    // (QNetworkReply::errorString()); `sslErrors` those the reply reported.
    static std::string networkErrorText(const std::string &host, int port, QNetworkReply::NetworkError error,
                                        const QString &errorText, const QList<QSslError> &sslErrors = {});

    // The text of a failed gRPC call to `host`:`port` with its status code and message.
    static std::string grpcErrorText(const std::string &host, int port, int code, const std::string &message);

    // The text of a pinned certificate chain that yields no certificate.
    static std::string unreadablePinnedChainText();

    // Whether the error is one of the socket errors (lookup, refusal, time-out, lost
    // connection, proxy); an HTTP request failing so counts as status 503, any other as 0.
    static bool isSocketError(QNetworkReply::NetworkError error);
};

} // namespace meta
