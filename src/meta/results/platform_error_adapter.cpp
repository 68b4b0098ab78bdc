/*
 * Rewrites Qt network errors and gRPC messages into shared text forms, so that the same kind of
 * failure reads alike whichever transport met it. networkErrorText decides by error code and
 * reported TLS errors, grpcErrorText by phrases found in the message. Both build their results
 * with the same small helpers and return the original text when no case applies. No state is kept
 * between calls.
 */
#include "meta/results/platform_error_adapter.h"

#include <array>
#include <utility>

namespace meta {

namespace {

// Serves both as the fallback reason and as the phrase verificationFailed searches for, so
// changing it also changes which gRPC messages count as TLS failures.
const char *const defaultReason = "certificate verify failed";

std::string lookupFailed(const std::string &host)
{
    return "SocketException: Failed host lookup: '" + host + "'";
}

std::string socketText(const std::string &what, const std::string &host, int port)
{
    return "SocketException: " + what + ", address = " + host + ", port = " + std::to_string(port);
}

// An expired certificate gives "TLS handshake failed: CERTIFICATE_VERIFY_FAILED: certificate has
// expired(tls)".
std::string handshakeFailed(const std::string &reason)
{
    return "TLS handshake failed: CERTIFICATE_VERIFY_FAILED: " + reason + "(tls)";
}

// The wording must stay equal to the reasons listed in grpcErrorText, or the two transports would
// describe the same certificate problem differently.
std::string reasonOf(QSslError::SslError error)
{
    switch (error) {
    case QSslError::UnableToGetLocalIssuerCertificate: return "unable to get local issuer certificate";
    case QSslError::UnableToGetIssuerCertificate: return "unable to get issuer certificate";
    case QSslError::SelfSignedCertificate: return "self-signed certificate";
    case QSslError::SelfSignedCertificateInChain: return "self-signed certificate in certificate chain";
    case QSslError::CertificateExpired: return "certificate has expired";
    case QSslError::CertificateNotYetValid: return "certificate is not yet valid";
    case QSslError::HostNameMismatch: return "Hostname mismatch";
    default: return defaultReason;
    }
}

bool containsIgnoringCase(const std::string &text, const char *part)
{
    return QString::fromStdString(text).contains(QLatin1String(part), Qt::CaseInsensitive);
}

// grpc++ reports a failed verification as OpenSSL's reason text ("certificate verify
// failed") or as BoringSSL's reason code ("CERTIFICATE_VERIFY_FAILED"); both count.
bool verificationFailed(const std::string &message)
{
    QString text = QString::fromStdString(message);
    // Turns the underscored code into the spaced phrase, so a single case-insensitive search
    // covers both spellings.
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text.contains(QLatin1String(defaultReason), Qt::CaseInsensitive);
}

} // namespace

bool PlatformErrorAdapter::isSocketError(QNetworkReply::NetworkError error)
{
    // TLS, cancellation and HTTP content errors are not listed and so give false.
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        return false;
    }
}

std::string PlatformErrorAdapter::networkErrorText(const std::string &host, int port, QNetworkReply::NetworkError error,
                                                   const QString &errorText, const QList<QSslError> &sslErrors)
{
    // Tested first, so reported TLS errors outrank any other error code. Only the first of them is
    // named; a handshake failure without details gets the default reason.
    if (error == QNetworkReply::SslHandshakeFailedError || !sslErrors.isEmpty())
        return handshakeFailed(sslErrors.isEmpty() ? defaultReason : reasonOf(sslErrors.first().error()));
    // These cases ignore Qt's text and use fixed wording, which keeps the result the same whatever
    // errorText says.
    switch (error) {
    case QNetworkReply::HostNotFoundError: return lookupFailed(host);
    case QNetworkReply::ConnectionRefusedError: return socketText("Connection refused", host, port);
    case QNetworkReply::TimeoutError: return socketText("The semaphore timeout period has expired", host, port);
    default: break;
    }
    // The remaining socket errors keep Qt's text inside the socket form: "Connection closed" for
    // host h and port 443 gives "SocketException: Connection closed, address = h, port = 443".
    if (isSocketError(error))
        return socketText(errorText.toStdString(), host, port);
    return errorText.toStdString();
}

// The status code is left unnamed because the message alone decides. The tests run in order, so a
// message that mentions both a DNS failure and a refusal is reported as a failed lookup.
std::string PlatformErrorAdapter::grpcErrorText(const std::string &host, int port, int, const std::string &message)
{
    if (containsIgnoringCase(message, "DNS resolution failed"))
        return lookupFailed(host);
    if (containsIgnoringCase(message, "Connection refused"))
        return socketText("Connection refused", host, port);
    if (verificationFailed(message)) {
        // "self-signed certificate in certificate chain" must stand before "self-signed
        // certificate": both match at the same position, and the strict comparison below keeps the
        // earlier entry.
        static const std::array<const char *, 7> reasons = {
            "unable to get local issuer certificate", "unable to get issuer certificate",
            "self-signed certificate in certificate chain", "self-signed certificate",
            "certificate has expired", "certificate is not yet valid", "Hostname mismatch",
        };
        // The first reason that occurs in the message, by position.
        const QString text = QString::fromStdString(message);
        // Stays in place when no listed reason occurs, for example when the message holds only the
        // underscored code.
        std::string reason = defaultReason;
        qsizetype best = -1;
        for (const char *candidate : reasons) {
            const qsizetype at = text.indexOf(QLatin1String(candidate), 0, Qt::CaseInsensitive);
            // A negative best means nothing has been found yet. With matches at 40 and then 12,
            // the one at 12 replaces the first.
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                reason = candidate;
            }
        }
        return handshakeFailed(reason);
    }
    return message;
}

std::string PlatformErrorAdapter::unreadablePinnedChainText()
{
    return "TLS trust set-up failed: BAD_PKCS12_DATA(tls)";
}

} // namespace meta
