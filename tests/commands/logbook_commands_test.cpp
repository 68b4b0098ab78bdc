// The logbook commands of an asset against the fixture server: which of them a caller can
// run, the new logbook's description and page, the chooser's assignment and its cancel, the
// page opened without a call, and a clear whose failure stays the command's failure.
#include "command_test_support.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/creation_dependencies.h"
#include "commands/logbook_commands.h"

#include "meta/settings/unknown_error_notification.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/logbook.pb.h"

#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <gtest/gtest.h>

namespace logbook_commands_tests {

using namespace command_testing;

// Exercises the four logbook commands of an asset against a shared fixture server, from the
// question of who may run them to the request and the page that follow. A test opens a
// FixtureSession, builds the caller record with its LogBookID, and runs or initialises a command.
// What was sent is read from the server's journal, what was shown from the lists filled by the
// injected dependencies, and what became of the command from the store and error recorders. The
// server outlives a test, so the fixture clears it before the test body begins.
record::CallerParameters asset(int id, std::vector<meta::RecordFieldMap::Entry> fields)
{
    meta::Record record =
        record_testing::loadedRecord(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}), std::move(fields));
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

// LogBookID has three forms without a logbook: nullopt leaves the field out, while -1 and 0 are
// present and are treated differently by the commands. The read-only case needs another Permission
// and therefore uses `asset` directly.
record::CallerParameters withLogBook(int id, std::optional<int> logBook, std::string description = "Inlet Pump 2")
{
    std::vector<meta::RecordFieldMap::Entry> fields{{"Permission", record_testing::integer(11)},
                                                    {"AssetDescription", record_testing::text(std::move(description))}};
    if (logBook)
        fields.push_back({"LogBookID", record_testing::integer(*logBook)});
    return asset(id, std::move(fields));
}

// The dependency lambdas reach the lists and flags through `this`, so a test can change `choice`
// or `desktop` between runs without installing anything again. The scoped members are declared
// last: they are built when the lists exist and destroyed before them.
class LogBookCommandsTest : public ::testing::Test {
protected:
    LogBookCommandsTest()
        : m_dependencies({
              .showObject = [this](QObject *, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
                  // Key and quoted title form one text, so an empty title stays visible as title
                  // "".
                  opened.push_back(request.key.toString() + " title \"" + request.title + "\"");
                  co_return;
              },
              .selectLogBook = [this](QObject *, const query::ContextQuery &query,
                                      std::string title) -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> {
                  // Title and context are joined by one blank; a query without a context leaves
                  // just the blank at the end.
                  chooser.push_back(title + " " + query.context().value_or(""));
                  co_return choice;
              },
          }),
          m_creation({.isDesktop = [this] { return desktop; }}),
          m_poster(meta::setNotificationPoster(
              [this](const meta::UnknownErrorNotification &n) { notified.push_back(n); }))
    {
        // The shared server may still hold state from an earlier test. The journal is deleted as
        // well, so that a count such as one sent request covers this test alone.
        server.reset();
        server.control("DELETE", QStringLiteral("journal"));
    }
    // The poster in force captures `this`. It is replaced while the fixture still exists, because
    // a later notification would otherwise write to a destroyed list.
    ~LogBookCommandsTest() override { meta::setNotificationPoster(std::move(m_poster)); }

    // Returns nothing, so a failure has to be seen through `errors`, `notified` or the journal.
    // Work that goes on after the task ends needs a waitFor in the test.
    void run(const commands::RecordCommandPtr &command, const record::CallerParameters &parameters)
    {
        testing_support::runTask(command->run(&context, parameters, nullptr));
    }
    QJsonArray calls(const char *method) { return server.journal(QString::fromLatin1(method)); }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    FakeCommandStore store;
    RecordedErrors errors;
    QObject context;
    std::vector<std::string> opened;
    std::vector<std::string> chooser;
    // The chooser's answer. It starts empty, which stands for a cancelled chooser.
    std::optional<miravolt_api::ObjectKey> choice;
    std::vector<meta::UnknownErrorNotification> notified;
    bool desktop = true;

private:
    commands::ScopedCommandDependencies m_dependencies;
    commands::ScopedCreationDependencies m_creation;
    // Holds the poster that setNotificationPoster handed back, not the one that fills `notified`.
    meta::NotificationPoster m_poster;
};

// Uses the result of init as the gate and asks the four commands with the same caller, version and
// desktop flag.
TEST_F(LogBookCommandsTest, WhichMembersCanRun)
{
    const std::vector<commands::RecordCommandPtr> members{commands::newLogBookCommand(), commands::selectLogBookCommand(),
                                                          commands::openLogBookCommand(), commands::clearLogBookCommand()};
    struct Case {
        std::string what;
        record::CallerParameters caller;
        std::string version = "4.4.3";
        bool desktop = true;
        std::array<bool, 4> enabled; // new, select, open, clear
    };
    // A LogBookID of -1 allows new and select, and 1 allows select, open and clear. 0 allows
    // select alone, so it does not count as "no logbook" for new. Without the field nothing runs.
    // The first row uses 4.3.7, which is accepted, against 4.3.6, which is not. A missing
    // Permission field does not block, unlike a Permission of 1.
    const std::vector<Case> cases{
        {"no logbook", withLogBook(4, -1), "4.3.7", true, {true, true, false, false}},
        {"a logbook", withLogBook(3, 1), "4.4.3", true, {false, true, true, true}},
        {"a zero id", withLogBook(3, 0), "4.4.3", true, {false, true, false, false}},
        {"no field", withLogBook(3, std::nullopt), "4.4.3", true, {false, false, false, false}},
        {"an older server", withLogBook(3, 1), "4.3.6", true, {false, false, false, false}},
        {"not a desktop", withLogBook(3, 1), "4.4.3", false, {false, false, false, false}},
        {"read-only", asset(3, {{"Permission", record_testing::integer(1)}, {"LogBookID", record_testing::integer(1)}}),
         "4.4.3", true, {false, false, false, false}},
        {"no permission field", asset(4, {{"LogBookID", record_testing::integer(-1)}}), "4.4.3", true,
         {true, true, false, false}},
    };
    for (const Case &c : cases) {
        // The version belongs to the session, so each case needs its own, alive while init is
        // asked.
        testing_support::FixtureSession session(server, {.apiVersion = c.version});
        desktop = c.desktop;
        for (std::size_t i = 0; i < members.size(); ++i) {
            // The callback that receives the form does nothing, since just the result of init
            // counts here.
            const meta::Result<> checked = testing_support::runTask(
                members[i]->init(c.caller, [](commands::FormState) -> QCoro::Task<void> { co_return; }));
            EXPECT_EQ(checked.isSuccess(), c.enabled[i]) << c.what << ": " << members[i]->caption();
            // The isFailure test keeps error() from being read on a result that succeeded
            // unexpectedly. That mismatch has been reported by the check above, which does not
            // stop the loop.
            if (!c.enabled[i] && checked.isFailure()) {
                EXPECT_EQ(checked.error()->message().value_or(""), members[i]->caption() + " is disabled") << c.what;
            }
        }
    }
}

// Follows a new logbook from its name to the request and the page, then tries the length limit of
// the name, and last an update the server refuses.
TEST_F(LogBookCommandsTest, NewLogBookIsNamedAfterTheAssetAndOpensIt)
{
    testing_support::FixtureSession session(server);
    run(commands::newLogBookCommand(), withLogBook(4, -1));
    const QJsonArray sent = calls("LogBookService/UpdateLogBookRecord");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject request = sent[0].toObject()["request"].toObject();
    EXPECT_EQ(request["Updated"].toObject()["LogDescription"].toString(), "Inlet Pump 2 - LogBook");
    EXPECT_EQ(request["Updated"].toObject()["AssetObjectKey"].toObject()["int32Value"].toInt(), 4);
    // The asset key stands in both Original and Updated and so is no change. The description is
    // missing from Original, which makes it the one entry in Changes.
    EXPECT_EQ(request["Original"].toObject()["AssetObjectKey"].toObject()["int32Value"].toInt(), 4);
    EXPECT_FALSE(request["Original"].toObject().contains("LogDescription"));
    EXPECT_EQ(request["Changes"].toArray(), QJsonArray{"LogDescription"});
    EXPECT_FALSE(request["LogBookObjectKey"].toObject().contains("int32Value")) << "a new, time-stamped key";
    ASSERT_EQ(opened.size(), 1u);
    // The key is new on each run, so its full text cannot be compared. The type at its start and
    // the empty title are looked for instead.
    EXPECT_NE(opened[0].find("LogBook("), std::string::npos) << opened[0];
    EXPECT_NE(opened[0].find("title \"\""), std::string::npos) << opened[0];

    // The 100-character limit is on the trimmed name; the name kept is the untrimmed one.
    struct Case {
        std::string description;
        std::string expected;
    };
    // The suffix " - LogBook" has 10 characters: 90 + 10 = 100 still fits, 91 + 10 = 101 falls
    // back to "New Log Book". With two leading blanks the text has 102 characters but 100 after
    // trimming, so it is kept, blanks included.
    const std::string ninety(90, 'x');
    const std::vector<Case> cases{
        {ninety, ninety + " - LogBook"}, // exactly 100
        {ninety + "y", "New Log Book"},     // 101
        {"  " + ninety, "  " + ninety + " - LogBook"},
    };
    for (const Case &c : cases) {
        const auto command = commands::newLogBookCommand();
        // The form passed to the callback already holds the name, so the rule can be checked
        // without running the command.
        const meta::Result<> built = testing_support::runTask(command->init(
            withLogBook(4, -1, c.description), [&](commands::FormState form) -> QCoro::Task<void> {
                EXPECT_EQ(commands::commandOf<miravolt_api::LogBookRecordChangeSet>(form).updated().logdescription(),
                          c.expected);
                co_return;
            }));
        EXPECT_TRUE(built.isSuccess());
    }

    // A refused update opens nothing.
    opened.clear();
    server.injectFault({{"method", "LogBookService/UpdateLogBookRecord"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "logbooks are locked"}});
    run(commands::newLogBookCommand(), withLogBook(4, -1));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(errors.posted.empty()) << "the framework reports the failure";
}

// Select calls the server for an actual choice only. A cancelled chooser leaves the journal empty;
// choosing logbook 2 for asset 3, which has logbook 1, sends one request with both ids.
TEST_F(LogBookCommandsTest, SelectAssignsTheChosenLogBookAndCancelSendsNothing)
{
    testing_support::FixtureSession session(server);
    run(commands::selectLogBookCommand(), withLogBook(3, 1));
    EXPECT_EQ(chooser, std::vector<std::string>{"Select LogBook LogBook"});
    EXPECT_TRUE(calls("LogBookService/AssignLogBook").isEmpty()) << "cancelled";

    choice = meta::objectKeyFor(miravolt_api::ObjectType_LogBook, {.id = 2});
    // Drops what the cancelled run may have left, so the "clear " event found below belongs to the
    // assignment.
    store.events.clear();
    run(commands::selectLogBookCommand(), withLogBook(3, 1));
    const QJsonArray sent = calls("LogBookService/AssignLogBook");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject request = sent[0].toObject()["request"].toObject();
    EXPECT_EQ(request["AssetObjectKey"].toObject()["int32Value"].toInt(), 3);
    EXPECT_EQ(request["LogBookObjectKey"].toObject()["int32Value"].toInt(), 2);
    EXPECT_TRUE(std::ranges::any_of(store.events, [](const std::string &e) { return e.starts_with("clear "); }));
    EXPECT_TRUE(notified.empty());

    // A refused assignment is always shown.
    server.injectFault({{"method", "LogBookService/AssignLogBook"}, {"kind", "status"}, {"code", "unavailable"},
                        {"message", "server gone"}});
    // `choice` is still logbook 2, so this run reaches the server again and meets the fault. The
    // failure arrives as a notification, whereas a refused clear goes to the error recorder.
    run(commands::selectLogBookCommand(), withLogBook(3, 1));
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_TRUE(notified[0].alwaysShow);
}

// Open goes straight to the page and leaves no event in the store, while clear sends a request and
// has a command record that is forgotten at the end.
TEST_F(LogBookCommandsTest, OpenSendsNothingAndClearReportsItsFailure)
{
    testing_support::FixtureSession session(server);
    run(commands::openLogBookCommand(), withLogBook(3, 1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("LogBook("), std::string::npos) << opened[0];
    // The id can be checked here, unlike for a new logbook, because it comes from the record's
    // LogBookID.
    EXPECT_NE(opened[0].find("LogBook(1)"), std::string::npos) << opened[0];
    EXPECT_TRUE(store.events.empty()) << "no command record";

    run(commands::clearLogBookCommand(), withLogBook(3, 1));
    // The request and the stored state may come after run has returned, so both are awaited before
    // the journal is read.
    testing_support::waitFor([&] { return !calls("LogBookService/ClearLogBook").isEmpty() && !store.states.empty(); });
    const QJsonArray sent = calls("LogBookService/ClearLogBook");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["AssetObjectKey"].toObject()["int32Value"].toInt(), 3);
    // Waiting for the forget event first makes the empty error list below a final result rather
    // than an early look.
    testing_support::waitFor([&] {
        return std::ranges::any_of(store.events, [](const std::string &e) { return e.starts_with("forget "); });
    });
    EXPECT_TRUE(errors.posted.empty());

    // A refused clear is the command's failure, not a success with a notice.
    server.injectFault({{"method", "LogBookService/ClearLogBook"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "logbook in use"}});
    run(commands::clearLogBookCommand(), withLogBook(3, 1));
    // The list was empty up to here, so its first entry is this failure. It may arrive after run
    // returns, hence the wait.
    testing_support::waitFor([&] { return !errors.posted.empty(); });
    EXPECT_EQ(errors.posted[0].message(), "logbook in use");
    EXPECT_TRUE(notified.empty());
}

} // namespace logbook_commands_tests
