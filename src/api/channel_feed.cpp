/*
 * Gives every channel a default client-streaming call: written messages are gathered in memory and
 * sent by one start() after the feed has finished. startFed() hands out two halves that share one
 * Gathered, so either half may be destroyed first. The reading half waits for the feed in its
 * first next(), starts the real call and from then on passes reads to it.
 */
#include "api/channel.h"

#include "meta/runtime/async.h"

namespace api {

namespace {

// What the gathering feed and its call share.
struct Gathered {
    std::vector<QByteArray> requests;
    bool finished = false;
    meta::Completion<> done;
};

class GatheringFeed final : public RequestFeed {
public:
    explicit GatheringFeed(std::shared_ptr<Gathered> gathered) : m_gathered(std::move(gathered)) {}
    // Dropping an unfinished feed finishes it, so a waiting reader is released; the call then
    // starts with what was gathered.
    ~GatheringFeed() override { finish(); }

    QCoro::Task<bool> write(QByteArray message) override
    {
        if (m_gathered->finished)
            co_return false;
        m_gathered->requests.push_back(std::move(message));
        co_return true;
    }
    void finish() override
    {
        // An explicit finish() is followed by the destructor's, and the completion must be
        // completed once only.
        if (m_gathered->finished)
            return;
        m_gathered->finished = true;
        m_gathered->done.complete();
    }

private:
    std::shared_ptr<Gathered> m_gathered;
};

// The call, started with the gathered requests once the feed has finished.
class DeferredCall final : public CallStream {
public:
    DeferredCall(Channel &channel, const MethodInfo &method, CallOptions options, std::shared_ptr<Gathered> gathered)
        : m_channel(channel), m_method(method), m_options(std::move(options)), m_gathered(std::move(gathered))
    {
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (!m_call) {
            co_await m_gathered->done;
            // Runs once, since m_call is set from here on; the gathered requests are moved out.
            m_call = m_channel.start(m_method, std::move(m_gathered->requests), m_options);
        }
        co_return co_await m_call->next();
    }
    const Metadata &headers() const override { return m_call ? m_call->headers() : m_empty; }
    const Metadata &trailers() const override { return m_call ? m_call->trailers() : m_empty; }
    const Status &status() const override { return m_call ? m_call->status() : m_pending; }

private:
    // Held by reference and first used in next(), so the channel must outlive this object.
    Channel &m_channel;
    const MethodInfo &m_method;
    CallOptions m_options;
    std::shared_ptr<Gathered> m_gathered;
    std::unique_ptr<CallStream> m_call;
    Metadata m_empty;
    // Answered until the real call exists, so that ok() is false before the start.
    Status m_pending{StatusCode::Cancelled, QStringLiteral("the call has not started")};
};

} // namespace

RequestFeed::~RequestFeed() = default;

FedCall Channel::startFed(const MethodInfo &method, const CallOptions &options)
{
    auto gathered = std::make_shared<Gathered>();
    return FedCall{std::make_unique<DeferredCall>(*this, method, options, gathered),
                   std::make_unique<GatheringFeed>(gathered)};
}

} // namespace api
