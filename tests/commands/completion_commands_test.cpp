// The completion and reversal commands: when each is offered, what it builds and asks, what it
// sends and clears, online and offline, and the reversal of sub-actions against the fixture
// server.
#include "command_test_support.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/command_tables.h"
#include "commands/completion_commands.h"

#include "api/session/session_dependencies.h"
#include "meta/runtime/clock.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/date_time_value.h"
#include "record/object_state.h"
#include "support/fake_clock.h"
#include "support/fake_record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wire/forms/text_form.h"

#include "miravolt_software/api_v4/action_completion.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace completion_command_tests {

using namespace command_testing;
using commands::FormState;
using commands::RecordCommandPtr;
using commands::SendResult;
using miravolt_api::ObjectType;
using testing_support::FixtureServer;

// Wraps a bool as the field value a record holds, for the two flags that decide whether an action
// can be reversed.
meta::ValuePtr flag(bool value)
{
    return std::make_shared<const meta::BooleanValue>(value);
}

// Like a row the user has opened: the record and its key come from one place. No active state is
// stored for it, which is what the "without a state" cases need; withLock adds one.
record::CallerParameters caller(ObjectType type, int id, std::vector<meta::RecordFieldMap::Entry> fields = {})
{
    meta::Record record = record_testing::loadedRecord(meta::objectKeyFor(type, {.id = id}), std::move(fields));
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

// Spells out the text form of a command's record key, because the fake store logs its events as
// text such as "clear " plus the key. A change in how keys are printed would show up in these
// comparisons.
std::string commandKey(ObjectType type, int id, const std::string &command)
{
    return "RecordKey((RecordType.Command," + meta::objectKeyString(meta::objectKeyFor(type, {.id = id})) + ",null,null," +
           command + "))";
}

// Runs the commands with scripted dialogs. A test sets the answers in advance, calls prepare, and
// then reads what was asked, what was sent and what the store was told to clear.
class CompletionCommandsTest : public ::testing::Test {
protected:
    // The three dialogs are replaced by functions that note the question and answer at once from
    // the members below, so a command runs to its end without a user interface.
    CompletionCommandsTest()
        : m_dependencies({
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  // Joins the labels in the order of the request, so the recorded text also fixes
                  // which buttons are offered and in which order, such as "[No / Yes]".
                  std::string buttons;
                  for (const auto &[label, action] : request.actions)
                      buttons += (buttons.empty() ? "" : " / ") + label;
                  asked.push_back(request.message + " [" + buttons + "]");
                  // Presses the first offered button that is listed in pressing, in the order of
                  // the dialog and not of the list. If none is listed, the dialog counts as closed
                  // and no action runs.
                  for (const auto &[label, action] : request.actions)
                      if (std::ranges::find(pressing, label) != pressing.end()) {
                          action();
                          // Ends the search so that one dialog gets one answer, even if the list
                          // holds several of its labels.
                          break;
                      }
                  co_return;
              },
              .showCompletionDialog = [this](QObject *, commands::CompletionDialogRequest request) -> QCoro::Task<void> {
                  // The request is kept whole, so tests can check what the dialog started from.
                  // Without an entry its done callback is not called, which is how a cancelled
                  // dialog looks to the command.
                  dialogs.push_back(request);
                  if (entry)
                      request.done(entry->first, entry->second);
                  co_return;
              },
              .confirmationDialog = [this](QObject *, std::string title,
                                           std::string text) -> QCoro::Task<std::optional<bool>> {
                  asked.push_back(title + ": " + text);
                  co_return confirmation;
              },
          })
    {
        // Clears what an earlier test left on the shared server before a session is opened against
        // it.
        server.reset();
        connect("4.4.3");
    }
    // The offline switch is process-wide, so it is undone here even when a test leaves it on.
    ~CompletionCommandsTest() override { setOffline(false); }

    // The commands choose their fields and dialogs by the session's API version, so a test moves
    // across a version gate by connecting again.
    void connect(std::string version)
    {
        session.reset();
        session.emplace(server, testing_support::SessionOptions{.apiVersion = std::move(version)});
    }

    void setOffline(bool offline)
    {
        // Kept from the first call on and used as the base of later ones, so switching offline
        // twice and then online again still ends at the original dependencies.
        static const api::SessionDependencies online = api::SessionDependencies::current();
        api::SessionDependencies dependencies = online;
        if (offline)
            dependencies.offlineModeActive = [] { return true; };
        api::SessionDependencies::install(dependencies);
    }

    // Runs the command's prepare step for the caller; the send records the command's text form
    // and answers `answer`, or sends it to the fixture server with `realSend`.
    void prepare(const RecordCommandPtr &command, const record::CallerParameters &parameters)
    {
        // Mirrors the real order: init builds the form, prepareCommand asks the user, and the send
        // passed in runs only if the answer allows it. An empty sent list therefore means that the
        // command stopped before sending.
        auto run = command->init(parameters, [&](FormState form) {
            return command->prepareCommand(nullptr, std::move(form), [this, command](FormState form) -> QCoro::Task<SendResult> {
                // Taken before the form is moved on, and after the dialog has added the date and
                // notes, so it shows the command as it would go out.
                sent.push_back(wire::textForm(*form.command()));
                // Logged in the store's own event list, so a test can check that clearing comes
                // after the send.
                store.events.push_back("send");
                // By default no call is made and the prepared answer is returned, which lets a
                // test play a refusal. With realSend the command's own send runs against the
                // server.
                if (!realSend)
                    co_return answer;
                QCoro::Task<SendResult> sending = command->factorySend(std::move(form));
                co_return co_await std::move(sending);
            });
        });
        const meta::Result<> outcome = testing_support::runTask(std::move(run));
        ASSERT_TRUE(outcome.isSuccess());
    }

    // The caller with an active state locked with `statuses`.
    record::CallerParameters withLock(ObjectType type, std::vector<std::string> statuses, int id = 2)
    {
        // The state is stored for the same record that is returned, so the command finds the lock
        // through the caller's key. The default id 2 matches the availability cases.
        const record::CallerParameters parameters = caller(type, id);
        auto lock = std::make_shared<miravolt_api::Lock>();
        for (const std::string &status : statuses)
            lock->add_status(status);
        records.setActive(std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 1}, parameters.record)
                              ->setRecordLock(lock));
        return parameters;
    }

    std::vector<std::string> journalIds(const QString &method, const QString &field)
    {
        // Reads one field from each journaled request, in call order. Numbers are turned into
        // text, so an ActionID of 2 reads "2", and a request without the field gives an empty
        // string.
        std::vector<std::string> out;
        for (const QJsonValue &call : server.journal(method))
            out.push_back(call.toObject()["request"].toObject()[field].toVariant().toString().toStdString());
        return out;
    }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    FakeCommandStore store;
    // Holds the active object states, among them the locks that decide whether a request can be
    // completed or reversed.
    testing_support::FakeRecordStore records;
    // The defaults agree to everything, so a test that expects a command to stop has to replace
    // them.
    std::vector<std::string> pressing{"Confirm Completion", "Reverse Completion", "Reverse Request Completion", "Yes"};
    // The date in milliseconds and the notes that the completion dialog hands back. An empty outer
    // value means cancelled; an empty inner date means the user left the date out.
    std::optional<std::pair<std::optional<std::int64_t>, std::string>> entry;
    // The answer to the yes or no dialog; empty stands for closing it without an answer.
    std::optional<bool> confirmation;
    // What the recorded send reports. The empty result counts as success, so the commands go on to
    // clear their working copy.
    SendResult answer = SendResult::empty();
    bool realSend = false;
    std::vector<std::string> asked;
    std::vector<commands::CompletionDialogRequest> dialogs;
    std::vector<std::string> sent;

private:
    // Declared last, so the dialogs are installed after the members they write to exist and are
    // removed before those are destroyed.
    commands::ScopedCommandDependencies m_dependencies;
};

// First checks that the four commands are registered, then runs their availability rules against
// record fields and lock statuses.
TEST_F(CompletionCommandsTest, TheCommandsStandInBothListsAndAreOfferedByTheirOwnRules)
{
    for (const std::string id : {"complete_defect", "complete_request", "reverse_complete", "reverse_request_completion"}) {
        const auto &online = commands::tables::onlineRowsBeforeExtensions();
        const auto row = std::ranges::find(online, id, &commands::tables::RecordCommandRow::id);
        ASSERT_NE(row, online.end()) << id;
        ASSERT_TRUE(row->factory) << id;
        EXPECT_EQ(row->factory()->id(), id);
        // The offline list names rows by their position in the online list, counted from 1, so the
        // zero-based distance gets one added. Inserting a row further up shifts these numbers and
        // needs the offline list adjusted.
        const int place = int(row - online.begin()) + 1;
        EXPECT_NE(std::ranges::find(commands::tables::offlinePlaces(), place), commands::tables::offlinePlaces().end()) << id;
    }

    struct Case {
        std::string what;
        // A function and not a ready result, because withLock stores a state for object 2 when it
        // is called. Evaluated all at once, the locks would already be there before the cases
        // without a state had run.
        std::function<bool()> test;
        bool expected;
    };
    using namespace commands;
    const std::vector<Case> cases{
        {"defect without a state", [&] { return newCompleteDefectCommand()->commandAvailable(caller(ObjectType::ObjectType_Defect, 2)); }, true},
        {"defect at issue", [&] { return newCompleteDefectCommand()->commandAvailable(withLock(ObjectType::ObjectType_Defect, {"AtIssue"})); }, true},
        {"completed defect", [&] { return newCompleteDefectCommand()->commandAvailable(withLock(ObjectType::ObjectType_Defect, {"Completed"})); }, false},
        {"request without a state", [&] { return newCompleteRequestCommand()->commandAvailable(caller(ObjectType::ObjectType_Request, 2)); }, true},
        {"locked request", [&] { return newCompleteRequestCommand()->commandAvailable(withLock(ObjectType::ObjectType_Request, {"Read Only"})); }, false},
        {"reverse request without a state", [&] { return newReverseRequestCommand()->commandAvailable(caller(ObjectType::ObjectType_Request, 2)); }, false},
        {"reverse a completed request", [&] { return newReverseRequestCommand()->commandAvailable(withLock(ObjectType::ObjectType_Request, {"Completed"})); }, true},
        {"reverse an open request", [&] { return newReverseRequestCommand()->commandAvailable(withLock(ObjectType::ObjectType_Request, {"AtIssue"})); }, false},
        {"reversible action", [&] { return newReverseCompletionCommand()->commandAvailable(caller(ObjectType::ObjectType_Action, 2, {{"CanReverseCompletion", flag(true)}, {"Repeatable", flag(false)}})); }, true},
        {"repeatable action", [&] { return newReverseCompletionCommand()->commandAvailable(caller(ObjectType::ObjectType_Action, 2, {{"CanReverseCompletion", flag(true)}, {"Repeatable", flag(true)}})); }, false},
        {"action without Repeatable", [&] { return newReverseCompletionCommand()->commandAvailable(caller(ObjectType::ObjectType_Action, 2, {{"CanReverseCompletion", flag(true)}})); }, false},
        {"action that cannot be reversed", [&] { return newReverseCompletionCommand()->commandAvailable(caller(ObjectType::ObjectType_Action, 2, {{"CanReverseCompletion", flag(false)}, {"Repeatable", flag(false)}})); }, false},
        {"reversal on a defect", [&] { return newReverseCompletionCommand()->commandAvailable(caller(ObjectType::ObjectType_Defect, 2, {{"CanReverseCompletion", flag(true)}, {"Repeatable", flag(false)}})); }, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.test(), c.expected) << c.what;
}

// Looks only at what init builds, before any dialog: which identifier a version uses, and where
// the date and notes of a request come from.
TEST_F(CompletionCommandsTest, TheCommandsBuildTheirKeysByApiVersion)
{
    // The request case without a CompletionDate takes the current time, so the clock is stopped: 4
    // March 2026 05:06:07 UTC is the 1772600767 expected below.
    testing_support::FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    // The callback only writes down the form and returns, so prepareCommand never runs and no
    // question is asked or answered.
    const auto built = [&](const RecordCommandPtr &command, const record::CallerParameters &parameters) {
        sent.clear();
        pressing = {};
        std::string text;
        auto run = command->init(parameters, [&](FormState form) -> QCoro::Task<void> {
            text = wire::textForm(*form.command());
            co_return;
        });
        EXPECT_TRUE(testing_support::runTask(std::move(run)).isSuccess());
        return text;
    };
    using namespace commands;
    // A date already on the request's record wins over the clock: 2 January 2026 03:00 UTC must
    // come out as 1767322800.
    const auto date = std::make_shared<const meta::DateTimeValue>(
        std::make_shared<const google::protobuf::Timestamp>(meta::dateTimeToTimestamp(QDateTime(QDate(2026, 1, 2), QTime(3, 0), Qt::UTC))));
    struct Case {
        std::string version;
        RecordCommandPtr command;
        record::CallerParameters parameters;
        std::string expected;
    };
    // The two completions switch from a plain id to an object key between 4.2.9 and 4.3.0, while
    // both reversals still use the plain id at 4.4.3. Without CmpNotes the notes are present but
    // empty, not missing.
    const std::vector<Case> cases{
        {"4.3.0", newCompleteDefectCommand(), caller(ObjectType::ObjectType_Defect, 7),
         "DefectObjectKey: {\n  objectType: ObjectType_Defect\n  int32Value: 7\n}\n"},
        {"4.2.9", newCompleteDefectCommand(), caller(ObjectType::ObjectType_Defect, 7), "DefectID: 7\n"},
        {"4.3.0", newCompleteRequestCommand(), caller(ObjectType::ObjectType_Request, 8, {{"CompletionDate", meta::ValuePtr(date)}, {"CmpNotes", record_testing::text("fixed")}}),
         "CompletionDate: {\n  seconds: 1767322800\n  nanos: 0\n}\nCompletionNotes: {\n  value: fixed\n}\nRequestObjectKey: {\n  objectType: ObjectType_Request\n  int32Value: 8\n}\n"},
        {"4.2.9", newCompleteRequestCommand(), caller(ObjectType::ObjectType_Request, 8),
         "RequestID: 8\nCompletionDate: {\n  seconds: 1772600767\n  nanos: 0\n}\nCompletionNotes: {\n  value: \n}\n"},
        {"4.4.3", newReverseCompletionCommand(), caller(ObjectType::ObjectType_Action, 9, {{"CanReverseCompletion", flag(true)}, {"Repeatable", flag(false)}}), "ActionID: 9\n"},
        {"4.4.3", newReverseRequestCommand(), withLock(ObjectType::ObjectType_Request, {"Completed"}, 4), "RequestID: 4\n"},
    };
    for (const Case &c : cases) {
        // Has to come before init, which reads the version of the current session when it fills in
        // the identifier.
        connect(c.version);
        EXPECT_EQ(built(c.command, c.parameters), c.expected) << c.command->id() << " " << c.version;
    }
}

// The full course of a defect from API 4.2.0 on: the dialog supplies date and notes, and success
// both clears and forgets the working copy. The ways to stop follow, and finally a refused send.
TEST_F(CompletionCommandsTest, ADefectCompletionAsksForTheDateAndNotesThenSendsClearsAndForgets)
{
    const std::string key = commandKey(ObjectType::ObjectType_Defect, 7, "complete_defect");
    // The dialog works in milliseconds and the message in seconds: 6 May 2026 07:00 UTC becomes
    // 1778050800 in the command.
    const std::int64_t picked = QDateTime(QDate(2026, 5, 6), QTime(7, 0), Qt::UTC).toMSecsSinceEpoch();
    entry = {{picked, "sealed"}};
    prepare(commands::newCompleteDefectCommand(), caller(ObjectType::ObjectType_Defect, 7));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].objectName, "Defect");
    EXPECT_EQ(dialogs[0].notes, "");
    // A fresh defect command carries no date, so the dialog opens with none and the user has to
    // pick one.
    EXPECT_FALSE(dialogs[0].date);
    EXPECT_TRUE(dialogs[0].showDate);
    EXPECT_EQ(sent, std::vector<std::string>{"CompletionDate: {\n  seconds: 1778050800\n  nanos: 0\n}\nCompletionNotes: {\n  value: sealed\n}\n"
                                             "DefectObjectKey: {\n  objectType: ObjectType_Defect\n  int32Value: 7\n}\n"});
    // The order is the rule to keep: the working copy may go only after the send has succeeded.
    EXPECT_EQ(store.events, (std::vector<std::string>{"send", "clear " + key, "forget " + key}));

    // Empty notes are not sent; a cancelled dialog or one without a date sends nothing.
    sent.clear();
    entry = {{picked, ""}};
    prepare(commands::newCompleteDefectCommand(), caller(ObjectType::ObjectType_Defect, 7));
    ASSERT_EQ(sent.size(), 1u);
    // The field itself must be missing, since an empty string in the command would still be a
    // value sent.
    EXPECT_EQ(sent[0].find("CompletionNotes"), std::string::npos);
    store.events.clear();
    sent.clear();
    // Two ways of not completing: the dialog is closed, or notes are typed without a date. For a
    // defect the date is required, so notes alone do not count.
    for (const auto &given : {std::optional<std::pair<std::optional<std::int64_t>, std::string>>{},
                              std::optional<std::pair<std::optional<std::int64_t>, std::string>>{{std::nullopt, "notes"}}}) {
        entry = given;
        prepare(commands::newCompleteDefectCommand(), caller(ObjectType::ObjectType_Defect, 7));
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(store.events.empty());

    // A failed send keeps the working copy.
    entry = {{picked, ""}};
    // A failure in place of the empty result. The events then stop at "send", so the entered data
    // is still there for another try.
    answer = SendResult(std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "refused"));
    prepare(commands::newCompleteDefectCommand(), caller(ObjectType::ObjectType_Defect, 7));
    EXPECT_EQ(store.events, std::vector<std::string>{"send"});
}

// Older servers get no date and notes dialog, just a confirmation. The date is set by the command
// itself, from the stopped clock, and no notes are sent.
TEST_F(CompletionCommandsTest, BelowApi420ADefectCompletionOnlyConfirmsAndTakesTheTimeNow)
{
    connect("4.1.9");
    testing_support::FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    prepare(commands::newCompleteDefectCommand(), caller(ObjectType::ObjectType_Defect, 7));
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(asked, std::vector<std::string>{"Please confirm the Completion of this Defect [Cancel / Confirm Completion]"});
    EXPECT_EQ(sent, std::vector<std::string>{"DefectID: 7\nCompletionDate: {\n  seconds: 1772600767\n  nanos: 0\n}\n"});

    sent.clear();
    // The command builds its form before the question, so this shows that cancelling stops at the
    // question and nothing built so far goes out.
    pressing = {"Cancel"};
    prepare(commands::newCompleteDefectCommand(), caller(ObjectType::ObjectType_Defect, 7));
    EXPECT_TRUE(sent.empty());
}

// Offline a successful send means stored, not done, so the working copy has to survive for the
// later sync and for being opened again.
TEST_F(CompletionCommandsTest, OfflineACompletionShowsWhatWasEnteredAndStaysInTheStash)
{
    setOffline(true);
    const std::int64_t picked = QDateTime(QDate(2026, 5, 6), QTime(7, 0), Qt::UTC).toMSecsSinceEpoch();
    entry = {{picked, "sealed"}};
    const RecordCommandPtr command = commands::newCompleteDefectCommand();
    prepare(command, caller(ObjectType::ObjectType_Defect, 7));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(store.events, std::vector<std::string>{"send"}) << "offline the stashed completion is not cleared";

    // Reopened from the stash, the dialog starts from the stored date and notes.
    miravolt_api::CompleteDefectCommand stored;
    *stored.mutable_completiondate() = meta::dateTimeToTimestamp(QDateTime::fromMSecsSinceEpoch(picked));
    stored.mutable_completionnotes()->set_value("sealed");
    dialogs.clear();
    // With no entry the dialog is recorded and then closed, which is enough to see what it started
    // from.
    entry.reset();
    // Goes around init on purpose: a reopened command already has its content, and init would
    // build an empty one from the caller.
    const FormState form(meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(ObjectType::ObjectType_Defect, {.id = 7}),
                                         std::nullopt, std::nullopt, "complete_defect"),
                         std::make_shared<const miravolt_api::CompleteDefectCommand>(stored));
    testing_support::runTask(command->prepareCommand(nullptr, form, [](FormState) -> QCoro::Task<SendResult> {
        co_return SendResult::empty();
    }));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].notes, "sealed");
    // The round trip loses nothing because the picked time is a whole second.
    EXPECT_EQ(dialogs[0].date, picked);

    // The request's completion neither clears offline.
    store.events.clear();
    entry = {{picked, ""}};
    // Checks the same rule for requests, whose completion online clears but does not forget.
    prepare(commands::newCompleteRequestCommand(), caller(ObjectType::ObjectType_Request, 3));
    EXPECT_EQ(store.events, std::vector<std::string>{"send"});
}

// Moves a request across its own gate, which lies at 4.2.3 and not at 4.2.0 as for defects. Below
// it the command goes out as built from the record, with no question at all.
TEST_F(CompletionCommandsTest, ARequestCompletionAsksFromApi423AndSendsAtOnceBelow)
{
    const std::string key = commandKey(ObjectType::ObjectType_Request, 3, "complete_request");
    const auto parameters = caller(ObjectType::ObjectType_Request, 3, {{"CmpNotes", record_testing::text("from the record")}});
    connect("4.2.2");
    prepare(commands::newCompleteRequestCommand(), parameters);
    EXPECT_TRUE(dialogs.empty());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("from the record"), std::string::npos);
    // Unlike a defect, a request is cleared but not forgotten after the send.
    EXPECT_EQ(store.events, (std::vector<std::string>{"send", "clear " + key}));

    connect("4.2.3");
    sent.clear();
    store.events.clear();
    // No date is given back, yet the completion goes through. A request already has a date from
    // init, so the notes alone are enough, where a defect would have stopped.
    entry = {{std::nullopt, "done by hand"}};
    prepare(commands::newCompleteRequestCommand(), parameters);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].objectName, "Request");
    EXPECT_EQ(dialogs[0].notes, "from the record");
    // The date that init filled in is handed to the dialog, while a fresh defect opens without
    // one.
    EXPECT_TRUE(dialogs[0].date);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("done by hand"), std::string::npos) << "the notes alone confirm";
    EXPECT_EQ(store.events, (std::vector<std::string>{"send", "clear " + key}));

    sent.clear();
    // Both a closed dialog and one returning neither date nor notes count as no confirmation.
    for (const auto &given : {std::optional<std::pair<std::optional<std::int64_t>, std::string>>{},
                              std::optional<std::pair<std::optional<std::int64_t>, std::string>>{{std::nullopt, ""}}}) {
        entry = given;
        prepare(commands::newCompleteRequestCommand(), parameters);
    }
    EXPECT_TRUE(sent.empty());
}

// A reversal is not stashed: even with the offline switch on, the call reaches the server and the
// working copy is cleared.
TEST_F(CompletionCommandsTest, AReverseRequestConfirmsThenSendsAndClearsEvenOffline)
{
    const std::string key = commandKey(ObjectType::ObjectType_Request, 1, "reverse_request_completion");
    setOffline(true);
    realSend = true;
    // The lock has to say Completed, since a request without that status is not offered for
    // reversal.
    prepare(commands::newReverseRequestCommand(), withLock(ObjectType::ObjectType_Request, {"Completed"}, 1));
    EXPECT_EQ(asked, std::vector<std::string>{"Please confirm that you want to Reverse Request Completion [Cancel / Reverse Request Completion]"});
    EXPECT_EQ(journalIds("RequestService/ReverseRequestCompletion", "RequestID"), std::vector<std::string>{"1"});
    EXPECT_EQ(store.events, (std::vector<std::string>{"send", "clear " + key}));

    store.events.clear();
    // Cancelling leaves no event at all, so neither the send nor the clearing took place.
    pressing = {"Cancel"};
    prepare(commands::newReverseRequestCommand(), withLock(ObjectType::ObjectType_Request, {"Completed"}, 1));
    EXPECT_TRUE(store.events.empty());
}

// A master action takes two questions and a query in between. One send then makes several calls:
// the sub-actions first and the action last.
TEST_F(CompletionCommandsTest, AReversalWithSubActionsReversesThemInOrderThenTheActionAndClearsThem)
{
    realSend = true;
    const auto master = caller(ObjectType::ObjectType_Action, 1, {{"CanReverseCompletion", flag(true)}, {"Repeatable", flag(false)}});
    // The default answers contain both "Reverse Completion" and "Yes", so the first question and
    // the one about sub-actions are each accepted.
    prepare(commands::newReverseCompletionCommand(), master);
    EXPECT_EQ(asked, (std::vector<std::string>{"Please confirm the Reverse Completion of this Action [Cancel / Reverse Completion]",
                                               "Do you want to reverse the completion of the Sub Actions as well? [No / Yes]"}));
    const QJsonArray finds = server.journal("ViewService/Find");
    ASSERT_EQ(finds.size(), 1);
    EXPECT_EQ(finds[0].toObject()["request"].toObject()["Context"].toString(), "SubActions");
    // Sub-actions 2 and 3 come from the query's answer, in its order, and master action 1 follows
    // only after them.
    EXPECT_EQ(journalIds("ActionService/ReverseActionCompletion", "ActionID"), (std::vector<std::string>{"2", "3", "1"}));
    // There is a single "send" because the three calls happen inside one. Afterwards the command's
    // own record is cleared first and then the object records of the sub-actions, whose shown
    // state is out of date.
    EXPECT_EQ(store.events, (std::vector<std::string>{
                                "send", "clear " + commandKey(ObjectType::ObjectType_Action, 1, "reverse_complete"),
                                "clear RecordKey((RecordType.Object," + meta::objectKeyString(meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 2})) + ",null,null,))",
                                "clear RecordKey((RecordType.Object," + meta::objectKeyString(meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 3})) + ",null,null,))"}));

    // A failing sub-action does not stop the others nor the action.
    server.reset();
    // The fault hits only the first matching call, the reversal of sub-action 2. The journal also
    // lists that failed call, so the ids are the same as in the run without a fault.
    server.injectFault({{"method", "ActionService/ReverseActionCompletion"}, {"kind", "status"}, {"code", "internal"}, {"message", "locked"}});
    prepare(commands::newReverseCompletionCommand(), master);
    EXPECT_EQ(journalIds("ActionService/ReverseActionCompletion", "ActionID"), (std::vector<std::string>{"2", "3", "1"}));
}

// Goes through the outcomes that do not include sub-actions: declined, closed, query failed, none
// found, and cancelled at the first question.
TEST_F(CompletionCommandsTest, AReversalWithoutSubActionsOrAnsweredNoReversesTheActionAlone)
{
    realSend = true;
    const auto reversible = [](int id) {
        return caller(ObjectType::ObjectType_Action, id, {{"CanReverseCompletion", flag(true)}, {"Repeatable", flag(false)}});
    };
    // "No": the action alone.
    pressing = {"Reverse Completion", "No"};
    prepare(commands::newReverseCompletionCommand(), reversible(1));
    EXPECT_EQ(journalIds("ActionService/ReverseActionCompletion", "ActionID"), std::vector<std::string>{"1"});
    EXPECT_EQ(store.events, (std::vector<std::string>{"send", "clear " + commandKey(ObjectType::ObjectType_Action, 1, "reverse_complete")}));

    // Closing the sub-action question sends nothing.
    server.reset();
    store.events.clear();
    // Neither "Yes" nor "No" is listed, so the second dialog is closed without an answer. That is
    // not taken as "No": the action itself is not reversed either.
    pressing = {"Reverse Completion"};
    prepare(commands::newReverseCompletionCommand(), reversible(1));
    EXPECT_TRUE(server.journal("ActionService/ReverseActionCompletion").isEmpty());

    // A failing query asks nothing more.
    server.reset();
    asked.clear();
    pressing = {"Reverse Completion", "Yes"};
    // The query for sub-actions fails. The command treats this like having none, so only the first
    // question is asked and the action is still reversed.
    server.injectFault({{"method", "ViewService/Find"}, {"kind", "status"}, {"code", "internal"}, {"message", "down"}});
    prepare(commands::newReverseCompletionCommand(), reversible(1));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(journalIds("ActionService/ReverseActionCompletion", "ActionID"), std::vector<std::string>{"1"});

    // An action without sub-actions.
    server.reset();
    asked.clear();
    // Action 4 gives a query without sub-actions, so the second question is skipped although "Yes"
    // would be pressed.
    prepare(commands::newReverseCompletionCommand(), reversible(4));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(journalIds("ActionService/ReverseActionCompletion", "ActionID"), std::vector<std::string>{"4"});

    // Cancelled: nothing at all.
    server.reset();
    pressing = {"Cancel"};
    prepare(commands::newReverseCompletionCommand(), reversible(4));
    EXPECT_TRUE(server.journal().isEmpty() || server.journal("ActionService/ReverseActionCompletion").isEmpty());
}

// Tests the reading of the query's answer on its own, with record sets that are partly filled or
// contradict themselves.
TEST(SubActionIdsTest, OnlyAnAnsweredQueryWithAnActionIdColumnYieldsIds)
{
    // Each pair is one row: a plain integer id, or else an id inside an object key, with 0 meaning
    // not set. The id column is the second one, so it has to be found by its caption.
    const auto result = [](int count, bool withColumn, std::vector<std::pair<int, int>> rows) {
        miravolt_api::FindResult found;
        miravolt_api::RecordSet *set = found.mutable_recordset();
        // Set apart from the rows, which makes it possible to build an answer that claims no
        // records but still has a row.
        set->set_count(count);
        set->add_columns()->set_caption("Title");
        if (withColumn)
            set->add_columns()->set_caption("Action ID");
        for (const auto &[plain, keyed] : rows) {
            miravolt_api::RecordRow *row = set->add_rows();
            row->add_columns()->set_stringvalue("t");
            miravolt_api::AnyValue *value = row->add_columns();
            if (plain)
                value->set_int32value(plain);
            else if (keyed)
                *value->mutable_objectkeyvalue() = meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = keyed});
        }
        return commands::subActionIdsOf(found);
    };
    // Both ways of holding an id are read, in row order. The third row has neither, so it is
    // skipped and does not yield an id of 0.
    EXPECT_EQ(result(3, true, {{5, 0}, {0, 9}, {0, 0}}), (std::vector<std::int32_t>{5, 9}));
    // The row holds a usable 5, but a count of 0 means there is nothing to take.
    EXPECT_TRUE(result(0, true, {{5, 0}}).empty());
    // The cell with the 5 is there, but without the "Action ID" caption nothing says that it is an
    // id.
    EXPECT_TRUE(result(1, false, {{5, 0}}).empty());
    EXPECT_TRUE(result(1, true, {{0, 0}}).empty());
    EXPECT_TRUE(commands::subActionIdsOf(miravolt_api::FindResult()).empty());
}

// Leaves numerator and signPow as given, so that equal amounts can be written in different ways.
// By the case labels below, (50, 2) is 5.0 and (6, 1) is 6.
miravolt_api::Decimal decimal(std::int64_t numerator, std::int32_t signPow)
{
    miravolt_api::Decimal out;
    out.set_numerator(numerator);
    out.set_signpow(signPow);
    return out;
}

// The question is due only when the conditions meet: a disposal, a residual calculated by hand,
// and a measurement after disposal that is set, not zero and below the current one. The cases
// after the first two each break one of them.
TEST(ManualResidualTest, OnlyADisposalWithManualResidualAndALowerMeasurementAsks)
{
    struct Case {
        std::string what;
        miravolt_api::ActionType type;
        bool manual;
        // Optional because a measurement that was never entered is a different input from one
        // entered as 0, though neither asks.
        std::optional<miravolt_api::Decimal> after;
        miravolt_api::Decimal current;
        bool asks;
    };
    // Comparing numerators alone would go wrong: 50 is more than 6, yet 5.0 is below 6. In the
    // same way (60, 2) equals (6, 1) and counts as unchanged, and 7 is above 6.5 although 65 is
    // the larger numerator.
    const std::vector<Case> cases{
        {"all four", miravolt_api::ActionType_Disposal, true, decimal(4, 1), decimal(6, 1), true},
        {"5.0 against 6, compared exactly", miravolt_api::ActionType_Disposal, true, decimal(50, 2), decimal(6, 1), true},
        {"not a disposal", miravolt_api::ActionType_Master, true, decimal(4, 1), decimal(6, 1), false},
        {"residual calculated", miravolt_api::ActionType_Disposal, false, decimal(4, 1), decimal(6, 1), false},
        {"measurement 0", miravolt_api::ActionType_Disposal, true, decimal(0, 0), decimal(6, 1), false},
        {"no measurement", miravolt_api::ActionType_Disposal, true, std::nullopt, decimal(6, 1), false},
        {"unchanged", miravolt_api::ActionType_Disposal, true, decimal(60, 2), decimal(6, 1), false},
        {"above", miravolt_api::ActionType_Disposal, true, decimal(7, 1), decimal(65, 2), false},
    };
    for (const Case &c : cases) {
        miravolt_api::GetActionCompletionDetailsResponse details;
        // A master detail stands first and the one under test second, so a check that looked only
        // at the first detail would never ask.
        details.add_details()->set_actiontype(miravolt_api::ActionType_Master);
        miravolt_api::ActionCompletionDetails *detail = details.add_details();
        detail->set_actiontype(c.type);
        detail->set_mancalcres(c.manual);
        if (c.after)
            *detail->mutable_disposalprocess()->mutable_measurementafterdisposal() = *c.after;
        *detail->mutable_disposalprocess()->mutable_currentmeasurement() = c.current;
        EXPECT_EQ(commands::needsManualResidualConfirmation(details), c.asks) << c.what;
    }
}

// Turns the three possible answers of the dialog into go or stop, and checks that the question is
// left out when it does not apply.
TEST_F(CompletionCommandsTest, TheResidualQuestionAnswersTrueOnlyForYes)
{
    miravolt_api::GetActionCompletionDetailsResponse details;
    miravolt_api::ActionCompletionDetails *detail = details.add_details();
    detail->set_actiontype(miravolt_api::ActionType_Disposal);
    detail->set_mancalcres(true);
    *detail->mutable_disposalprocess()->mutable_measurementafterdisposal() = decimal(50, 2);
    *detail->mutable_disposalprocess()->mutable_currentmeasurement() = decimal(6, 1);
    const FormState form(meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 1})),
                         std::make_shared<const miravolt_api::GetActionCompletionDetailsResponse>(details));
    // Closing the dialog without an answer has to stop the completion just as "No" does, hence the
    // fallback to false.
    for (const std::optional<bool> answerGiven : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        confirmation = answerGiven;
        EXPECT_EQ(testing_support::runTask(commands::confirmChangeOfManualResidual(nullptr, form)), answerGiven.value_or(false));
    }
    EXPECT_EQ(asked.front(), "Confirm Completion: The residual value of the Asset for which you are doing this disposal has been set to be "
                             "manually calculated.\nYou may need to adjust the residual value of this Asset as a result of completing this Action.");
    asked.clear();
    details.mutable_details(0)->set_mancalcres(false);
    // A second form is needed because the first one holds its own copy of the details, which the
    // change above does not reach.
    const FormState plain(form.recordKey(), std::make_shared<const miravolt_api::GetActionCompletionDetailsResponse>(details));
    // With the residual not calculated by hand there is nothing to confirm, so the result is true
    // although the last scripted answer was empty and would have meant stop.
    EXPECT_TRUE(testing_support::runTask(commands::confirmChangeOfManualResidual(nullptr, plain)));
    EXPECT_TRUE(asked.empty());
}

} // namespace completion_command_tests
