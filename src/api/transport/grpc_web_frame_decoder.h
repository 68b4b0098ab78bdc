#pragma once

#include "api/channel.h"
#include "api/transport/channel_limits.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace api {

// Decodes a gRPC-Web response body (protobuf form) as it arrives, chunk by chunk: data frames
// become messages, the trailer frame becomes trailers. Announced lengths are checked before
// anything is kept, and nothing is reserved ahead of the bytes that actually arrive.
class GrpcWebFrameDecoder {
public:
    static constexpr quint32 maximumMessageSize = maxReceivedMessageSize;

    // One decoded frame: a message, or the trailers.
    struct Frame {
        bool isTrailers = false;
        QByteArray message;
        Metadata trailers;
    };

    explicit GrpcWebFrameDecoder(quint32 maximumSize = maximumMessageSize) : m_maximumSize(maximumSize) {}

    // Adds `bytes`; the frames completed by them are appended to `frames`. Answers a failure
    // status (12 for an unknown frame type, 8 for a frame above the maximum size) as soon as a
    // frame header shows it; the decoder takes nothing after a failure.
    std::optional<Status> feed(QByteArrayView bytes, std::vector<Frame> &frames);

    // Whether bytes of an unfinished frame are held.
    bool hasPartialFrame() const { return m_buffer.size() > m_offset; }

    // How many more bytes end the frame begun (or the header of the next one), so that a
    // reader can feed one frame at a time; at least 1.
    qsizetype bytesWanted() const;

    // The data frame of a message (type 0x00, big-endian length, bytes).
    static QByteArray encodeMessage(QByteArrayView message);
    // Parses a trailer block ("name: value" lines separated by CR LF).
    static Metadata parseTrailers(QByteArrayView block);

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    quint32 m_maximumSize;
    std::optional<Status> m_failure;
};

} // namespace api
