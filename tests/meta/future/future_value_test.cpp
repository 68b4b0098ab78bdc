/*
 * Exercises how a keyed value is loaded, cached, replaced, timed out and cleared, with the test
 * deciding when a load ends. The fixture pairs a scripted loader with a fake clock and a scoped
 * store: a test starts a load, checks the state in between, then answers the load or moves the
 * clock. States live in the store under a string key, so separate handles with one key see the
 * same state. Pending events must be run before checking effects that arrive through the event
 * loop.
 */
#include "meta/future/clear_session_cache.h"
#include "meta/future/future_value.h"

#include "meta/log/console.h"
#include "meta/results/result_hooks.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using meta::Completion;
using meta::FutureValue;
using meta::FutureValueStatus;
using meta::PersistValue;
using meta::Result;
using testing_support::processPendingEvents;
using testing_support::startTask;

namespace {

// Takes the completion by value so the coroutine frame owns its copy. A reference into the
// loader's vector would dangle once a later call made the vector grow. The copy and the vector's
// element share one outcome, which is how answering the element resumes this coroutine.
QCoro::Task<Result<int>> awaitAnswer(Completion<Result<int>> answer)
{
    co_return co_await answer;
}

// A loader whose every call waits for an answer the test gives.
struct ScriptedLoader {
    // Shared, not held directly, because the loader lambda is copied into future values and must
    // record into the same list the test reads.
    std::shared_ptr<std::vector<Completion<Result<int>>>> calls = std::make_shared<std::vector<Completion<Result<int>>>>();
    // The previous value handed to the loader on each call, in call order; nullopt where there was
    // none.
    std::shared_ptr<std::vector<std::optional<int>>> keptValues = std::make_shared<std::vector<std::optional<int>>>();

    meta::FutureValueLoader<int> loader() const
    {
        // Captures the two shared pointers rather than `this`, so a loader keeps working whatever
        // happens to the struct it came from.
        return [calls = calls, kept = keptValues](std::optional<int> previous) {
            kept->push_back(previous);
            calls->emplace_back();
            return awaitAnswer(calls->back());
        };
    }
    std::size_t count() const { return calls->size(); }
    // Completes the newest call only, so at least one call must have been made, and with several
    // loads open the one to be answered has to be started last. Events are run afterwards so the
    // effects of the answer are in place when the test goes on.
    void answer(Result<int> result) const
    {
        calls->back().complete(std::move(result));
        processPendingEvents();
    }
};

// Members are built in declaration order and destroyed in reverse: the fake clock exists before
// the store and outlives it.
class FutureValueTest : public ::testing::Test {
protected:
    testing_support::FakeClock clock;
    meta::ScopedFutureValueStore scope;
    meta::ConsoleCapture console;
    ScriptedLoader script;

    meta::FutureValueStore &store() { return scope.store(); }

    FutureValue<int> value(meta::Duration maxAge = 600s, PersistValue persist = PersistValue::No)
    {
        // The key is fixed, so repeated calls give handles to the same stored state, even with a
        // different maximum age or persistence.
        return FutureValue<int>("Numbers", script.loader(), maxAge, persist);
    }

    // Loads `v` and completes the load with `result`.
    void loadWith(const FutureValue<int> &v, Result<int> result)
    {
        std::size_t before = script.count();
        v.load();
        // Fails if `v` is still fresh or already loading, since load() then doesn't call the
        // loader. The assertion leaves only this helper, not the calling test.
        ASSERT_EQ(script.count(), before + 1);
        script.answer(std::move(result));
    }
};

TEST_F(FutureValueTest, ReusesAStateYoungerThanTheMaximumAgeInWholeSeconds)
{
    auto v = value(10s);
    loadWith(v, Result<int>::success(1));
    ASSERT_EQ(v.currentState()->status(), FutureValueStatus::ok);

    // 9.9 s is still below the 10 s maximum, so load() reuses the state. The next 100 ms bring the
    // age to exactly 10 s, which already counts as stale.
    clock.advance(9900ms);
    EXPECT_FALSE(v.stale());
    console.clear();
    v.load();
    EXPECT_EQ(script.count(), 1u);
    EXPECT_TRUE(console.contains("cached value Numbers"));

    clock.advance(100ms);
    EXPECT_TRUE(v.stale());
    v.load();
    EXPECT_EQ(script.count(), 2u);
    EXPECT_EQ(v.currentState()->status(), FutureValueStatus::loading);
}

TEST_F(FutureValueTest, ASubSecondMaximumAgeIsFreshForStaleButLoadsAgain)
{
    auto v = value(500ms);
    loadWith(v, Result<int>::success(1));
    // At 300 ms the age is below the 500 ms maximum, so stale() says no, yet load() calls the
    // loader a second time. The two checks must not be assumed to agree below one second.
    clock.advance(300ms);
    EXPECT_FALSE(v.stale());
    v.load();
    EXPECT_EQ(script.count(), 2u);
}

TEST_F(FutureValueTest, ARunningLoadIsNotStartedTwice)
{
    // The zero maximum age rules out reuse by freshness, so only the running load can keep the
    // second load() from calling the loader.
    auto v = value().withMaxAge();
    v.load();
    v.load();
    EXPECT_EQ(script.count(), 1u);
    EXPECT_TRUE(v.stale()); // a maximum age of zero is always stale
}

TEST_F(FutureValueTest, NextStateDuringALoadAnswersAtOnceUnlessAFreshValueIsWanted)
{
    auto v = value();
    v.load();
    // With the 600 s maximum age the loading state itself is an acceptable answer. With a maximum
    // age of zero the caller waits for the outcome, but joins the running load: the call count
    // stays at 1.
    auto running = startTask(v.nextState());
    auto fresh = startTask(v.withMaxAge().nextState());
    ASSERT_TRUE(running.isDone());
    EXPECT_EQ(running.value()->status(), FutureValueStatus::loading);
    EXPECT_FALSE(fresh.isDone());
    EXPECT_EQ(script.count(), 1u);

    script.answer(Result<int>::success(7));
    ASSERT_TRUE(fresh.isDone());
    EXPECT_EQ(fresh.value()->status(), FutureValueStatus::ok);
    EXPECT_EQ(fresh.value()->value(), 7);
}

TEST_F(FutureValueTest, StateWithValueUsesAFreshOkStateAndLoadsOtherwise)
{
    auto v = value();
    auto first = startTask(v.stateWithValue());
    EXPECT_EQ(script.count(), 1u);
    script.answer(Result<int>::success(3));
    ASSERT_TRUE(first.isDone());
    EXPECT_EQ(first.value()->value(), 3);

    auto second = startTask(v.stateWithValue());
    // Done without any events being run, because the fresh ok state is returned directly.
    ASSERT_TRUE(second.isDone());
    EXPECT_EQ(script.count(), 1u);
    EXPECT_EQ(*second.value(), *first.value());
}

TEST_F(FutureValueTest, OutcomesOfALoad)
{
    struct Case {
        const char *name;
        std::function<Result<int>()> answer; // null: the loader throws
        FutureValueStatus status;
        // Empty means that no failure is expected. An empty success has status error and still
        // carries no failure, so status alone doesn't promise one.
        std::string errorCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"value", [] { return Result<int>::success(5); }, FutureValueStatus::ok, "", ""},
        {"empty success", [] { return Result<int>::empty(); }, FutureValueStatus::error, "", ""},
        {"business failure", [] { return Result<int>(meta::validationFailed("bad")); }, FutureValueStatus::error,
         "ErrStatusCode.invalid_argument", "bad"},
        {"thrown", nullptr, FutureValueStatus::error, "ErrStatusCode.unhandled", "boom"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the key "Outcome", so each needs its own store or it would meet the state
        // of the row before.
        meta::ScopedFutureValueStore fresh;
        meta::FutureValueLoader<int> loader;
        if (c.answer)
            loader = [answer = c.answer](std::optional<int>) -> QCoro::Task<Result<int>> {
                // The outer lambda is an ordinary function that gets the result first; the inner
                // coroutine captures nothing and keeps the result as a parameter in its own frame.
                return [](Result<int> r) -> QCoro::Task<Result<int>> { co_return r; }(answer());
            };
        else
            loader = [](std::optional<int>) -> QCoro::Task<Result<int>> { throw std::runtime_error("boom"); };
        FutureValue<int> v("Outcome", loader);
        v.load();
        processPendingEvents();
        auto state = v.currentState();
        EXPECT_EQ(state->status(), c.status);
        if (c.errorCode.empty()) {
            EXPECT_FALSE(state->failure());
        } else {
            ASSERT_TRUE(state->failure());
            EXPECT_EQ(state->failure()->errorCode(), c.errorCode);
            EXPECT_EQ(state->failure()->message(), c.message);
        }
    }
}

TEST_F(FutureValueTest, WithoutALoaderTheResultIsCancelledNoop)
{
    FutureValue<int> v("Nothing", nullptr);
    v.load();
    processPendingEvents();
    auto state = v.currentState();
    ASSERT_TRUE(state->failure());
    EXPECT_EQ(state->failure()->errorCode(), "ErrStatusCode.cancelled");
    EXPECT_EQ(state->failure()->message(), "noop");
}

TEST_F(FutureValueTest, ALoadWithoutAnswerTimesOutAfterTwentySeconds)
{
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "host connected" : "network off");
        meta::ScopedFutureValueStore fresh;
        // The answer of this hook decides the status after a time-out: error when the host is
        // connected, loadFailed when it isn't. The failure's code and message are the same either
        // way.
        auto previousTest = meta::setHostConnectedTest([connected](const std::string &) { return connected; });
        auto v = value();
        v.load();
        // One millisecond short of the limit the load is still running; the single millisecond
        // added below makes 20000 and ends it.
        clock.advance(19999ms);
        processPendingEvents();
        EXPECT_EQ(v.currentState()->status(), FutureValueStatus::loading);
        console.clear();
        clock.advance(1ms);
        processPendingEvents();
        auto state = v.currentState();
        ASSERT_TRUE(state->failure());
        EXPECT_EQ(state->failure()->errorCode(), "ErrStatusCode.deadline_exceeded");
        EXPECT_EQ(state->failure()->message(), "Request timed out. Please try again.");
        EXPECT_EQ(state->status(), connected ? FutureValueStatus::error : FutureValueStatus::loadFailed);
        EXPECT_TRUE(console.contains("loaded value Numbers, err = Request timed out. Please try again.\n"))
            << console.text();

        // The late answer is dropped with its load.
        script.answer(Result<int>::success(1));
        // An unchanged sequence number shows that no newer state was set, which comparing values
        // alone would not.
        EXPECT_EQ(v.currentState()->sequenceNumber(), state->sequenceNumber());
        EXPECT_FALSE(v.currentState()->hasValue());
        meta::setHostConnectedTest(previousTest);
    }
}

TEST_F(FutureValueTest, ATimeOutRaisedByTheLoaderCountsAsATimeOut)
{
    for (const char *text : {"deadline", "race"}) {
        SCOPED_TRACE(text);
        meta::ScopedFutureValueStore fresh;
        const bool race = std::string(text) == "race";
        FutureValue<int> v("Raised", [race](std::optional<int>) -> QCoro::Task<Result<int>> {
            if (race)
                throw meta::DeadlineExceeded(std::chrono::milliseconds(5)); // its text has no "race"
            throw meta::DeadlineExceeded(std::chrono::milliseconds(1));
        });
        // The clock is never moved in this test, so the time-out code can come only from the
        // loader's exception, not from the 20 s limit.
        v.load();
        processPendingEvents();
        auto state = v.currentState();
        ASSERT_TRUE(state->failure());
        EXPECT_EQ(state->failure()->errorCode(), "ErrStatusCode.deadline_exceeded");
    }
}

TEST_F(FutureValueTest, InMemoryKeepsTheLastValueThroughAFailedReload)
{
    for (PersistValue persist : {PersistValue::InMemory, PersistValue::No}) {
        meta::ScopedFutureValueStore fresh;
        // A maximum age of zero makes the second loadWith() call the loader again instead of
        // reusing the 4.
        auto v = value(0s, persist);
        loadWith(v, Result<int>::success(4));
        loadWith(v, Result<int>(meta::Err(meta::ErrStatusCode::cancelled, "gone")));
        if (persist == PersistValue::InMemory) {
            EXPECT_EQ(v.currentState()->value(), 4);
            EXPECT_EQ(script.keptValues->back(), 4); // the loader is handed the kept value
            EXPECT_FALSE(v.stale() && v.maxAge() != meta::Duration::zero());
        } else {
            EXPECT_FALSE(v.currentState()->value());
            EXPECT_EQ(script.keptValues->back(), std::nullopt);
        }
    }
}

TEST_F(FutureValueTest, AReplacementDuringALoadWinsAndIsNotAnnounced)
{
    auto v = value(0s, PersistValue::InMemory); // the running load's state keeps the old value
    loadWith(v, Result<int>::success(1));
    int announcements = 0;
    QObject::connect(&store(), &meta::StoreBase::changed, [&] { ++announcements; });
    v.load();
    auto waiting = startTask(v.withMaxAge().nextState());

    console.clear();
    // Dereferencing `previous` is sound only because InMemory keeps the 1 during the reload; the
    // replacement is 1 + 10 = 11.
    auto replaced = v.replaceState([](std::optional<int> previous) { return std::optional<int>(*previous + 10); });
    EXPECT_TRUE(console.contains("replace value Numbers: previously '1', replacement '11'")) << console.text();
    EXPECT_EQ(replaced->value(), 11);
    EXPECT_EQ(replaced->status(), FutureValueStatus::ok);
    processPendingEvents();
    // The counter has run since before load(), so the zero covers the start of the load as well as
    // the replacement.
    EXPECT_EQ(announcements, 0);
    ASSERT_TRUE(waiting.isDone());
    EXPECT_EQ(waiting.value()->value(), 11);

    // Ends the load that the replacement overtook; its 2 is dropped and the 11 stays.
    script.answer(Result<int>::success(2));
    EXPECT_EQ(v.currentState()->value(), 11);
    EXPECT_EQ(*v.currentState(), *replaced);
}

TEST_F(FutureValueTest, AReplacementDuringALoadWithoutKeptValueStartsFromNothing)
{
    auto v = value(0s, PersistValue::No);
    loadWith(v, Result<int>::success(1));
    v.load();
    // Starts at 0 rather than nullopt, so the check below also fails if the callback is never run.
    std::optional<int> seen = 0;
    v.replaceState([&](std::optional<int> previous) {
        seen = previous;
        return std::optional<int>(2);
    });
    EXPECT_EQ(seen, std::nullopt);
}

TEST_F(FutureValueTest, ReplacingAnUnknownKeyMakesAStateWithoutLoader)
{
    FutureValue<int> v("Fresh", nullptr);
    console.clear();
    auto replaced = v.replaceState([](std::optional<int>) { return std::optional<int>(9); });
    EXPECT_TRUE(console.contains("replace value Fresh: previously 'null', replacement '9'"));
    EXPECT_EQ(replaced->status(), FutureValueStatus::ok);
    EXPECT_FALSE(replaced->futureValue()->loader());
}

// Clearing removes the state but doesn't cancel the load. With no newer state under the key, the
// late 8 is accepted, unlike an answer that arrives after a replacement.
TEST_F(FutureValueTest, ClearingAKeyDuringItsLoadLetsTheResultIn)
{
    auto v = value();
    v.load();
    meta::clearFutureValue.dispatch(std::string("Numbers"));
    processPendingEvents();
    EXPECT_EQ(store().size(), 0u);
    script.answer(Result<int>::success(8));
    EXPECT_EQ(v.currentState()->value(), 8);
}

// Reading an unknown key yields a placeholder with sequence number 0 and age zero; the store's
// size stays 0, so reads don't add entries.
TEST_F(FutureValueTest, AnUnknownKeyReadsNeverLoadedAndIsNotStored)
{
    auto state = value().currentState();
    EXPECT_EQ(state->status(), FutureValueStatus::neverLoaded);
    EXPECT_EQ(state->sequenceNumber(), 0u);
    EXPECT_EQ(state->age(), meta::Duration::zero());
    EXPECT_EQ(state->toString(), "FutureValueState(Numbers,0,isActive: FutureValueStatus.neverLoaded)");
    EXPECT_EQ(store().size(), 0u);
}

TEST_F(FutureValueTest, ClearSessionCacheEmptiesTheStatesButNotTheWaiters)
{
    FutureValue<int> other("Other", script.loader());
    // Loaded before the other key because answer() reaches only the newest call, which must be
    // that of "Numbers" further down.
    loadWith(other, Result<int>::success(1));
    auto v = value();
    v.load();
    auto waiting = startTask(v.withMaxAge().nextState());
    ASSERT_EQ(store().waiterCount("Numbers"), 1u);

    meta::clearSessionCache.dispatch();
    processPendingEvents();
    EXPECT_EQ(store().size(), 0u);
    EXPECT_EQ(store().waiterCount("Numbers"), 1u);
    EXPECT_EQ(other.currentState()->status(), FutureValueStatus::neverLoaded);

    script.answer(Result<int>::success(5));
    ASSERT_TRUE(waiting.isDone());
    EXPECT_EQ(waiting.value()->value(), 5);
}

TEST_F(FutureValueTest, AWaiterGoesWithTheCoroutineThatHeldIt)
{
    // A waiter dropped before the key's next state (its coroutine destroyed) is forgotten.
    {
        // The waiter is registered for as long as this object lives; leaving the block takes it
        // off the store's list.
        const meta::FutureValueWaiter waiter = store().addWaiter("Numbers");
        ASSERT_EQ(store().waiterCount("Numbers"), 1u);
    }
    EXPECT_EQ(store().waiterCount("Numbers"), 0u);

    // A next state whose load throws (the key holds a value of another type) leaves none.
    FutureValue<std::string> text("Numbers", [](std::optional<std::string>) -> QCoro::Task<Result<std::string>> {
        co_return Result<std::string>::success("x");
    }, 600s, PersistValue::InMemory);
    // Puts an int under the key that `text` reads as a string. The zero maximum age below then
    // forces a load, which throws on the mismatch.
    loadWith(value(), Result<int>::success(1));
    auto failed = startTask(text.withMaxAge().nextState());
    processPendingEvents();
    ASSERT_TRUE(failed.isDone());
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(store().waiterCount("Numbers"), 0u);
}

TEST_F(FutureValueTest, AnAcceptedLoadIsAnnouncedAndAnOverwrittenOneDropped)
{
    auto v = value(0s);
    // Makes sure the listener below is attached to the fixture's store, the one `v` loads into.
    ASSERT_EQ(&meta::futureValueStoreToken.store(), &store());
    QObject screen;
    int announcements = 0;
    meta::futureValueStoreToken.listen(&screen, [&] { ++announcements; });
    loadWith(v, Result<int>::success(1));
    EXPECT_EQ(announcements, 2); // once on setting the state, once after the handler

    // An older load finishing after a newer state is dropped but still announced once.
    auto olderState = v.currentState();
    v.replaceState([](std::optional<int>) { return std::optional<int>(2); });
    announcements = 0;
    // Builds a finished state from the older one, as a late load would. The replacement is newer,
    // so the 99 is dropped and only one announcement follows instead of the two for an accepted
    // load.
    store().complete(meta::FutureValueState<int>::withResult(*olderState, Result<int>::success(99)));
    processPendingEvents();
    EXPECT_EQ(v.currentState()->value(), 2);
    EXPECT_EQ(announcements, 1);
}

} // namespace
