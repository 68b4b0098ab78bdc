/*
 * Reads a call that must answer exactly one message without knowing its type: the caller's decoder
 * keeps the message, and the coroutine returns only status, metadata and flags. It asks the call
 * for a first message and then for a second, since only an end after the first proves there was
 * just one. singleResponse in the header builds the typed Response and takes the message only when
 * hasMessage is set.
 */
#include "api/service_client.h"

namespace api::detail {

QCoro::Task<SingleResponseEnd> readSingleResponse(std::shared_ptr<Channel> channel, std::unique_ptr<CallStream> call,
                                                  SingleMessageDecoder decoder)
{
    // The channel stays alive while the call runs.
    const std::shared_ptr<Channel> keptChannel = std::move(channel);
    SingleResponseEnd end;
    Status streamStatus;
    // Ends the reading: a message that does not decode cancels the call, as a stream does.
    const auto finish = [&end, &streamStatus, &call](Status status) {
        end.headers = call->headers();
        end.trailers = call->trailers();
        streamStatus = std::move(status);
        call.reset();
    };
    const auto undecodable = [] { return Status { StatusCode::Internal, QStringLiteral("the response message does not decode") }; };

    bool first = false;
    bool extra = false;
    std::optional<QByteArray> bytes = co_await call->next();
    if (!bytes)
        finish(call->status());
    else if (!decoder.decode(*bytes, decoder.target))
        finish(undecodable());
    else {
        first = true;
        // This read also brings the final status: a call can send its message and still end with
        // an error, and hasMessage then stays false although the decoder has kept the first
        // message.
        std::optional<QByteArray> second = co_await call->next();
        if (!second)
            finish(call->status());
        else if (!decoder.decode(*second, nullptr))
            finish(undecodable());
        else
            extra = true;
    }
    // Only the extra-message case gets here with the call still open; on the other paths finish
    // has copied the metadata and reset it.
    if (call) {
        end.headers = call->headers();
        end.trailers = call->trailers();
    }

    if (extra)
        end.status = Status { StatusCode::Internal, QStringLiteral("more than one response message") };
    else if (!streamStatus.ok())
        end.status = streamStatus;
    else if (!first) {
        end.status = Status { StatusCode::Internal, QStringLiteral("no response message") };
        end.noMessage = true;
    } else
        end.hasMessage = true;
    co_return end;
}

} // namespace api::detail
