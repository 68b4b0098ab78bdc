#pragma once

// The one decoding entry point of the wire messages: every response of the API tier and every
// message read back from the client's own files goes through it, so that the limits below
// hold everywhere (protobuf's own parse functions allow 100 levels of nesting).

#include <google/protobuf/message_lite.h>

#include <optional>
#include <string_view>

namespace wire {

// The most levels of messages nested inside the outermost one that decode.
inline constexpr int kMaxNestingDepth = 64;
// The most bytes a decoded message may have (64 MiB).
inline constexpr int kMaxMessageBytes = 64 * 1024 * 1024;

// Merges the binary encoding in `bytes` into `message` by the merge rules of the encoding.
// Answers false on malformed input (truncated data, a bad tag or wire type, a negative
// length), on more than kMaxNestingDepth nested levels and on more than kMaxMessageBytes
// bytes; `message` is then left in an unspecified state.
bool mergeFromBytes(google::protobuf::MessageLite &message, std::string_view bytes);

// A new message decoded from `bytes`, or nothing when mergeFromBytes fails.
template <typename Message> std::optional<Message> decode(std::string_view bytes)
{
    std::optional<Message> message(std::in_place);
    if (!mergeFromBytes(*message, bytes))
        return std::nullopt;
    return message;
}

} // namespace wire
