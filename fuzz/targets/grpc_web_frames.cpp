// The gRPC-Web frame decoder fed a response body in arbitrary chunks: the first byte gives
// how many split points follow (each one byte, a chunk length), the rest is the body.
#include "api/transport/grpc_web_frame_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t splits = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t *cuts = data + 1;
    const char *body = reinterpret_cast<const char *>(data + 1 + splits);
    std::size_t left = size - 1 - splits;

    // A small maximum as well, so that oversized announcements are reached cheaply.
    api::GrpcWebFrameDecoder decoder(splits % 2 ? 1024 : api::GrpcWebFrameDecoder::maximumMessageSize);
    std::vector<api::GrpcWebFrameDecoder::Frame> frames;
    std::size_t at = 0;
    for (std::size_t i = 0; i <= splits && left > 0; ++i) {
        const std::size_t chunk = i < splits ? std::min<std::size_t>(cuts[i], left) : left;
        if (decoder.feed(QByteArrayView(body + at, qsizetype(chunk)), frames))
            break;
        (void)decoder.bytesWanted();
        at += chunk;
        left -= chunk;
    }
    (void)decoder.hasPartialFrame();
    return 0;
}
