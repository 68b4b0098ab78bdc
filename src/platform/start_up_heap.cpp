#include "platform/start_up_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

constexpr std::uintptr_t hugePageSize = std::uintptr_t(2) << 20;
// The C library's own padding of the heap (mallopt(3)).
constexpr int defaultTopPad = 128 * 1024;
// Blocks small enough to come from the heap, never from a mapping of their own.
constexpr std::size_t growthBlock = 64 * 1024;

// Whether the reserve was tried, and whether its span asked for huge pages.
bool tried = false;
bool reserved = false;

} // namespace

bool reserveStartUpHeap()
{
    if (tried)
        return reserved;
    tried = true;

    // The next growth of the heap takes the reserve at once. The blocks that force it are given
    // back once the span is asked for (freeing them may trim the heap's last pages), and the
    // padding keeps the allocator from trimming the span itself.
    if (mallopt(M_TOP_PAD, int(startUpHeapReserve)) != 1)
        return false;
    auto *const before = static_cast<char *>(sbrk(0));
    std::array<void *, 64> blocks{};
    std::size_t count = 0;
    while (count < blocks.size() && static_cast<char *>(sbrk(0)) == before)
        blocks[count++] = std::malloc(growthBlock);
    auto *const after = static_cast<char *>(sbrk(0));

    // Only whole huge pages of the new span can be huge pages.
    const auto from = (reinterpret_cast<std::uintptr_t>(before) + hugePageSize - 1) & ~(hugePageSize - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(after) & ~(hugePageSize - 1);
    const bool asked = after != before && to > from
                       && madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE) == 0;
    while (count > 0)
        std::free(blocks[--count]);
    if (!asked) {
        mallopt(M_TOP_PAD, defaultTopPad);
        return false;
    }
    reserved = true;
    return true;
}

void releaseStartUpHeap()
{
    if (!reserved)
        return;
    reserved = false;
    mallopt(M_TOP_PAD, defaultTopPad);
}

} // namespace platform
