#pragma once

#include "api/http/http_endpoint.h"
#include "api/http/oauth_token_result.h"
#include "api/session/http_request_runner.h"
#include "api/session/miravolt_services_session.h"
#include "api/session/session_dependencies.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/results/result.h"

#include <QString>

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace api {

// Answers the services session; given the failure of a call, answers a renewed session to
// retry with, or a failure to return.
using ServicesSessionProvider =
    std::function<QCoro::Task<meta::Result<MiravoltServicesSession>>(meta::FailurePtr failure)>;

// Sends the services tier's requests: the session's bearer token, the sign-in or the
// services address by the request's path, one retry when the provider renews the session.
// Holds no state of its own; made per use.
class MiravoltServicesClient {
public:
    explicit MiravoltServicesClient(ServicesSessionProvider provider) : m_provider(std::move(provider)) {}

    // A client on one fixed session, used while a services session is being built. It
    // answers a failure re-typed, so no call is retried.
    static MiravoltServicesClient fixed(MiravoltServicesSession session);

    // Runs the request `makeRequest(session)` builds. `withAuth` sends the bearer token.
    template <typename RequestFunction>
    auto call(RequestFunction makeRequest, bool withAuth = true) const
    {
        using Request = std::decay_t<std::invoke_result_t<RequestFunction &, const MiravoltServicesSession &>>;
        return run<Request>(m_provider, std::function<Request(const MiravoltServicesSession &)>(std::move(makeRequest)),
                            withAuth);
    }

    // The three grants of "/identity/connect/token", sent without a bearer token.
    QCoro::Task<meta::Result<OAuthTokenResult>> loginWithPassword(QString username, QString password) const;
    QCoro::Task<meta::Result<OAuthTokenResult>> exchangeRefreshToken(QString refreshToken) const;
    QCoro::Task<meta::Result<OAuthTokenResult>> exchangeAuthCode(QString code) const;

    // Whether `path` goes to the sign-in address (the token and session endpoints).
    static bool isSignInAddress(const QString &path);

private:
    template <typename Request>
    using ResultOf = meta::Result<typename Request::ResponseType>;

    // What the road of a request (one coroutine for every request type) does with the typed
    // request: `start` builds it for a session and sends it, keeping its task; `ready`,
    // `suspend` and `finish` await that task as `co_await` would (`finish` keeps the result and
    // answers its failure, null for a success; it rethrows what the request threw).
    struct RequestSteps {
        void *request;
        void (*start)(void *request, const MiravoltServicesSession &session, bool withAuth);
        bool (*ready)(void *request);
        void (*suspend)(void *request, std::coroutine_handle<> awaiting);
        meta::FailurePtr (*finish)(void *request);
    };

    // The typed request of one request type: what builds it, its running task and the result
    // it answered.
    template <typename Request>
    struct TypedRequest {
        using Response = typename Request::ResponseType;

        std::function<Request(const MiravoltServicesSession &)> makeRequest;
        std::optional<QCoro::Task<meta::Result<Response>>> task;
        std::optional<meta::Result<Response>> result;

        RequestSteps steps() { return RequestSteps { this, &start, &ready, &suspend, &finish }; }

        static void start(void *request, const MiravoltServicesSession &session, bool withAuth)
        {
            auto *typed = static_cast<TypedRequest *>(request);
            Request built = typed->makeRequest(session);
            HttpClientOptions options = requestOptions(session, withAuth, built.endpoint().path);
            typed->task.emplace(HttpRequestRunner::execute(
                std::move(options), HttpEndpointRequest<typename Request::BodyType, Response>(std::move(built)),
                printFailure));
        }
        static bool ready(void *request) { return static_cast<TypedRequest *>(request)->task->operator co_await().await_ready(); }
        static void suspend(void *request, std::coroutine_handle<> awaiting)
        {
            static_cast<TypedRequest *>(request)->task->operator co_await().await_suspend(awaiting);
        }
        static meta::FailurePtr finish(void *request)
        {
            auto *typed = static_cast<TypedRequest *>(request);
            std::optional<QCoro::Task<meta::Result<Response>>> task = std::move(typed->task);
            typed->task.reset();
            typed->result.emplace(task->operator co_await().await_resume());
            return typed->result->isSuccess() ? meta::FailurePtr() : typed->result->error();
        }
    };

    template <typename Request>
    static QCoro::Task<ResultOf<Request>> run(ServicesSessionProvider provider,
                                              std::function<Request(const MiravoltServicesSession &)> makeRequest,
                                              bool withAuth)
    {
        TypedRequest<Request> request { std::move(makeRequest), std::nullopt, std::nullopt };
        const meta::FailurePtr failure = co_await runRequest(std::move(provider), request.steps(), withAuth);
        if (failure)
            co_return ResultOf<Request>(failure);
        co_return std::move(*request.result);
    }

    // The road of a request of any type (a coroutine's code is generated for every type it is
    // written for): the session, the request and its one retry when the provider renews the
    // session. Null when the request's result stands (kept by it: a success, or a failure the
    // provider gave no renewed session for); else the failure to answer instead.
    static QCoro::Task<meta::FailurePtr> runRequest(ServicesSessionProvider provider, RequestSteps request,
                                                    bool withAuth);

    // The connection of a request to `path`: the bearer token when `withAuth`, the sign-in or
    // the services address by the path, HTTP/1.1.
    static HttpClientOptions requestOptions(const MiravoltServicesSession &session, bool withAuth, const QString &path);
    struct RequestAwaiter;

    static void printFailure(const meta::FailurePtr &failure);

    ServicesSessionProvider m_provider;
};

} // namespace api
