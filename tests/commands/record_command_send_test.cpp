// The recording send: what it writes to the command record, in which order, and what it
// returns and posts.
#include "command_test_support.h"

#include "api/session/session_dependencies.h"
#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "record/record_command_registry.h"
#include "record/record_command_view.h"
#include "meta/results/err.h"
#include "meta/log/log_entry.h"
#include "meta/log/logging_client.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace record_command_send_test {

using namespace command_testing;
using commands::FormState;
using commands::RecordCommandPtr;
using commands::SendResult;

// The debug log's entries that hold `text`.
std::vector<std::string> logEntriesWith(const std::string &text)
{
    std::vector<std::string> found;
    // An entry's message is optional, so its presence is tested before the text is searched.
    for (const meta::LogEntry &entry : meta::loggingClient().view())
        if (entry.message() && entry.message()->find(text) != std::string::npos)
            found.push_back(*entry.message());
    return found;
}

// Replaces the send function of the standard test spec and leaves the rest as it is, so
// differences between these tests come from the send they pass.
RecordCommandPtr sendingCommand(std::function<QCoro::Task<meta::Result<NumberResult>>(FormState, TextCommand)> send)
{
    TestSpec spec = testSpec();
    spec.sendCommand = std::move(send);
    return commands::makeRecordCommand(std::move(spec));
}

// Made on the first call and shared by the tests of this file. Its key is the command key of the
// asset caller, which is why form().recordKey() can be compared with what was stored and posted.
const FormState &form()
{
    static const FormState made = formOf(commandKeyOf(assetCallerKey()), "make it so");
    return made;
}

TEST(RecordingSendTest, ASuccessIsStoredAsUnmodifiedWithItsValueAndLogged)
{
    // Neither the store nor the error list is handed to the command, so both have to exist before
    // the send if they are to see what it does.
    FakeCommandStore store;
    RecordedErrors errors;
    const RecordCommandPtr command = sendingCommand([](FormState, TextCommand command) -> QCoro::Task<meta::Result<NumberResult>> {
        EXPECT_EQ(command.value(), "make it so");
        co_return meta::Result<NumberResult>::success(numberResult(42));
    });

    const SendResult result = testing_support::runTask(command->sendCommand(form()));

    // The whole list is compared, so an extra event fails the test as much as a swapped one: title
    // first, then the submitting state, then the outcome.
    EXPECT_EQ(store.events, (std::vector<std::string>{"title Test Command", "state NotStashed op submitting",
                                                      "state CacheUnmodifiedForLater"}));
    ASSERT_TRUE(result.isSuccess());
    // The result holds an optional pointer, hence the two dereferences. The cast is to a reference
    // and throws if the value is of another type.
    EXPECT_EQ(dynamic_cast<const NumberResult &>(**result.value()).value(), 42) << "returned as the factory gave it";
    const meta::RecordStatePtr done = store.states.back();
    EXPECT_EQ(done->recordKey(), form().recordKey());
    // The submitting operation belongs to the passing state; the final one must carry none, or the
    // record would still look as if it were being sent.
    EXPECT_FALSE(done->op());
    ASSERT_TRUE(done->result() && done->result()->isSuccess());
    EXPECT_EQ(dynamic_cast<const NumberResult &>(**done->result()->value()).value(), 42);
    EXPECT_TRUE(done->resultReceivedAt());
    EXPECT_TRUE(errors.posted.empty());
    EXPECT_EQ(logEntriesWith("submitted CommandRecordFormState(value: make it so)").size(), 1u);
    for (const std::string &event : store.events)
        EXPECT_EQ(event.find("clear"), std::string::npos) << "the send never clears the record";
}

TEST(RecordingSendTest, AFailureIsStoredAsABusinessRuleViolationAndPostedForTheCommandsKey)
{
    FakeCommandStore store;
    RecordedErrors errors;
    // One failure object is kept here and compared in three places: as the returned error, in the
    // stored state and in the posted entry.
    const meta::FailurePtr refused = serverFailure();
    const RecordCommandPtr command = sendingCommand([refused](FormState, TextCommand) -> QCoro::Task<meta::Result<NumberResult>> {
        co_return meta::Result<NumberResult>(refused);
    });

    const SendResult result = testing_support::runTask(command->sendCommand(form()));

    EXPECT_EQ(store.events, (std::vector<std::string>{"title Test Command", "state NotStashed op submitting",
                                                      "state BusinessRuleViolationOrServerFailure"}));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error(), refused) << "the very failure is returned";
    EXPECT_EQ(store.states.back()->result()->error(), refused);
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].key, form().recordKey());
    EXPECT_EQ(errors.posted[0].failure, refused);
}

// A refused send answers the user's own request: it is posted to be shown whatever its kind,
// and only a cancellation goes the ordinary way, where the notifications keep business rules.
TEST(RecordingSendTest, ARefusedSendIsPostedToBeShownAndACancellationIsNot)
{
    FakeCommandStore store;
    RecordedErrors ordinary;
    std::vector<meta::FailurePtr> shown;
    // The setter hands back the sender it replaces. The new one refers to the local list, so the
    // old one is put back before that list goes away.
    meta::RecordErrorSender previous = meta::setAlwaysShownRecordErrorSender(
        [&shown](const meta::RecordKey &, const meta::FailurePtr &failure) { shown.push_back(failure); });
    const meta::FailurePtr refused = serverFailure();
    const meta::FailurePtr cancelled = std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "cancelled");
    // The two failures go through the same send and both come back to the caller as failures; they
    // differ in where they are posted. The refusal ends in `shown`, the cancellation in
    // `ordinary`, one entry in each.
    for (const meta::FailurePtr &failure : {refused, cancelled}) {
        const RecordCommandPtr command =
            sendingCommand([failure](FormState, TextCommand) -> QCoro::Task<meta::Result<NumberResult>> {
                co_return meta::Result<NumberResult>(failure);
            });
        EXPECT_TRUE(testing_support::runTask(command->sendCommand(form())).isFailure());
    }
    meta::setAlwaysShownRecordErrorSender(std::move(previous));

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], refused);
    ASSERT_EQ(ordinary.posted.size(), 1u);
    EXPECT_EQ(ordinary.posted[0].failure, cancelled);
}

TEST(RecordingSendTest, AThrowingSendIsPostedReturnedAndLeavesNoSubmittingRecord)
{
    FakeCommandStore store;
    RecordedErrors errors;
    meta::ConsoleCapture console;
    // The co_return is never reached, but it makes the lambda a coroutine: the exception then
    // comes out of the awaited task and not out of the call that creates it.
    const RecordCommandPtr command = sendingCommand([](FormState, TextCommand) -> QCoro::Task<meta::Result<NumberResult>> {
        throw std::runtime_error("the call broke");
        co_return meta::Result<NumberResult>::empty();
    });

    const SendResult result = testing_support::runTask(command->sendCommand(form()));

    // The exception does not leave the send. It comes back as a failure whose message is the
    // exception's text, and the same text goes to the console, followed by the record key on a
    // line of its own.
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(*result.error()->message(), "the call broke");
    EXPECT_TRUE(console.contains("Error is : the call broke\n " + form().recordKey().toString()));
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].key, form().recordKey());
    // The record is not left locked as submitting.
    EXPECT_EQ(store.events.back(), "state BusinessRuleViolationOrServerFailure");
}

TEST(RecordingSendTest, DefaultsSendAtOnceAndStoreASuccessWithoutValue)
{
    FakeCommandStore store;
    RecordedErrors errors;
    // The spec is used unchanged and started through run() without context or controller, so the
    // default prepare step has to reach the send by itself.
    const RecordCommandPtr command = commands::makeRecordCommand(testSpec());

    testing_support::runTask(command->run(nullptr, assetCaller(), nullptr));

    EXPECT_EQ(store.events, (std::vector<std::string>{"title Test Command", "state NotStashed op submitting",
                                                      "state CacheUnmodifiedForLater"}));
    const auto &result = store.states.back()->result();
    ASSERT_TRUE(result && result->isSuccess());
    // An absent value and a present but null pointer both count as no value; the outer test comes
    // first so that an empty optional is not dereferenced.
    EXPECT_TRUE(!result->value() || !*result->value()) << "a success without a value";
    EXPECT_TRUE(errors.posted.empty());
}

TEST(RecordingSendTest, ACommandSentOfflineStaysAWorkingCopyForTheSync)
{
    FakeCommandStore store;
    RecordedErrors errors;
    // Offline, a command keeps itself for later and answers a success.
    const api::SessionDependencies online = api::SessionDependencies::current();
    // A copy with one function replaced: the rest of the session stays as it was, and the saved
    // original goes back at the end.
    api::SessionDependencies offline = online;
    offline.offlineModeActive = [] { return true; };
    api::SessionDependencies::install(offline);
    const RecordCommandPtr command = sendingCommand([](FormState, TextCommand) -> QCoro::Task<meta::Result<NumberResult>> {
        co_return meta::Result<NumberResult>::empty();
    });
    // The outcome is a success without a value, which online is stored as CacheUnmodifiedForLater,
    // as the test above shows. Offline the same kind of answer must stay marked as modified, or
    // there would be nothing left to sync.
    testing_support::runTask(command->sendCommand(form()));
    EXPECT_EQ(store.events.back(), "state SavedModifiedForLater");

    // A send that could not reach the server waits for the network.
    const RecordCommandPtr unreachable = sendingCommand([](FormState, TextCommand) -> QCoro::Task<meta::Result<NumberResult>> {
        co_return meta::Result<NumberResult>(std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "no network"));
    });
    // While offline, a cancelled send is stored as pending and not as a business rule violation,
    // so the state depends on the kind of failure and not just on there being one.
    testing_support::runTask(unreachable->sendCommand(form()));
    EXPECT_EQ(store.events.back(), "state PendingNetworkConnectivity");
    api::SessionDependencies::install(online);
}

// A command the user taps that cannot start, refused by its own checks or by having nothing to
// run, says so whatever kind of failure that is.
TEST(RecordingSendTest, ACommandThatCannotStartIsPostedToBeShown)
{
    FakeCommandStore store;
    RecordedErrors ordinary;
    std::vector<std::pair<meta::RecordKey, std::string>> shown;
    meta::RecordErrorSender previous = meta::setAlwaysShownRecordErrorSender(
        [&shown](const meta::RecordKey &key, const meta::FailurePtr &failure) {
            // A failure's message may be absent; an empty text then stands in the list, and the
            // comparison below would show it.
            shown.emplace_back(key, failure->message().value_or(""));
        });
    TestSpec spec = testSpec();
    // The first way of not starting: the command exists, but its own availability test says no.
    spec.commandAvailable = [](const record::CallerParameters &) { return false; };
    const RecordCommandPtr refused = commands::makeRecordCommand(std::move(spec));
    testing_support::runTask(refused->run(nullptr, assetCaller(), nullptr));
    // The second way: the entry has an id and an object type but no view to run. Its message names
    // the id, test_command, where the refusal above names the caption.
    const record::RecordCommandEntry withoutView{.id = "test_command", .objectTypes = {miravolt_api::ObjectType_Asset}};
    testing_support::runTask(record::runCommand(withoutView, nullptr, assetCaller(), nullptr));
    // Put back before the assertions, because a failing ASSERT leaves the function at once and
    // would skip it.
    meta::setAlwaysShownRecordErrorSender(std::move(previous));

    ASSERT_EQ(shown.size(), 2u);
    // The key is the caller's and not a command key as after a failed send, since no command
    // record was written that could carry the failure.
    EXPECT_EQ(shown[0].first, assetCallerKey());
    EXPECT_EQ(shown[0].second, "Test Command is not available");
    EXPECT_EQ(shown[1].first, assetCallerKey());
    EXPECT_EQ(shown[1].second, "The command test_command cannot be run");
    EXPECT_TRUE(ordinary.posted.empty());
    EXPECT_TRUE(store.events.empty()) << "nothing is recorded";
}

} // namespace record_command_send_test
