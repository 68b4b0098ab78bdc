/*
 * Checks the log's store of entries: how it grows and is cut, how it is viewed, when it notifies,
 * and which level and line an entry gets from a logged result. Entries pass from a logger into the
 * store at once, while the console text of a failure is finished later on a writer thread. The
 * fixture stops the clock, so entries share one time unless a test moves it. One test uses the
 * global client instead and clears it at the end.
 */
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "support/fake_clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>

using namespace meta;
using testing_support::FakeClock;

namespace {

QDateTime utcTime(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// Being built anew for each test, the log starts empty, which the exact sizes below rely on. The
// log comes before the logger that is made from it.
struct LoggingClientFixture : testing::Test {
    FakeClock clock{utcTime(2023, 12, 13, 22, 15, 7)};
    ConsoleCapture console;
    LoggingClient log;
    Logger logger = log.forContext();
};

using LoggingClientTest = LoggingClientFixture;

// The log is not held at 500 entries but grows to 1000 and is then cut to the newest 500. The
// signal comes before the cut, so a listener still sees 1000 at the last append.
TEST_F(LoggingClientTest, ThousandthAppendNotifiesThenKeepsTheNewest500)
{
    std::vector<std::size_t> heldWhenNotified;
    QObject::connect(&log, &LoggingClient::changed, [&] { heldWhenNotified.push_back(log.size()); });
    for (int i = 1; i <= 1000; ++i)
        logger.debug("entry " + std::to_string(i));
    ASSERT_EQ(heldWhenNotified.size(), 1000u);
    EXPECT_EQ(heldWhenNotified.back(), 1000u);
    ASSERT_EQ(log.size(), 500u);
    // The entries share one time, so they are looked up by message and not by position. Entries
    // 501 to 1000 stay, and 500 is the newest one dropped.
    std::map<std::string, int> messages;
    for (const LogEntry &entry : log.view())
        ++messages[*entry.message()];
    EXPECT_EQ(messages.count("entry 500"), 0u);
    EXPECT_EQ(messages.count("entry 501"), 1u);
    EXPECT_EQ(messages.count("entry 1000"), 1u);
    // The next entry makes 501, which shows that the cut waits for the next full thousand and does
    // not happen at each append above 500.
    logger.info("one more");
    EXPECT_EQ(log.size(), 501u);
}

// The view sorts by time, to the millisecond, and not by order of arrival. Entries logged at 7.0,
// 7.5, 9 and 8 seconds come back as 9, 8, 7.5, 7.0.
TEST_F(LoggingClientTest, ViewIsNewestFirstAndLeavesTheLogAlone)
{
    EXPECT_TRUE(log.view().empty());
    logger.debug("first");
    clock.setNow(utcTime(2023, 12, 13, 22, 15, 7, 500));
    logger.debug("same second, later");
    clock.setNow(utcTime(2023, 12, 13, 22, 15, 9));
    logger.debug("last");
    // Setting the clock back makes the last entry logged the second newest. Without this step,
    // simply reversing the buffer would pass too.
    clock.setNow(utcTime(2023, 12, 13, 22, 15, 8));
    logger.debug("in between");

    std::vector<std::string> order;
    for (const LogEntry &entry : log.view())
        order.push_back(*entry.message());
    EXPECT_EQ(order, (std::vector<std::string>{"last", "in between", "same second, later", "first"}));
    EXPECT_EQ(log.view().size(), 4u);
    EXPECT_EQ(log.view().back().timestamp().nanos(), 0);
    // 500 ms are 500,000,000 ns, so the stamp keeps the fraction that puts this entry before
    // "first".
    EXPECT_EQ(log.view()[2].timestamp().nanos(), 500000000);
}

// Whoever shows the log has to refresh by itself after clearing, because changed is not emitted
// then.
TEST_F(LoggingClientTest, ClearDoesNotNotify)
{
    logger.debug("x");
    int notified = 0;
    QObject::connect(&log, &LoggingClient::changed, [&] { ++notified; });
    log.clear();
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(log.view().empty());
}

// A success is logged as Debug and a failure as Error. The line is the HTTP body if there is one,
// the gRPC message, or the text handed to info.
TEST_F(LoggingClientTest, LevelsAndLines)
{
    logger(Result<int>::success(4));
    logger(Result<int>(HttpServiceError("h", "GET", "/", 502, std::nullopt, std::nullopt, std::nullopt, "raw body")));
    logger(Result<int>(HttpServiceError("h", "GET", "/", 502)));
    // gRPC code 4 means that the deadline was exceeded, and its line becomes "Request timeout"
    // whatever the message says. Code 14 in a later test keeps its own message.
    logger(Result<int>(GrpcServiceError(4, "Deadline exceeded", "h")));
    logger.info("note");

    const std::vector<LogEntry> entries = log.view(); // all at one time: any order would do, the buffer's is kept
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].level(), LogLevel::Debug);
    EXPECT_FALSE(entries[0].stackTrace().has_value());
    EXPECT_EQ(entries[0].line(), std::nullopt);
    EXPECT_EQ(entries[1].level(), LogLevel::Error);
    EXPECT_EQ(entries[1].line(), "raw body");
    EXPECT_EQ(entries[2].line(), std::nullopt);
    EXPECT_EQ(entries[3].line(), "Request timeout");
    EXPECT_EQ(entries[4].level(), LogLevel::Info);
    EXPECT_EQ(entries[4].levelChar(), 'I');
    EXPECT_EQ(entries[4].line(), "note");
    EXPECT_EQ(entries[4].context(), "??");
}

// Rendering a stack trace is slow work that the logging call must not wait for. The test blocks
// the writer, logs a failure, checks that the entry is stored but its trace not yet rendered, then
// unblocks the writer and compares the text.
TEST_F(LoggingClientTest, AFailuresStackTraceIsRenderedOffTheLoggingThreadAndPrintedInItsPlace)
{
    // The writer is held busy, so nothing it is handed can be done before the checks below.
    std::promise<void> gate;
    struct Open {
        std::promise<void> &gate;
        ~Open() { gate.set_value(); }
    };
    // The optional allows the gate to be opened early with reset, and if an ASSERT leaves the test
    // first, its destructor does it. Declared after gate, it is destroyed while the promise still
    // lives.
    std::optional<Open> opens;
    opens.emplace(gate); // opened on every way out, so that the capture's end never waits for ever
    consolePrintLater([opened = gate.get_future().share()] {
        opened.wait();
        return std::string("ahead");
    });
    logger(Result<int>(GrpcServiceError(14, "gone", "h")));
    logger.info("next");

    ASSERT_EQ(log.size(), 2u) << "the log holds the entry at once";
    const std::vector<LogEntry> entries = log.view();
    const auto failed = std::find_if(entries.begin(), entries.end(), [](const LogEntry &e) { return e.level() == LogLevel::Error; });
    ASSERT_NE(failed, entries.end());
    ASSERT_TRUE(failed->stackTrace().has_value());
    // This must be asked while the gate is closed, because afterwards the writer may render the
    // trace at any moment.
    EXPECT_FALSE(failed->stackTrace()->rendered()) << "the logging call rendered the stack trace";
    EXPECT_EQ(failed->line(), "gone");

    // Opens the gate before the console is read, as reading waits for the queue and would
    // otherwise not return.
    opens.reset();
    const std::string text = console.text();
    const std::string printed = failed->toConsoleString();
    EXPECT_TRUE(printed.starts_with("20231213 22:15:07 E | (?\?) null ServiceStatus.unavailable\n{\n")) << printed;
    EXPECT_NE(printed.find("}\n#"), std::string::npos) << "the rendered trace follows the JSON: " << printed;
    // "next" was logged while the trace was outstanding and still comes after it, so the writer
    // keeps the order of the calls.
    EXPECT_EQ(text, "ahead\n" + printed + "\n20231213 22:15:07 I | (?\?) next \n");
}

TEST(LoggingClient, GlobalDebugLogWritesToTheGlobalClient)
{
    ConsoleCapture console;
    // The global client is shared by the whole process and may already hold entries, so the test
    // compares with the size found at the start.
    const std::size_t before = loggingClient().size();
    debugLog().info("hello");
    EXPECT_EQ(loggingClient().size(), before + 1);
    EXPECT_TRUE(console.contains("I | (?\?) hello "));
    loggingClient().clear();
}

} // namespace
