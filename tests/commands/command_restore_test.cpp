// The re-entries of a stored command record: run again, reopened from the stash, and re-sent
// by the sync.
#include "command_test_support.h"

#include "record/controller_seams.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <gtest/gtest.h>

namespace command_restore_test {

using namespace command_testing;
using commands::FormState;
using commands::RecordCommandPtr;

// The asset 3 key turned into a command key whose type parameter is "test_command", the id
// testSpec gives its command. Stored row and command therefore belong together.
meta::RecordKey storedKey()
{
    return commandKeyOf(assetCallerKey());
}

// A command that records the commands its prepare step is handed; it sends at once.
struct PreparedCommands {
    std::vector<std::string> seen;

    // The prepare step captures this object, so it must outlive the command it returns. The spec
    // is taken by value, which lets a test change its id first.
    RecordCommandPtr command(TestSpec spec = testSpec())
    {
        spec.prepareCommand = [this](QObject *context, FormState form, commands::SendFunction send) -> QCoro::Task<void> {
            // The text is read before the form is moved into the next call; after the move there
            // might be nothing left to read.
            seen.push_back(commands::commandOf<TextCommand>(form).value());
            co_await commands::sendImmediatelyPrepareRecordCommand(context, std::move(form), std::move(send));
        };
        return commands::makeRecordCommand(std::move(spec));
    }
};

TEST(RunRestoredTest, WithoutAStoredStateTheCommandCannotBeOpened)
{
    FakeCommandStore store;
    RecordedErrors errors;
    PreparedCommands prepared;
    // Both the active copies and the stash are empty, so the load yields null and the run ends in
    // a posted error before the prepare step.
    testing_support::runTask(prepared.command()->runRestored(nullptr, storedKey()));
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].key, storedKey());
    EXPECT_EQ(errors.posted[0].status(), meta::ErrStatusCode::unimplemented);
    EXPECT_EQ(errors.posted[0].message(), "Could not open " + storedKey().toString() + ".");
    EXPECT_TRUE(prepared.seen.empty());

    // The stash form reports nothing for a missing state.
    errors.posted.clear();
    // The same missing state through the other entry. The earlier error was cleared above, so an
    // empty list means that this call posted nothing.
    testing_support::runTask(prepared.command()->openCommandObjectForm(nullptr, storedKey()));
    EXPECT_TRUE(errors.posted.empty());
}

TEST(RunRestoredTest, TheOfflineDownloadIsNeverRunAgain)
{
    FakeCommandStore store;
    RecordedErrors errors;
    PreparedCommands prepared;
    TestSpec spec = testSpec();
    // The spec and the key both carry this id, so the command is not passed over because the two
    // differ.
    spec.id = "offline_data_download";
    testing_support::runTask(prepared.command(spec)->runRestored(nullptr, commandKeyOf(assetCallerKey(), "offline_data_download")));
    // No event at all means that the store was not even asked for the state: the id is checked
    // before the load.
    EXPECT_TRUE(store.events.empty());
    EXPECT_TRUE(errors.posted.empty());
}

TEST(RunRestoredTest, AStateOnlyInTheStashIsRebuiltFromItsStoredMap)
{
    for (const bool throughStashForm : {false, true}) {
        SCOPED_TRACE(throughStashForm ? "openCommandObjectForm" : "runRestored");
        FakeCommandStore store;
        RecordedErrors errors;
        PreparedCommands prepared;
        // The row is kept as JSON and no active copy is set, so the load has to go through the
        // checkout, which parses the row as it would after a restart.
        store.putInStash(formOf(storedKey(), "stored offline").toRecordState()->stashWorkingCopy());
        const RecordCommandPtr command = prepared.command();
        if (throughStashForm)
            testing_support::runTask(command->openCommandObjectForm(nullptr, storedKey()));
        else
            testing_support::runTask(command->runRestored(nullptr, storedKey()));
        // One entry with the stored text: the prepare step ran once, and with the stored command.
        // A command made anew by createCommand would carry the key's text instead.
        EXPECT_EQ(prepared.seen, std::vector<std::string>{"stored offline"});
        EXPECT_TRUE(errors.posted.empty());
        // Prepared with the recording send.
        EXPECT_EQ(store.events.back(), "state CacheUnmodifiedForLater");
    }
}

TEST(RunRestoredTest, AStoredMapThatDoesNotReadIsPosted)
{
    FakeCommandStore store;
    RecordedErrors errors;
    PreparedCommands prepared;
    // Starts from a valid row and spoils just the command's map, so the key and the status still
    // read and the failure comes from the message alone.
    nlohmann::ordered_json row = formOf(storedKey(), "x").toRecordState()->stashWorkingCopy()->toJson();
    // The map is keyed by field number. Field 1 of the text command is a string, and here it holds
    // a nested object, which cannot be read into it.
    row["record"]["viewModel"] = {{"1", {{"2", "not a text"}}}};
    store.stash[storedKey().storageKey()] = row;
    testing_support::runTask(prepared.command()->runRestored(nullptr, storedKey()));
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].key, storedKey());
    // The helper also gives unhandled for a failure that is not a meta::Err, so this check does
    // not tell the two apart.
    EXPECT_EQ(errors.posted[0].status(), meta::ErrStatusCode::unhandled);
    EXPECT_TRUE(prepared.seen.empty());
}

// Re-sent by the sync.

struct StashRow {
    std::string name;
    // None: nothing stored.
    std::optional<meta::StashItemStatus> stored;
    // What the faked send returns: a plain value, a job key or a failure. Together with the stored
    // status this sets up the row; the members after it are the expected outcome.
    enum class Answer { Value, Job, Failure } answer = Answer::Value;
    // True just for the success that is no job. A job gives false although it was sent, because
    // its state stays until the job is done with.
    std::optional<bool> sent;
    // Has no default, unlike the two flags at the end, so a row has to state whether the send
    // function is reached.
    bool called;
    std::vector<std::string> events;
    bool monitored = false;
    bool posted = false;
};

TEST(ResendFromStashTest, TableOfOutcomes)
{
    using S = meta::StashItemStatus;
    using A = StashRow::Answer;
    const std::string key = storedKey().toString();
    const std::vector<StashRow> rows{
        {"a success that is no job", S::SavedModifiedForLater, A::Value, true, true,
         {"status " + key, "loadFromStash " + key, "clear " + key}},
        // Recorded as sent, so that the next pass of the sync does not send it again.
        {"a job", S::SavedModifiedForLater, A::Job, false, true,
         {"status " + key, "loadFromStash " + key, "state CacheUnmodifiedForLater"}, true},
        {"a failure", S::PendingNetworkConnectivity, A::Failure, false, true,
         {"status " + key, "loadFromStash " + key, "state BusinessRuleViolationOrServerFailure"}, false, true},
        {"no stored state", std::nullopt, A::Value, false, false, {"status " + key}},
        {"a command the server refused before", S::BusinessRuleViolationOrServerFailure, A::Value, false, false,
         {"status " + key}},
    };
    for (const StashRow &row : rows) {
        SCOPED_TRACE(row.name);
        FakeCommandStore store;
        RecordedErrors errors;
        std::vector<std::string> monitored;
        // Replaces the job monitor with one that notes the job id and the record key, so no real
        // job is followed. The replaced one is returned and kept for the end of the pass.
        const record::JobStarter previous = record::installMonitorJob(
            [&monitored](const miravolt_api::JobKey &job, const meta::RecordKey &recordKey, record::JobCompletion) {
                monitored.push_back(job.job_id() + " " + recordKey.toString());
            });
        if (row.stored) {
            const meta::RecordStatePtr working = formOf(storedKey(), "resend me").toRecordState()->stashWorkingCopy();
            // The refused and the pending status are derived from the working copy, each with a
            // failure attached; for the remaining stored status the working copy itself is the
            // row.
            const meta::RecordStatePtr stored = *row.stored == S::BusinessRuleViolationOrServerFailure
                                                    ? working->businessRuleViolation(serverFailure())
                                                    : *row.stored == S::PendingNetworkConnectivity
                                                          ? working->pendingConnectivity(serverFailure())
                                                          : working;
            store.putInStash(stored);
        }
        int calls = 0;
        // Built from the raw fields and not the typed spec, because the answers are messages of
        // different types: a number or a job key.
        commands::RecordCommandFields fields;
        fields.caption = "Test Command";
        fields.resultPrototype = std::make_unique<miravolt_api::JobKey>();
        fields.commandPrototype = std::make_unique<TextCommand>();
        fields.objectTypes = {miravolt_api::ObjectType_Asset};
        fields.id = "test_command";
        fields.initKey = commands::initEntityKey;
        // Creates an empty command. The send function expects "resend me", so a resend that made a
        // new command instead of reading the stash would fail there.
        fields.createCommand = [](meta::RecordKey, record::CallerParameters) -> QCoro::Task<meta::MessagePtr> {
            co_return std::make_shared<const TextCommand>();
        };
        fields.sendCommand = [&calls, answer = row.answer](FormState form) -> QCoro::Task<commands::SendResult> {
            ++calls;
            EXPECT_EQ(commands::commandOf<TextCommand>(form).value(), "resend me");
            if (answer == A::Failure)
                co_return commands::SendResult(serverFailure("still refused"));
            if (answer == A::Job) {
                auto job = std::make_shared<miravolt_api::JobKey>();
                job->set_job_id("job-7");
                co_return commands::SendResult::success(job);
            }
            co_return commands::SendResult::success(std::make_shared<const NumberResult>(numberResult(1)));
        };
        const commands::RecordCommand command(std::move(fields));

        // The outcome waits for the stored state: a sync run that follows at once must find
        // the row as sent (or refused), not send it again.
        meta::Completion<> writes;
        // The store holds a copy of the completion that shares its state, so completing the local
        // one later releases a write that waits on it.
        store.writesHeld = writes;
        QCoro::Task<std::optional<bool>> resending = command.runRestoredCommandFromStashList(storedKey());
        testing_support::processPendingEvents();
        // The job and the failure rows are the ones that write a state. Clearing is not held back,
        // so the plain success is ready without the release, as are the rows that send nothing.
        const bool writesState = row.monitored || row.posted;
        EXPECT_EQ(resending.isReady(), !writesState);
        writes.complete();
        const std::optional<bool> sent = testing_support::runTask(std::move(resending));

        // The installed monitor refers to this pass's local vector, so it is taken out before that
        // vector is destroyed.
        record::installMonitorJob(previous);
        EXPECT_EQ(sent, row.sent);
        EXPECT_EQ(calls > 0, row.called);
        EXPECT_EQ(store.events, row.events) << "the factory's own send: no title, no submitting state";
        EXPECT_EQ(monitored.empty(), !row.monitored);
        if (row.monitored) {
            EXPECT_EQ(monitored, std::vector<std::string>{"job-7 " + key});
            EXPECT_TRUE(store.active.count(storedKey().storageKey())) << "the state is kept";
        }
        EXPECT_EQ(errors.posted.size(), row.posted ? 1u : 0u);
        if (row.posted) {
            EXPECT_EQ(errors.posted[0].key, storedKey());
            // The text of the new failure, not the "refused by the server" stored with the row, so
            // the posted error comes from this resend.
            EXPECT_EQ(errors.posted[0].message(), "still refused");
        }
    }
}

} // namespace command_restore_test
