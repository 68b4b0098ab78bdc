/*
 * Checks the exact console text of log entries: a head line with time, level, context and message,
 * then the JSON of a logged result and, for a failure, a stack trace. The fixture stops the clock
 * and captures the console, so whole texts can be compared. A logger call passes through the log
 * client to the console, and some tests then compare the printed text with the stored entry, which
 * can differ.
 */
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "support/fake_clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

using namespace meta;
using testing_support::FakeClock;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// The logger is made from log and must therefore be declared after it. The clock comes first so
// that the time is fixed before anything is logged.
struct LogFixture : testing::Test {
    FakeClock clock{utc(2023, 12, 13, 22, 15, 7)};
    ConsoleCapture console;
    LoggingClient log;
    Logger logger = log.forContext();
};

// The console text of entries. (Kept apart from logging_client_test.cpp: frames of files
// named like the log are dropped from printed stack traces, and this test reads its own.)
using LogEntryConsole = LogFixture;

TEST_F(LogEntryConsole, ConsolePrintsFailureWithJsonAndTheFilteredStackOfTheLoggingCall)
{
    logger(Result<>(GrpcServiceError(14, "x", "h")));
    const std::string &text = console.text();
    // The backslash in "?\?" keeps the compiler from seeing a trigraph, as two question marks and
    // a closing parenthesis once stood for a square bracket. The printed text has plain question
    // marks. The final # begins the first stack frame.
    const std::string head = "20231213 22:15:07 E | (?\?) null ServiceStatus.unavailable\n"
                             "{\n  \"code\": 14,\n  \"message\": \"x\",\n  \"host\": \"h\"\n}\n#";
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    // The trace must reach the calling test but leave out the log's own frames. Only names are
    // searched, since addresses and depth change from build to build.
    EXPECT_NE(text.find("ConsolePrintsFailureWithJson"), std::string::npos) << text;
    EXPECT_EQ(text.find("logging_client"), std::string::npos) << text;
    EXPECT_EQ(log.view().front().stackTrace().has_value(), true);
}

// One-digit parts of the date and time are filled up to two digits. A success without a value has
// no message, yet the blank before the line's end remains.
TEST_F(LogEntryConsole, ConsoleTimeAndEmptySuccess)
{
    clock.setNow(utc(2023, 1, 5, 9, 3, 4));
    logger(Result<>::empty());
    EXPECT_EQ(console.text(), "20230105 09:03:04 D | (?\?) null \n{\n  \"value\": null\n}\n");
}

TEST_F(LogEntryConsole, ErrUsesItsOwnStackTrace)
{
    // This error brings a trace, which is printed instead of that of the logging call. The next
    // one brings none, and none is added for it.
    logger(Result<>(Err(ErrStatusCode::cancelled, "noop", nullptr, StackTrace::fromText("#0 saver (s.cpp:3)"))));
    logger(Result<>(Err(ErrStatusCode::cancelled, "no stack")));
    const std::vector<LogEntry> entries = log.view();
    EXPECT_TRUE(console.contains("}\n#0 saver (s.cpp:3)\n"));
    // Both entries have the same time, so the test counts them and does not rely on their order in
    // the view.
    int withoutStack = 0;
    for (const LogEntry &entry : entries)
        withoutStack += entry.stackTrace().has_value() ? 0 : 1;
    EXPECT_EQ(withoutStack, 1);
}

// The message holds a backslash and an n as two characters. The console turns them into a line
// break, while the stored entry keeps them as written.
TEST_F(LogEntryConsole, EscapedLineBreakBecomesALineBreakOnTheConsoleOnly)
{
    logger.debug(R"(a\nb)");
    EXPECT_EQ(console.text(), "20231213 22:15:07 D | (?\?) a\nb \n");
    EXPECT_EQ(log.view().front().message(), R"(a\nb)");
}

TEST_F(LogEntryConsole, ConsoleMasksSecretsOfALoggedSuccess)
{
    // The member's name decides what is masked, whatever its case, as "Password" shows. The name
    // itself stays readable and only the value becomes "***".
    nlohmann::ordered_json session = {{"username", "ann"}, {"accessToken", "eyJ.secret"}, {"Password", "pw"}};
    logger(Result<nlohmann::ordered_json>::success(session));
    EXPECT_FALSE(console.contains("eyJ.secret"));
    EXPECT_FALSE(console.contains("\"pw\""));
    EXPECT_TRUE(console.contains("\"accessToken\": \"***\""));
    EXPECT_TRUE(console.contains("\"username\": \"ann\""));
}

} // namespace
