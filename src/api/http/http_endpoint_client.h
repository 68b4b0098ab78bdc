#pragma once

#include "api/http/http_client_options.h"
#include "api/http/http_endpoint.h"
#include "meta/results/err.h"
#include "meta/results/http_service_error.h"
#include "meta/log/logging_client.h"
#include "meta/results/result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace api {

namespace detail {

// What came of sending one request, before decoding.
struct HttpExchange {
    enum class Outcome { SendFailed, ReadFailed, Response };
    Outcome outcome = Outcome::SendFailed;
    // The HTTP status; for a failed send 503 (socket error) or 0.
    int status = 0;
    // The failure's text, for a failed send or read.
    std::string errorText;
    // The body decoded as UTF-8; none when it is empty.
    std::optional<QString> body;
    // The media type of "content-type", lower-cased, or none.
    std::optional<std::string> mimeType;
};

// The request as the failures name it: the host text, method and endpoint path.
struct HttpRequestLabel {
    std::string host;
    std::string method;
    std::string path;
};

// Sends one request with `options` and reads the whole response.
QCoro::Task<HttpExchange> exchange(HttpClientOptions options, QByteArray method, QUrl uri, StringRequestBody body);

HttpExchange sendFailure(std::exception_ptr error);
meta::FailurePtr exchangeFailure(const HttpExchange &exchange, const HttpRequestLabel &label);
void logDecoderFailure(std::exception_ptr error);

} // namespace detail

// Sends REST requests with the connection settings of one server. Every outcome is a result;
// nothing throws.
class HttpEndpointClient {
public:
    using ErrorCallback = std::function<void(const meta::FailurePtr &)>;

    explicit HttpEndpointClient(HttpClientOptions options) : m_options(std::move(options)) {}

    const HttpClientOptions &options() const { return m_options; }

    // Runs `request`; a failure is handed to `onError` before it is returned.
    template <typename Body, typename Response>
    QCoro::Task<meta::Result<Response>> execute(HttpEndpointRequest<Body, Response> request,
                                                ErrorCallback onError = {}) const
    {
        const HttpClientOptions options = m_options;
        const HttpEndpoint<Body, Response> &endpoint = request.endpoint();
        const detail::HttpRequestLabel label{options.baseAddress.toString().toStdString(),
                                             endpoint.method.toStdString(), endpoint.path.toStdString()};
        detail::HttpExchange outcome;
        std::optional<StringRequestBody> body;
        try {
            body = endpoint.encoder(request.body());
        } catch (...) {
            outcome = detail::sendFailure(std::current_exception());
        }
        if (body)
            outcome = co_await detail::exchange(options, endpoint.method, request.createUri(options.baseAddress),
                                                std::move(*body));
        meta::Result<Response> result = decode(outcome, endpoint, label);
        if (result.isFailure() && onError)
            onError(result.error());
        co_return result;
    }

private:
    template <typename Body, typename Response>
    static meta::Result<Response> decode(const detail::HttpExchange &outcome,
                                         const HttpEndpoint<Body, Response> &endpoint,
                                         const detail::HttpRequestLabel &label)
    {
        const bool successStatus = outcome.status >= 200 && outcome.status <= 399;
        if (outcome.outcome == detail::HttpExchange::Outcome::Response && successStatus) {
            if (!outcome.body)
                return meta::Result<Response>::empty();
            try {
                return meta::Result<Response>::success(endpoint.decoder(*outcome.body));
            } catch (...) {
                detail::logDecoderFailure(std::current_exception());
            }
        }
        return meta::Result<Response>(detail::exchangeFailure(outcome, label));
    }

    HttpClientOptions m_options;
};

} // namespace api
