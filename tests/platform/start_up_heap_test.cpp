// The start-up heap: the heap grows once by the reserve, and the span's whole huge pages are
// asked for on huge pages where the system offers them on request.
#include "platform/start_up_heap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Whether the system gives transparent huge pages to a range that asks for them.
bool hugePagesOnRequest()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(file, modes);
    return modes.find("[madvise]") != std::string::npos || modes.find("[always]") != std::string::npos;
}

bool replacedAllocator()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The bytes of this process's mappings between `from` and `to` that ask for huge pages.
std::uintptr_t bytesAskingForHugePages(std::uintptr_t from, std::uintptr_t to)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t asking = 0;
    while (std::getline(smaps, line)) {
        std::uintptr_t low = 0;
        std::uintptr_t high = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> low >> dash >> high && dash == '-') {
            start = low;
            end = high;
        } else if (line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos) {
            const std::uintptr_t lower = std::max(start, from);
            const std::uintptr_t upper = std::min(end, to);
            if (upper > lower)
                asking += upper - lower;
        }
    }
    return asking;
}

TEST(StartUpHeap, TheHeapGrowsOnceByTheReserveAndItsWholeHugePagesAskForHugePages)
{
    if (replacedAllocator())
        GTEST_SKIP() << "the address sanitizer's allocator takes the place of the C library's";

    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const bool asked = platform::reserveStartUpHeap();
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    EXPECT_EQ(asked, hugePagesOnRequest());
    if (asked) {
        EXPECT_GE(after - before, platform::startUpHeapReserve - (std::uintptr_t(2) << 20));
        // All of the span but its first and last partial huge pages.
        EXPECT_GE(bytesAskingForHugePages(before, after), platform::startUpHeapReserve - (std::uintptr_t(4) << 20));
    }

    // Once: a second call neither grows the heap nor changes the answer.
    EXPECT_EQ(platform::reserveStartUpHeap(), asked);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sbrk(0)), after);
    platform::releaseStartUpHeap();
}

} // namespace
