#include "meta/log/console.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ThreadConsoleHold, KeepsWhatItsThreadPrintsUntilReplayedInOrder)
{
    meta::ConsoleCapture console;
    std::vector<std::string> held;
    std::thread worker([&] {
        meta::ThreadConsoleHold hold;
        meta::consolePrint("first");
        {
            // A hold inside a hold keeps its own entries; the outer one takes over again after.
            meta::ThreadConsoleHold inner;
            meta::consolePrint("inner");
            EXPECT_EQ(inner.take(), std::vector<std::string>{"inner"});
        }
        meta::consolePrint("second");
        held = hold.take();
    });
    // Meanwhile this thread prints as ever.
    meta::consolePrint("elsewhere");
    worker.join();
    EXPECT_EQ(console.text(), "elsewhere\n");
    EXPECT_EQ(held, (std::vector<std::string>{"first", "second"}));

    meta::replayConsole(held);
    EXPECT_EQ(console.text(), "elsewhere\nfirst\nsecond\n");
    {
        meta::ThreadConsoleHold hold;
    }
    meta::consolePrint("after");
    EXPECT_EQ(console.text(), "elsewhere\nfirst\nsecond\nafter\n") << "a hold that ended holds nothing";
}
