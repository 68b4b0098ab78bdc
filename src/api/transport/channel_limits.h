#pragma once

// The limits every channel's calls share: how long a connection may take to open, how long a
// call may go without traffic, and how many received messages a call holds for a reader that
// has not taken them yet, and how large a received message may be.

#include "meta/runtime/clock.h"

#include <QtGlobal>

#include <chrono>
#include <cstddef>

namespace api {

// A connection that is not open after this long fails the call.
inline constexpr meta::Duration channelConnectionTimeout = std::chrono::seconds(3000);
// A call whose connection carries nothing for this long while the call waits for the server
// fails (gRPC-Web); a grpc++ channel without calls for this long goes idle.
inline constexpr meta::Duration channelIdleTimeout = std::chrono::seconds(300);

// A call stops reading from its connection while it holds this many decoded messages that
// its reader has not taken, or this many bytes of them, whichever comes first; it reads on
// once the reader takes one.
inline constexpr std::size_t maxBackloggedMessages = 64;
inline constexpr qsizetype maxBackloggedBytes = 16 * 1024 * 1024;

// The largest message a call receives.
inline constexpr quint32 maxReceivedMessageSize = 64 * 1024 * 1024;

} // namespace api
