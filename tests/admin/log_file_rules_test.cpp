// The application log's rows without a display: which entry gets a server answer row, the
// icon table in its first-match order, the subtitle texts, the snapshot following the log
// (inserted rows, a burst in one turn, the trimmed bottom, clearing) and the shared text.
#include "admin/log_file_model.h"
#include "admin/log_file_rules.h"

#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/http_service_error.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace meta;

namespace log_file_rules_test {

// Entries are made by writing to a real log and reading them back, so the rules are tested on what
// the log really stores. The fake clock stands at 22:15:07 until a test moves it, which lets the
// subtitles be compared as whole strings.
class LogFileRulesTest : public testing::Test {
protected:
    // The log is cleared first, so front() can only be the entry just written. It is returned by
    // value and stays usable after the next call clears the log again. Anything a test had logged
    // before is lost.
    LogEntry failureEntry(FailurePtr failure)
    {
        log.clear();
        log.result(LoggedResult{std::move(failure), nullptr});
        return log.view().front();
    }
    // The body is the same for every entry; only status, type and message vary. Leaving the
    // message out gives nullopt, which is the case where the title has to come from elsewhere.
    LogEntry httpEntry(int status, std::optional<std::string> mime, std::optional<std::string> message = {})
    {
        return failureEntry(std::make_shared<HttpServiceError>("h", "GET", "/api/things", status, std::nullopt,
                                                               std::move(message), std::move(mime), "<html>oops</html>"));
    }
    static FailurePtr grpc(int code, std::string message = "went wrong")
    {
        return std::make_shared<GrpcServiceError>(code, std::move(message), "api.test");
    }

    testing_support::FakeClock clock{QDateTime(QDate(2023, 12, 13), QTime(22, 15, 7), QTimeZone::utc())};
    ConsoleCapture console;
    LoggingClient log;
};

TEST_F(LogFileRulesTest, AnHttpErrorGetsAServerAnswerRowOnlyForAnUnexpectedTypeAndAStatus)
{
    // The two expectations are kept apart because they can differ: with status 0 the content type
    // is bad, yet the row stays a plain text row.
    struct Case {
        int status;
        std::optional<std::string> mime;
        std::optional<std::string> message;
        bool badContent;
        admin::LogFileRow::Kind kind;
    };
    // A missing type counts as unexpected just as text/html does, while a charset parameter after
    // application/json does not matter. A message changes the title but not the kind of row.
    const Case cases[] = {
        {500, "text/html", std::nullopt, true, admin::LogFileRow::Kind::ServerAnswer},
        {500, "text/html", "Gateway broke", true, admin::LogFileRow::Kind::ServerAnswer},
        {500, "application/json", std::nullopt, false, admin::LogFileRow::Kind::Text},
        {500, "application/json; charset=utf-8", std::nullopt, false, admin::LogFileRow::Kind::Text},
        {502, std::nullopt, std::nullopt, true, admin::LogFileRow::Kind::ServerAnswer},
        {0, "text/html", std::nullopt, true, admin::LogFileRow::Kind::Text},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.mime.value_or("(none)"));
        const LogEntry entry = httpEntry(c.status, c.mime, c.message);
        EXPECT_EQ(admin::badContentType(entry), c.badContent);
        EXPECT_EQ(admin::logFileRow(entry).kind, c.kind);
    }

    // Without a message the title falls back to the raw body (the error's message text).
    const admin::LogFileRow html = admin::logFileRow(httpEntry(500, "text/html"));
    EXPECT_EQ(html.title, "<html>oops</html>");
    EXPECT_EQ(html.subtitle, "500 /api/things\nunexpected Content-Type: text/html");
    EXPECT_EQ(html.rawBody, "<html>oops</html>");
    // A message wins over the body, so the title is looked for in this order: message, body, then
    // the line about the content type, as the case below shows.
    EXPECT_EQ(admin::logFileRow(httpEntry(500, "text/html", "Gateway broke")).title, "Gateway broke");

    // With neither message nor body only the content type line is left for the title, and the raw
    // body comes out empty.
    log.clear();
    log.result(LoggedResult{std::make_shared<HttpServiceError>("h", "GET", "/x", 500, std::nullopt, std::nullopt,
                                                               "text/html", std::nullopt),
                            nullptr});
    const admin::LogFileRow bare = admin::logFileRow(log.view().front());
    EXPECT_EQ(bare.title, "unexpected Content-Type: text/html");
    EXPECT_EQ(bare.rawBody, "");
}

TEST_F(LogFileRulesTest, TheIconTableTakesTheFirstMatchInItsOrder)
{
    using admin::LogIconColour;
    using widgets::FontAwesomeStyle;
    // Glyph and colour are both compared, since some rows share one and differ in the other: "not
    // found" and "bad request" have the same outline, one grey and one red.
    struct Case {
        const char *name;
        FailurePtr failure;
        widgets::Glyph glyph;
        LogIconColour colour;
    };
    const widgets::Glyph outlined = widgets::materialIcon("error_outline");
    const widgets::Glyph linkOff = widgets::materialIcon("link_off");
    // The numbers are gRPC status codes. Where an entry fits two rules the order decides: code 14
    // alone gives the signal glyph, but code 14 with "markNeedsBuild" in its message gives the
    // orange bug, so the bug rule must come before the one for unavailable.
    const Case cases[] = {
        {"not found", grpc(5), outlined, LogIconColour::Grey},
        {"Err not found", std::make_shared<Err>(ErrStatusCode::not_found, "gone"), outlined, LogIconColour::Grey},
        {"bad request", grpc(3), outlined, LogIconColour::Red},
        // A permission error whose message also names a bug is still the hand.
        {"permission denied", grpc(7, "setState called"), widgets::fontAwesomeGlyph(0xf256, FontAwesomeStyle::Regular),
         LogIconColour::Red},
        {"not authenticated", grpc(16), widgets::fontAwesomeGlyph(0xf505), LogIconColour::Grey},
        {"bug markNeedsBuild", grpc(14, "markNeedsBuild() called"), widgets::fontAwesomeGlyph(0xf188),
         LogIconColour::Orange},
        {"bug NoSuchMethodError", std::make_shared<Err>(ErrStatusCode::unhandled, "NoSuchMethodError: x"),
         widgets::fontAwesomeGlyph(0xf188), LogIconColour::Orange},
        {"not implemented", grpc(12), linkOff, LogIconColour::Grey},
        {"invalid response",
         grpc(2, "Failed to decode response: operation failed: no readable value was returned from the server"),
         linkOff, LogIconColour::Orange},
        {"unavailable", grpc(14), widgets::materialIcon("signal_cellular_connected_no_internet_4_bar"),
         LogIconColour::Orange},
        {"deadline", grpc(4), widgets::materialIcon("timer"), LogIconColour::Grey},
        {"other", grpc(13), widgets::materialIcon("error"), LogIconColour::Red},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(admin::logErrorIcon(*c.failure), (admin::LogErrorIcon{c.glyph, c.colour}));
    }
    // The glyphs the table names are in the icon font's table, and 4.7 draws the shield.
    EXPECT_TRUE(widgets::materialGlyph("link_off") && widgets::materialGlyph("timer") &&
                widgets::materialGlyph("signal_cellular_connected_no_internet_4_bar"));
    // The "not authenticated" case calls fontAwesomeGlyph on its expected side as well, so it
    // would hold for whatever that function returns. This line pins the code point: 0xf505 is
    // asked for and 0xf132 is drawn.
    EXPECT_EQ(widgets::fontAwesomeGlyph(0xf505).codePoint, 0xf132u);
}

TEST_F(LogFileRulesTest, TheSubtitleIsTheLevelLetterTheTimeAndTheStatusAndTheTitleGreyBelowError)
{
    struct Case {
        const char *name;
        FailurePtr failure;
        std::string subtitle;
    };
    // Each kind of failure writes its status in its own way: gRPC and Err with the enum's name in
    // front, HTTP with the bare name. Code 99 is not a gRPC status and reads as unknown. The 404
    // has a JSON type, so it gets this subtitle and not the status and path of a server answer
    // row.
    const Case cases[] = {
        {"gRPC 14", grpc(14), "E | 20231213 22:15:07 ServiceStatus.unavailable"},
        {"gRPC 99", grpc(99), "E | 20231213 22:15:07 ServiceStatus.unknown"},
        {"Err", std::make_shared<Err>(ErrStatusCode::not_found, "gone"), "E | 20231213 22:15:07 ErrStatusCode.not_found"},
        {"JSON HTTP", std::make_shared<HttpServiceError>("h", "GET", "/x", 404, std::nullopt, "no", "application/json"),
         "E | 20231213 22:15:07 not_found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const admin::LogFileRow row = admin::logFileRow(failureEntry(c.failure));
        EXPECT_EQ(row.subtitle.toStdString(), c.subtitle);
        EXPECT_FALSE(row.greyTitle);
        EXPECT_TRUE(row.icon.has_value());
    }

    log.clear();
    // A debug entry carries no failure, so the subtitle ends after the time and there is no icon.
    log.forContext().debug("hello");
    const admin::LogFileRow debug = admin::logFileRow(log.view().front());
    EXPECT_EQ(debug.subtitle, "D | 20231213 22:15:07");
    EXPECT_EQ(debug.title, "hello");
    EXPECT_TRUE(debug.greyTitle);
    EXPECT_FALSE(debug.icon.has_value());

    // A grey icon does not bring a grey title: the deadline error has the first without the
    // second.
    const admin::LogFileRow deadline = admin::logFileRow(failureEntry(grpc(4, "Deadline Exceeded")));
    EXPECT_EQ(deadline.icon, (admin::LogErrorIcon{widgets::materialIcon("timer"), admin::LogIconColour::Grey}));
    EXPECT_FALSE(deadline.greyTitle);
}

// The model tests reuse the clock and log above. Each builds its own model once the log holds what
// the first snapshot should show.
class LogFileModelTest : public LogFileRulesTest {
protected:
    // Reads the titles through index() and data(), as a view would, from the top row down.
    std::vector<std::string> shownTitles(const admin::LogFileModel &model)
    {
        std::vector<std::string> titles;
        for (int row = 0; row < model.rowCount(); ++row)
            titles.push_back(model.index(row).data().toString().toStdString());
        return titles;
    }
    // Moves on from the current reading, so ticks add up and entries on either side of one carry
    // different times.
    void tick(int seconds)
    {
        clock.setNow(clock.now().addSecs(seconds));
    }
};

TEST_F(LogFileModelTest, NewEntriesComeInAtTheTopAsInsertedRowsOneSnapshotPerTurn)
{
    log.forContext().info("first");
    admin::LogFileModel model(&log);
    // The constructor takes its first snapshot at once; only later changes wait for the event
    // loop.
    EXPECT_EQ(shownTitles(model), std::vector<std::string>{"first"});
    // The spies are attached after the first fill, so they count only what the two later entries
    // cause.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    tick(1);
    log.forContext().info("second");
    tick(1);
    log.forContext().info("third");
    EXPECT_EQ(model.rowCount(), 1) << "the snapshot waits for the turn of the event loop";
    QCoreApplication::processEvents();
    // Both entries arrive in one signal. Its arguments are parent, first and last row, so 0 and 1
    // mean two new rows at the top.
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.front().at(1).toInt(), 0);
    EXPECT_EQ(inserted.front().at(2).toInt(), 1);
    EXPECT_EQ(shownTitles(model), (std::vector<std::string>{"third", "second", "first"}));
    // Inserting without a reset lets a view keep its selection and scroll position.
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(LogFileModelTest, TheRowsTheLogDropsGoAtTheBottom)
{
    // 999 entries is one short of the trim: the log still keeps them all, and the next one cuts it
    // down to 500.
    for (int i = 1; i <= 999; ++i) {
        tick(1);
        log.forContext().debug("entry " + std::to_string(i));
    }
    admin::LogFileModel model(&log);
    ASSERT_EQ(model.rowCount(), 999);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    tick(1);
    log.forContext().debug("entry 1000"); // the log now keeps the newest 500
    QCoreApplication::processEvents();
    // Entries 1000 down to 501 make exactly 500 rows, newest first.
    ASSERT_EQ(model.rowCount(), 500);
    EXPECT_EQ(model.index(0).data().toString(), "entry 1000");
    EXPECT_EQ(model.index(499).data().toString(), "entry 501");
    ASSERT_EQ(removed.size(), 1);
    // Before the change row r shows entry 999 - r, so entry 500 is at row 499 and entry 1 at row
    // 998. These numbers hold only if the old rows are removed before the new one is inserted; the
    // other way round they would be 500 and 999. 499 rows stay, and the new one makes 500.
    EXPECT_EQ(removed.front().at(1).toInt(), 499); // entries 500 and older, of 999 shown
    EXPECT_EQ(removed.front().at(2).toInt(), 998);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.front().at(2).toInt(), 0);
}

TEST_F(LogFileModelTest, ClearingEmptiesTheLogAndTheRowsAndSharingJoinsNewestFirst)
{
    EXPECT_EQ(admin::LogFileModel(&log).shareText(), "");
    log.forContext().info("older");
    tick(1);
    log.forContext().info("newer");
    admin::LogFileModel model(&log);
    // Both the view and the model run newest first, so index 1 here and row 1 there are the same
    // entry.
    const std::vector<LogEntry> view = log.view();
    EXPECT_EQ(model.shareText().toStdString(), view[0].toConsoleString() + "\n" + view[1].toConsoleString());
    EXPECT_EQ(model.consoleText(1).toStdString(), view[1].toConsoleString());

    // No events are processed before the checks, so clearLog() has to empty the rows itself and
    // may not leave that to the next snapshot.
    model.clearLog();
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(model.rowCount(), 0);
    // Clearing an already empty log is allowed and changes nothing.
    model.clearLog();
    EXPECT_EQ(model.rowCount(), 0);
}

// Calls the comparison directly, without a model or an event loop in between.
TEST(LogSnapshotChangeTest, AnUnrelatedSnapshotReplacesEveryRow)
{
    testing_support::FakeClock clock{QDateTime(QDate(2023, 1, 1), QTime(0, 0), QTimeZone::utc())};
    ConsoleCapture console;
    LoggingClient log;
    log.forContext().info("a");
    // A vector of its own, so the old snapshot survives the clearing of the log.
    const std::vector<LogEntry> before = log.view();
    log.clear();
    clock.setNow(clock.now().addSecs(5));
    log.forContext().info("b");
    log.forContext().info("c");
    // The first number counts rows coming in at the top, the second those going at the bottom.
    // With no entry in common, both new ones come in and the single old one goes; from an empty
    // snapshot there is nothing to remove.
    EXPECT_EQ(admin::logSnapshotChange(before, log.view()), (admin::LogSnapshotChange{2, 1}));
    EXPECT_EQ(admin::logSnapshotChange({}, log.view()), (admin::LogSnapshotChange{2, 0}));
}

} // namespace log_file_rules_test
