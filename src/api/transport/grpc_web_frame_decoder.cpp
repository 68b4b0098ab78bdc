#include "api/transport/grpc_web_frame_decoder.h"

#include <QtEndian>

#include <algorithm>

namespace api {

namespace {

constexpr qsizetype headerSize = 5;
constexpr unsigned char dataFrame = 0x00;
constexpr unsigned char trailerFrame = 0x80;

} // namespace

QByteArray GrpcWebFrameDecoder::encodeMessage(QByteArrayView message)
{
    QByteArray frame(headerSize, Qt::Uninitialized);
    frame[0] = char(dataFrame);
    qToBigEndian<quint32>(static_cast<quint32>(message.size()), frame.data() + 1);
    frame.append(message.data(), message.size());
    return frame;
}

Metadata GrpcWebFrameDecoder::parseTrailers(QByteArrayView block)
{
    Metadata trailers;
    for (QByteArrayView line : QByteArray(block.data(), block.size()).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        trailers.add(line.first(colon).trimmed(), line.sliced(colon + 1).trimmed());
    }
    return trailers;
}

qsizetype GrpcWebFrameDecoder::bytesWanted() const
{
    const qsizetype held = m_buffer.size() - m_offset;
    if (held < headerSize)
        return headerSize - held;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset + 1);
    // An oversized announcement fails at once on the next byte fed.
    if (length > m_maximumSize)
        return 1;
    return std::max<qsizetype>(1, headerSize + qsizetype(length) - held);
}

std::optional<Status> GrpcWebFrameDecoder::feed(QByteArrayView bytes, std::vector<Frame> &frames)
{
    if (m_failure)
        return m_failure;
    m_buffer.append(bytes.data(), bytes.size());
    while (m_buffer.size() - m_offset >= headerSize) {
        const auto type = static_cast<unsigned char>(m_buffer[m_offset]);
        if (type != dataFrame && type != trailerFrame) {
            m_failure = Status{StatusCode::Unimplemented, QStringLiteral("Invalid frame type: %1").arg(type)};
            break;
        }
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset + 1);
        if (length > m_maximumSize) {
            m_failure = Status{StatusCode::ResourceExhausted,
                               QStringLiteral("grpc: received message larger than max (%1 vs. %2)")
                                   .arg(length)
                                   .arg(m_maximumSize)};
            break;
        }
        if (m_buffer.size() - m_offset - headerSize < qsizetype(length))
            break;
        const QByteArrayView payload(m_buffer.constData() + m_offset + headerSize, qsizetype(length));
        Frame frame;
        if (type == trailerFrame) {
            frame.isTrailers = true;
            frame.trailers = parseTrailers(payload);
        } else {
            frame.message = payload.toByteArray();
        }
        frames.push_back(std::move(frame));
        m_offset += headerSize + qsizetype(length);
    }
    if (m_failure) {
        m_buffer.clear();
        m_offset = 0;
        return m_failure;
    }
    // Drop consumed bytes once they outweigh what is left, so that the copy stays cheap.
    if (m_offset > 0 && m_offset >= m_buffer.size() - m_offset) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return std::nullopt;
}

} // namespace api
