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

#include <functional>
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

    template <typename Request>
    static QCoro::Task<ResultOf<Request>> run(ServicesSessionProvider provider,
                                              std::function<Request(const MiravoltServicesSession &)> makeRequest,
                                              bool withAuth)
    {
        using Response = typename Request::ResponseType;
        const SessionDependencies &dependencies = SessionDependencies::current();
        if (dependencies.offlineModeActive())
            co_await dependencies.checkNetworkForClient();

        const meta::Result<MiravoltServicesSession> session = co_await provider(nullptr);
        if (session.isFailure())
            co_return session.template castError<Response>();
        if (!session.value())
            co_return ResultOf<Request>(meta::Err(meta::ErrStatusCode::cancelled, "no session"));

        ResultOf<Request> result = co_await execute<Request>(*session.value(), makeRequest, withAuth);
        if (result.isSuccess())
            co_return result;

        const meta::Result<MiravoltServicesSession> renewed = co_await provider(result.error());
        if (renewed.isFailure())
            co_return renewed.template castError<Response>();
        if (!renewed.value())
            co_return result;
        co_return co_await execute<Request>(*renewed.value(), makeRequest, withAuth);
    }

    template <typename Request>
    static QCoro::Task<ResultOf<Request>> execute(MiravoltServicesSession session,
                                                  std::function<Request(const MiravoltServicesSession &)> makeRequest,
                                                  bool withAuth)
    {
        HttpClientOptions options;
        if (withAuth && session.accessToken())
            options.headers.emplace_back(QStringLiteral("authorization"), QStringLiteral("Bearer ") + *session.accessToken());
        Request request = makeRequest(session);
        options.baseAddress = isSignInAddress(request.endpoint().path) ? session.sessionInfo().signInAddress()
                                                                       : session.sessionInfo().servicesAddress();
        options.http2 = false;
        co_return co_await HttpRequestRunner::execute(
            std::move(options),
            HttpEndpointRequest<typename Request::BodyType, typename Request::ResponseType>(std::move(request)),
            printFailure);
    }

    static void printFailure(const meta::FailurePtr &failure);

    ServicesSessionProvider m_provider;
};

} // namespace api
