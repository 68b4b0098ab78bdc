/*
 * Sends one REST request over Qt's network classes and reports how it ended as an HttpExchange.
 * The exchange function loads the trust, builds the request, waits for the reply and sorts the
 * result into send failure, read failure or response. An HTTP error status still counts as a
 * response at this level; exchangeFailure turns an exchange into the service error for callers.
 */
#include "api/http/http_endpoint_client.h"

#include "meta/log/console.h"
#include "meta/results/platform_error_adapter.h"
#include "meta/results/stack_trace.h"
#include "meta/results/exception_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <QCoroSignal>

#include <memory>

namespace api {

namespace detail {

namespace {

// Drops parameters and case: "Text/HTML; charset=utf-8" gives "text/html". Without text on both
// sides of the slash, as in "text/" or "json", there is none.
std::optional<std::string> mediaType(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    const qsizetype slash = type.indexOf('/');
    if (slash <= 0 || slash == type.size() - 1)
        return std::nullopt;
    return type.toStdString();
}

} // namespace

HttpExchange sendFailure(std::exception_ptr error)
{
    HttpExchange failed;
    failed.outcome = HttpExchange::Outcome::SendFailed;
    failed.status = 0;
    failed.errorText = meta::exceptionText(error);
    return failed;
}

void logDecoderFailure(std::exception_ptr error)
{
    meta::debugLog()(meta::Result<>(meta::Err::coerce(error)));
}

// For a response this is meant to be called once the caller has decided that it is a failure,
// since the status is not examined here.
meta::FailurePtr exchangeFailure(const HttpExchange &exchange, const HttpRequestLabel &label)
{
    const std::string address = label.host + label.path;
    switch (exchange.outcome) {
    case HttpExchange::Outcome::SendFailed:
        return std::make_shared<meta::HttpServiceError>(label.host, label.method, label.path, exchange.status,
                                                        std::nullopt, std::nullopt, std::nullopt, exchange.errorText);
    case HttpExchange::Outcome::ReadFailed:
        return std::make_shared<meta::HttpServiceError>(label.host, label.method, label.path, 0, std::nullopt,
                                                        "Unknown response\n  " + address, std::nullopt,
                                                        exchange.errorText);
    case HttpExchange::Outcome::Response:
        break;
    }
    // An empty body is reported with status 0, whatever status the server sent.
    if (!exchange.body)
        return std::make_shared<meta::HttpServiceError>(label.host, label.method, label.path, 0, std::nullopt,
                                                        "No response\n  " + address);
    return std::make_shared<meta::HttpServiceError>(meta::HttpServiceError::fromResponse(
        label.host, label.method, label.path, exchange.status, exchange.mimeType.value_or(std::string()),
        exchange.body->toStdString()));
}

// The parameters are taken by value so that the coroutine owns them while it is suspended;
// references could outlive the caller's temporaries.
QCoro::Task<HttpExchange> exchange(HttpClientOptions options, QByteArray method, QUrl uri, StringRequestBody body)
{
    std::optional<QSslConfiguration> context;
    try {
        if (method != "POST" && method != "GET")
            throw std::runtime_error("unsupported method");
        // Awaited before the request is built, so a stored chain that cannot be read stops the
        // request before anything is sent.
        context = co_await options.loadSecurityContext();
    } catch (...) {
        co_return sendFailure(std::current_exception());
    }

    QNetworkRequest request(uri);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are not followed: a 302 comes back as an ordinary response with its own status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Manual for both loading and saving keeps cookies out of the exchange, so session state
    // travels only in the headers given.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (context)
        request.setSslConfiguration(*context);
    if (options.transferTimeout)
        request.setTransferTimeout(int(options.transferTimeout->count()));
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    if (body.contentType())
        request.setRawHeader("content-type", body.contentType()->toUtf8());
    if (body.contentLength() > 0)
        request.setRawHeader("content-length", QByteArray::number(body.contentLength()));

    // A client of its own per request, as the trust may differ from one request to the next.
    auto network = std::make_unique<QNetworkAccessManager>();
    // A body goes through sendCustomRequest because get() is normally used without one, and some
    // GET requests here carry JSON. Without a body, the plain post or get is used.
    QNetworkReply *reply = body.contentLength() > 0 ? network->sendCustomRequest(request, method, body.bytes())
                           : method == "POST"        ? network->post(request, QByteArray())
                                                     : network->get(request);
    // Declared after the manager and therefore destroyed before it, on each way out of the
    // coroutine.
    std::unique_ptr<QNetworkReply> owned(reply);
    QList<QSslError> sslErrors;
    // The errors are only collected for the failure text. Nothing tells the reply to ignore them,
    // so the connection still fails.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&sslErrors](const QList<QSslError> &errors) { sslErrors = errors; });
    // A reply that has already finished will not emit the signal again, and waiting for it would
    // hang.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived, for example after a refused connection or a
    // failed TLS handshake.
    if (!status.isValid()) {
        HttpExchange failed;
        failed.outcome = HttpExchange::Outcome::SendFailed;
        // Socket errors are given 503 although no server sent it; other send failures keep 0.
        failed.status = meta::PlatformErrorAdapter::isSocketError(reply->error()) ? 503 : 0;
        // The port falls back to the scheme's default: 443 for https and 80 otherwise, when the
        // address names none.
        failed.errorText = meta::PlatformErrorAdapter::networkErrorText(
            uri.host().toStdString(), uri.port(uri.scheme() == QLatin1String("https") ? 443 : 80), reply->error(),
            reply->errorString(), sslErrors);
        co_return failed;
    }

    HttpExchange response;
    response.outcome = HttpExchange::Outcome::Response;
    response.status = status.toInt();
    response.mimeType = mediaType(reply->rawHeader("content-type"));
    const QByteArray bytes = reply->readAll();
    // With no bytes the body stays unset, which exchangeFailure reports as "No response".
    if (!bytes.isEmpty()) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(bytes);
        // Invalid bytes would otherwise pass as replacement characters, so the text is discarded
        // and the exchange becomes a read failure, while status and media type stay filled in.
        if (decoder.hasError()) {
            const std::string error = "FormatException: the response body is not valid UTF-8";
            const auto trace = meta::StackTrace::current();
            meta::consolePrint(error + ", " + (trace ? trace->text() : std::string()));
            response.outcome = HttpExchange::Outcome::ReadFailed;
            response.errorText = error;
            co_return response;
        }
        response.body = std::move(text);
    }
    co_return response;
}

} // namespace detail

} // namespace api
