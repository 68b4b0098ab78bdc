/*
 * Turns Qt network errors and gRPC error texts into the adapter's uniform wording and then passes
 * that wording on to the display rules and failure queries. The exact words matter, because those
 * later steps recognize a failure by its text: a change in the adapter that looks harmless can
 * make a failure fall through to another message. Most tests therefore check both the text and
 * what the user would read.
 */
#include "meta/results/errors.h"
#include "meta/results/platform_error_adapter.h"
#include "meta/results/result.h"

#include <QSslCertificate>

#include <gtest/gtest.h>

using namespace meta;

namespace {

// The shared end of the host lookup messages; the tests put the name of the server or service in
// front.
const std::string checks = "could not be contacted.\n\nCheck the following:\n- The internet is available\n"
                           "- If applicable, check that your VPN is suitably configured.";

// Code 14 is gRPC's unavailable status, the one under which connection failures arrive.
std::string viaGrpc(const std::string &text) { return Errors::displayValue(GrpcServiceError(14, text, "h")); }

// The text goes in as raw with no message of its own, so the display rules must find it through
// the fallback to raw.
std::string viaHttp(int status, const std::string &text)
{
    return Errors::displayValue(
        HttpServiceError("h", "GET", "/", status, std::nullopt, std::nullopt, std::nullopt, text));
}

TEST(PlatformErrorAdapter, HostNotFoundReachesTheLookupRules)
{
    // Neither the port nor Qt's own wording is kept. The gRPC text further down must give exactly
    // the same string, so that one lookup rule serves both transports.
    const std::string text =
        PlatformErrorAdapter::networkErrorText("api.example.org", 443, QNetworkReply::HostNotFoundError, "Host not found");
    EXPECT_EQ(text, "SocketException: Failed host lookup: 'api.example.org'");
    EXPECT_EQ(viaGrpc(text), "Server 'api.example.org' " + checks);
    EXPECT_EQ(viaHttp(0, text), "Server 'api.example.org' " + checks);
    EXPECT_EQ(PlatformErrorAdapter::grpcErrorText("api.example.org", 443, 14, "DNS resolution failed for api.example.org"),
              text);

    // With the domain set, a host below it is shown as the services' name and not as a quoted
    // server name.
    Errors::setServicesDomain("miravolt.example");
    EXPECT_EQ(viaGrpc(PlatformErrorAdapter::networkErrorText("services.miravolt.example", 443,
                                                             QNetworkReply::HostNotFoundError, "")),
              "Miravolt Services " + checks);
    // The domain is set through a static call and would outlive this test, changing the messages
    // that later tests expect.
    Errors::setServicesDomain("");
}

TEST(PlatformErrorAdapter, ConnectionRefusedReachesRule3)
{
    // The message names the host but not port 8443. Qt reports the refusal by its error code, gRPC
    // only by words within a longer text.
    const std::string expected = "Server is not available.\n\nConnection was refused when trying to contact \n'srv.example'";
    EXPECT_EQ(viaGrpc(PlatformErrorAdapter::networkErrorText("srv.example", 8443, QNetworkReply::ConnectionRefusedError,
                                                             "Connection refused")),
              expected);
    EXPECT_EQ(viaGrpc(PlatformErrorAdapter::grpcErrorText("srv.example", 8443, 14,
                                                          "failed to connect to all addresses; Connection refused")),
              expected);
}

TEST(PlatformErrorAdapter, CertificateErrors)
{
    // The reason comes from the list of SSL errors; the general text "SSL failed" is dropped.
    const QList<QSslError> localIssuer{QSslError(QSslError::UnableToGetLocalIssuerCertificate)};
    const std::string text =
        PlatformErrorAdapter::networkErrorText("h", 443, QNetworkReply::SslHandshakeFailedError, "SSL failed", localIssuer);
    EXPECT_EQ(text, "TLS handshake failed: CERTIFICATE_VERIFY_FAILED: unable to get local issuer certificate(tls)");
    // Only a part is searched for, since more text stands before it.
    EXPECT_NE(viaGrpc(text).find("invalid: unable to get local issuer certificate.\n\nUse a web browser"),
              std::string::npos);
    EXPECT_TRUE(isCertificateError(GrpcServiceError(14, text, "h")));

    // The SSL error list counts even when the network error itself is only UnknownNetworkError. An
    // expired certificate has the same form of text but is not a certificate error for the query.
    const std::string expired = PlatformErrorAdapter::networkErrorText(
        "h", 443, QNetworkReply::UnknownNetworkError, "x", {QSslError(QSslError::CertificateExpired)});
    EXPECT_EQ(expired, "TLS handshake failed: CERTIFICATE_VERIFY_FAILED: certificate has expired(tls)");
    EXPECT_FALSE(isCertificateError(GrpcServiceError(14, expired, "h")));

    // A failed handshake without any listed SSL error gets the general reason.
    EXPECT_EQ(PlatformErrorAdapter::networkErrorText("h", 443, QNetworkReply::SslHandshakeFailedError, "x"),
              "TLS handshake failed: CERTIFICATE_VERIFY_FAILED: certificate verify failed(tls)");
    // gRPC text that already has the marker keeps the reason after it. The next case has the words
    // in another spelling and no reason, so it gets the general one.
    EXPECT_EQ(PlatformErrorAdapter::grpcErrorText(
                  "h", 443, 14, "Handshake failed: CERTIFICATE_VERIFY_FAILED: self-signed certificate in certificate chain"),
              "TLS handshake failed: CERTIFICATE_VERIFY_FAILED: self-signed certificate in certificate chain(tls)");
    EXPECT_EQ(PlatformErrorAdapter::grpcErrorText("h", 443, 14, "ssl: Certificate Verify Failed"),
              "TLS handshake failed: CERTIFICATE_VERIFY_FAILED: certificate verify failed(tls)");
}

TEST(PlatformErrorAdapter, UnreadablePinnedChain)
{
    // Status 0 stands for a request that got no HTTP answer.
    EXPECT_EQ(viaHttp(0, PlatformErrorAdapter::unreadablePinnedChainText()), "Bad certificate data");
}

TEST(PlatformErrorAdapter, TimeoutsAndOtherErrors)
{
    // Qt's "timed out" is replaced by the semaphore phrase, which timedOut() recognizes even
    // beside HTTP status 503.
    const std::string timeout = PlatformErrorAdapter::networkErrorText("h", 443, QNetworkReply::TimeoutError, "timed out");
    EXPECT_EQ(timeout, "SocketException: The semaphore timeout period has expired, address = h, port = 443");
    EXPECT_TRUE(timedOut(HttpServiceError("h", "GET", "/", 503, std::nullopt, std::nullopt, std::nullopt, timeout)));

    // A socket error gets the prefix, address and port, whereas an error about the content passes
    // through unchanged. isSocketError draws that line.
    EXPECT_EQ(PlatformErrorAdapter::networkErrorText("h", 80, QNetworkReply::RemoteHostClosedError, "closed"),
              "SocketException: closed, address = h, port = 80");
    EXPECT_EQ(PlatformErrorAdapter::networkErrorText("h", 80, QNetworkReply::ContentNotFoundError, "not found"),
              "not found");
    EXPECT_EQ(PlatformErrorAdapter::grpcErrorText("h", 80, 13, "boom"), "boom");

    EXPECT_TRUE(PlatformErrorAdapter::isSocketError(QNetworkReply::HostNotFoundError));
    EXPECT_TRUE(PlatformErrorAdapter::isSocketError(QNetworkReply::ProxyTimeoutError));
    EXPECT_FALSE(PlatformErrorAdapter::isSocketError(QNetworkReply::SslHandshakeFailedError));
    EXPECT_FALSE(PlatformErrorAdapter::isSocketError(QNetworkReply::ContentNotFoundError));

    // The size message must pass through untouched because a display rule looks for it. Comparing
    // the first 45 characters is enough to tell that rule's message, so the expected text ends
    // inside a word.
    const std::string large = "Received message larger than max (5000000 vs. 4194304)";
    EXPECT_EQ(PlatformErrorAdapter::grpcErrorText("h", 443, 8, large), large);
    EXPECT_EQ(Errors::displayValue(GrpcServiceError(8, large, "h")).substr(0, 45),
              "The data requested is more than what can be s");
}

} // namespace
