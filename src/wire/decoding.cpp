/*
 * Decodes protobuf bytes under fixed limits on size and nesting.
 */
#include "wire/decoding.h"

#include <google/protobuf/io/coded_stream.h>

namespace wire {

bool mergeFromBytes(google::protobuf::MessageLite &message, std::string_view bytes)
{
    // Must come before the cast to int below, which a larger size could overflow.
    if (bytes.size() > static_cast<std::size_t>(kMaxMessageBytes))
        return false;
    google::protobuf::io::CodedInputStream input(
        reinterpret_cast<const std::uint8_t *>(bytes.data()), static_cast<int>(bytes.size()));
    input.SetTotalBytesLimit(kMaxMessageBytes);
    input.SetRecursionLimit(kMaxNestingDepth);
    // Missing required fields are accepted, but a parse that stops before the end of the bytes is
    // not.
    return message.MergePartialFromCodedStream(&input) && input.ConsumedEntireMessage();
}

} // namespace wire
