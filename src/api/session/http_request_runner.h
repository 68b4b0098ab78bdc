#pragma once

#include "api/http/http_client_options.h"
#include "api/http/http_endpoint.h"
#include "api/http/http_endpoint_client.h"
#include "meta/results/http_service_error.h"
#include "meta/results/result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>
#include <utility>

namespace api {

// One REST request as the session layer sends it: the connection, the endpoint and the
// encoded body.
struct SentHttpRequest {
    HttpClientOptions options;
    QByteArray method;
    QString path;
    QUrl uri;
    StringRequestBody body;
};

// Where the session layer's REST requests go. Without an installed runner they go through
// HttpEndpointClient; a test installs one that records the requests and answers scripted
// bodies or failures.
class HttpRequestRunner {
public:
    virtual ~HttpRequestRunner() = default;

    // The response body of a success (none for a success without body), or the failure.
    virtual QCoro::Task<meta::Result<QString>> run(SentHttpRequest request) = 0;

    static HttpRequestRunner *installed();
    // `runner` is not owned; null restores HttpEndpointClient.
    static void install(HttpRequestRunner *runner);

    // HttpEndpointClient::execute through the installed runner, if any.
    template <typename Body, typename Response>
    static QCoro::Task<meta::Result<Response>> execute(HttpClientOptions options,
                                                       HttpEndpointRequest<Body, Response> request,
                                                       HttpEndpointClient::ErrorCallback onError)
    {
        HttpRequestRunner *runner = installed();
        if (!runner)
            co_return co_await HttpEndpointClient(std::move(options)).execute(std::move(request), std::move(onError));

        const HttpEndpoint<Body, Response> endpoint = request.endpoint();
        const QUrl uri = request.createUri(options.baseAddress);
        const std::string host = options.baseAddress.toString().toStdString();
        // Named first: a braced temporary inside co_await is destroyed twice by some compilers.
        SentHttpRequest sent{options, endpoint.method, endpoint.path, uri, endpoint.encoder(request.body())};
        const meta::Result<QString> answer = co_await runner->run(std::move(sent));
        meta::Result<Response> result = answer.template castError<Response>();
        if (answer.isSuccess() && answer.value()) {
            try {
                result = meta::Result<Response>::success(endpoint.decoder(*answer.value()));
            } catch (...) {
                result = meta::Result<Response>(meta::HttpServiceError::fromResponse(
                    host, endpoint.method.toStdString(), endpoint.path.toStdString(), 200, "application/json",
                    answer.value()->toStdString()));
            }
        }
        if (result.isFailure() && onError)
            onError(result.error());
        co_return result;
    }
};

} // namespace api
