#pragma once

// The heap of the start-up on large pages. The start-up allocates a few megabytes on the UI
// thread, a page at a time as the heap grows; each new page is a page fault, and on a virtual
// machine a page fault costs about ten microseconds: several milliseconds before the first
// screen. Where the system gives transparent huge pages on request (madvise), the heap is grown
// once, by `startUpHeapReserve` bytes, and that span is asked for on huge pages: a few faults
// of 2 MB each in place of hundreds. Elsewhere (huge pages off, or another allocator in place of
// the C library's, as under the address sanitizer) nothing changes.

#include <cstddef>

namespace platform {

// How far the heap is grown at once: the start-up's allocations on the UI thread fit in it.
inline constexpr std::size_t startUpHeapReserve = std::size_t(32) << 20;

// Grows the heap by the reserve and asks for it on huge pages. To be called first in main, on
// the UI thread, before any other thread allocates; once, later calls do nothing. Gives whether
// a span was asked for.
bool reserveStartUpHeap();

// Puts the allocator's padding back to the C library's default once the start-up is done (the
// first screen painted), so that freed memory at the top of the heap is given back to the
// system as before. Does nothing unless reserveStartUpHeap asked for a span.
void releaseStartUpHeap();

} // namespace platform
