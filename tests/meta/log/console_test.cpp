/*
 * Checks how console output is captured, held back per thread, and written later by a background
 * thread. A capture collects what is printed while it is set, and a hold keeps back what its own
 * thread prints until somebody replays it. Entries that are rendered later keep their place in the
 * order, so whatever is printed after a slow one waits behind it. Promises and joins fix the order
 * between threads, so no test depends on timing.
 */
#include "meta/log/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

TEST(ThreadConsoleHold, KeepsWhatItsThreadPrintsUntilReplayedInOrder)
{
    meta::ConsoleCapture console;
    std::vector<std::string> held;
    // The hold is made inside the worker because it applies to the thread that creates it. Lines
    // of the main thread pass it by.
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
    // The join has to come before held is read, since the worker fills that vector without a lock.
    // The capture then shows only the line of this thread.
    worker.join();
    EXPECT_EQ(console.text(), "elsewhere\n");
    EXPECT_EQ(held, (std::vector<std::string>{"first", "second"}));

    // Replaying prints the held lines in their old order and at the present point, hence after
    // "elsewhere", although they may have been printed earlier.
    meta::replayConsole(held);
    EXPECT_EQ(console.text(), "elsewhere\nfirst\nsecond\n");
    {
        meta::ThreadConsoleHold hold;
    }
    meta::consolePrint("after");
    EXPECT_EQ(console.text(), "elsewhere\nfirst\nsecond\nafter\n") << "a hold that ended holds nothing";
}

namespace {

// A render that waits until the test lets it go, and tells on which thread it ran.
struct GatedRender {
    // The gate must be declared before opened, whose initialiser takes the future from it. A
    // promise gives out its future once and can be set once, so an object serves a single opening.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::thread::id ranOn;

    std::function<std::string()> render(std::string text)
    {
        // The render keeps a pointer to this object and writes ranOn through it, so the object has
        // to outlive the writer's work on it.
        return [this, text] {
            ranOn = std::this_thread::get_id();
            opened.wait();
            return text;
        };
    }
};

} // namespace

TEST(ConsolePrintLater, RendersOnTheWriterThreadWhileLaterEntriesWaitTheirTurnBehindIt)
{
    meta::ConsoleCapture console;
    GatedRender slow;
    std::thread::id secondOn;
    {
        meta::ConsoleCapture inner;
        meta::consolePrint("before");
        meta::consolePrintLater(slow.render("deferred"));
        // The render waits for the gate: this thread goes on, and what it prints queues.
        meta::consolePrint("after");
        // A render that throws leaves a fixed line in its place, and the writer goes on with the
        // entries behind it.
        meta::consolePrintLater([] () -> std::string { throw std::runtime_error("no text"); });
        meta::consolePrintLater([&] {
            secondOn = std::this_thread::get_id();
            return std::string("second");
        });
        meta::consolePrint("last");
        // The gate has to open before the text is read: reading waits for the queued entries, and
        // the first of them waits for the gate.
        slow.gate.set_value();
        EXPECT_EQ(inner.text(), "before\ndeferred\nafter\n(a console entry could not be written)\nsecond\nlast\n");
        // Nobody reads this line. It checks that the inner capture takes its queue with it when it
        // ends, so that nothing slips through to the outer one.
        meta::consolePrintLater([] { return std::string("queued as the capture ends"); });
    }
    EXPECT_EQ(console.text(), "") << "an ending capture took what was queued while it was set";
    EXPECT_NE(slow.ranOn, std::this_thread::get_id());
    EXPECT_EQ(secondOn, slow.ranOn) << "one long-lived writer thread";
}

// A later entry on a held thread goes into the hold and not to the capture, between the lines
// printed before and after it.
TEST(ConsolePrintLater, AHeldThreadGetsTheRenderedTextInItsPlace)
{
    meta::ConsoleCapture console;
    std::vector<std::string> held;
    std::thread worker([&] {
        meta::ThreadConsoleHold hold;
        meta::consolePrint("first");
        meta::consolePrintLater([] { return std::string("rendered"); });
        meta::consolePrint("third");
        held = hold.take();
    });
    worker.join();
    EXPECT_EQ(held, (std::vector<std::string>{"first", "rendered", "third"}));
    EXPECT_EQ(console.text(), "");
}
