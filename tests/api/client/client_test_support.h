#pragma once

// What the API client's tests share: a channel factory that counts the channels it makes,
// a scripted session provider, a listener of the network status actions, and sessions.

#include "api/client/miravolt_api_client.h"
#include "api/network/network_status.h"
#include "api/session/package_info.h"
#include "api/transport/client_channel_factory.h"
#include "meta/runtime/async.h"
#include "meta/results/err.h"
#include "meta/results/grpc_service_error.h"
#include "meta/runtime/store.h"
#include "support/recording_channel.h"

#include "session_test_data.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace client_testing {

// Replaces the channel factory for its lifetime and counts the channels made. By default each
// channel passes its calls on to one shared recording channel (`recorder`), so that replies
// are queued once whichever channel a call ends up on; `callChannels` tells which channel
// (1 for the first made) each call went to. With `real`, the factory's own channels are
// made instead. While `gate` is set and not completed, making a channel waits for it.
class CountingChannelFactory {
public:
    enum Kind { Recording, Real };

    explicit CountingChannelFactory(Kind kind = Recording) : m_kind(kind)
    {
        api::MiravoltApiClient::resetChannelCache();
        m_previous = api::makeClientChannelFromHttpClientOptions;
        api::makeClientChannelFromHttpClientOptions = [this](QUrl address, api::HttpClientOptions options) {
            return make(std::move(address), std::move(options));
        };
    }

    ~CountingChannelFactory()
    {
        api::MiravoltApiClient::resetChannelCache();
        api::makeClientChannelFromHttpClientOptions = m_previous;
    }

    int made() const { return int(options.size()); }

    testing_support::RecordingChannel recorder;
    std::vector<int> callChannels;
    // The options of every channel made, in order.
    std::vector<api::HttpClientOptions> options;
    std::optional<meta::Completion<>> gate;

private:
    class Forwarding final : public api::Channel {
    public:
        Forwarding(CountingChannelFactory &factory, int id) : m_factory(factory), m_id(id) {}

        std::unique_ptr<api::CallStream> start(const api::MethodInfo &method, std::vector<QByteArray> requests,
                                               const api::CallOptions &callOptions) override
        {
            m_factory.callChannels.push_back(m_id);
            return m_factory.recorder.start(method, std::move(requests), callOptions);
        }

    private:
        CountingChannelFactory &m_factory;
        int m_id;
    };

    QCoro::Task<std::shared_ptr<api::Channel>> make(QUrl address, api::HttpClientOptions httpOptions)
    {
        if (gate) {
            const meta::Completion<> opened = *gate;
            co_await opened;
        }
        options.push_back(httpOptions);
        if (m_kind == Real)
            co_return co_await api::makeDefaultClientChannel(std::move(address), std::move(httpOptions));
        co_return std::make_shared<Forwarding>(*this, made());
    }

    Kind m_kind;
    api::ClientChannelFactory m_previous;
};

// A session provider answering from a script. Asked without a failure it answers `session`
// (a failure when `fails` is set, nothing when `session` is empty); asked with a failure it
// answers `renew(failure)`, by default the failure itself, so no retry happens.
class ScriptedProvider {
public:
    using Answer = meta::Result<api::MiravoltApiSession>;

    std::optional<api::MiravoltApiSession> session;
    meta::FailurePtr fails;
    std::function<Answer(const meta::FailurePtr &)> renew = [](const meta::FailurePtr &failure) {
        return Answer(failure->castError());
    };
    // The failures the provider was asked with; null for a question without one.
    std::vector<meta::FailurePtr> asked;
    // Runs at each question (to see the order of steps).
    std::function<void()> onAsk;

    api::ApiSessionProvider provider()
    {
        return [this](meta::FailurePtr failure) { return answer(std::move(failure)); };
    }

    api::MiravoltApiClient client() { return api::MiravoltApiClient(provider()); }

private:
    QCoro::Task<Answer> answer(meta::FailurePtr failure)
    {
        asked.push_back(failure);
        if (onAsk)
            onAsk();
        if (failure)
            co_return renew(failure);
        if (fails)
            co_return Answer(fails);
        if (!session)
            co_return Answer::empty();
        co_return Answer::success(*session);
    }
};

// Hears the network status actions the client fires.
class NetworkReports : public meta::StoreBase {
public:
    NetworkReports()
    {
        onConditional(api::setApiConnectivityError, [this](const meta::FailurePtr &failure) {
            errors.push_back(failure);
            return false;
        });
        onConditional(api::clearApiConnectivityError, [this](const std::string &host) {
            cleared.push_back(host);
            return false;
        });
    }

    std::vector<meta::FailurePtr> errors;
    std::vector<std::string> cleared;
};

// Package information with the version a test chooses; a source that cannot be read
// without one.
class FakePackageInfo final : public api::PackageInfoSource {
public:
    explicit FakePackageInfo(std::optional<QString> version) : m_version(std::move(version)) { install(this); }
    ~FakePackageInfo() override { install(nullptr); }

    api::PackageInfo load() const override
    {
        if (!m_version)
            throw std::runtime_error("no package information");
        return api::PackageInfo{QStringLiteral("Miravolt"), QStringLiteral("miravolt"), *m_version, QStringLiteral("3"),
                                QString()};
    }

private:
    std::optional<QString> m_version;
};

// A failure as one line, for comparing with a table's expectation: "GrpcServiceError 14
// down @https://api.example.org", "Err cancelled no session", "success".
inline std::string describe(const meta::FailurePtr &failure)
{
    if (!failure)
        return "success";
    if (const auto *grpc = dynamic_cast<const meta::GrpcServiceError *>(failure.get()))
        return "GrpcServiceError " + std::to_string(grpc->code()) + " " + grpc->message().value_or("") + " @" + grpc->host();
    if (const auto *err = dynamic_cast<const meta::Err *>(failure.get()))
        return "Err " + meta::errStatusCodeName(err->status()) + " " + err->text();
    return failure->errorCode() + " " + failure->message().value_or("");
}

// The column aliases of a record set, and the first cell of each row as a number.
inline std::vector<std::string> columnAliases(const miravolt_api::FindResult &result)
{
    std::vector<std::string> aliases;
    for (const auto &column : result.recordset().columns())
        aliases.push_back(column.alias());
    return aliases;
}

inline std::vector<int> firstCells(const miravolt_api::FindResult &result)
{
    std::vector<int> cells;
    for (const auto &row : result.recordset().rows())
        cells.push_back(row.columns(0).int32value());
    return cells;
}

// A connected session (database, application, token and summary) on the API server
// `server`, with the session test data's identity.
inline api::MiravoltApiSession connectedSession(const QString &server = QStringLiteral("https://api.example.org"),
                                                QString token = QStringLiteral("T"), std::string apiVersion = "4.4.3",
                                                bool http2 = false)
{
    api::MiravoltApiSession::Fields fields =
        session_testing::apiSession(session_testing::info(QStringLiteral("D1"), QStringLiteral("A1")),
                                    session_testing::summary(std::move(apiVersion)))
            .fields();
    fields.application = session_testing::application("4.4.3", server.toStdString());
    fields.accessToken = std::move(token);
    fields.http2Enabled = http2;
    return api::MiravoltApiSession(std::move(fields));
}

// `session` with its fields changed by `change`.
template <typename Change>
api::MiravoltApiSession changed(const api::MiravoltApiSession &session, Change change)
{
    api::MiravoltApiSession::Fields fields = session.fields();
    change(fields);
    return api::MiravoltApiSession(std::move(fields));
}

} // namespace client_testing
