#pragma once

#include "api/channel.h"
#include "api/http/http_client_options.h"

#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace api {

using ClientChannelFactory =
    std::function<QCoro::Task<std::shared_ptr<Channel>>(QUrl address, HttpClientOptions httpOptions)>;

// The factory the API client makes its channel with; replaceable (tests put a fake here).
// It answers the grpc++ HTTP/2 channel when the options' HTTP/2 flag is set, else the
// gRPC-Web channel. TLS unless the address's scheme is "http", trusting the certificate
// store's chain for the address when there is one, else the platform's roots.
extern ClientChannelFactory makeClientChannelFromHttpClientOptions;

// The factory's own function.
QCoro::Task<std::shared_ptr<Channel>> makeDefaultClientChannel(QUrl address, HttpClientOptions httpOptions);

} // namespace api
