/*
 * Follows progress items from a ProgressTrackerController to a ProgressTrackerModel, which keeps
 * the latest item for each key and derives counts, flags and a status text from them. The
 * controller delivers items on a later turn of the event loop, so the tests process pending events
 * between publishing and checking. Whether the API host is connected is a setting shared by the
 * process; it changes the text for a failure and is swapped through a scoped object.
 */
#include "meta/runtime/progress_tracker_model.h"

#include "meta/log/console.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using meta::ProgressStatus;
using meta::ProgressTrackerController;
using meta::ProgressTrackerItem;
using meta::ProgressTrackerModel;

// Installs a host test for the lifetime of the object.
class ScopedHostConnected {
public:
    // The setter returns the test it replaces. Keeping it here lets the destructor restore it even
    // when an assertion leaves the test early.
    explicit ScopedHostConnected(bool connected)
        : m_previous(meta::setApiHostConnectedTest([connected] { return connected; }))
    {
    }
    ~ScopedHostConnected() { meta::setApiHostConnectedTest(std::move(m_previous)); }

private:
    meta::ApiHostConnectedTest m_previous;
};

// One table row. The items are published in the order listed, so a later item with the same key
// replaces the earlier one.
struct ModelCase {
    const char *name;
    std::vector<ProgressTrackerItem> items;
    bool hostConnected;
    bool completed;
    bool showsStrip; // modal and not loading
    std::string status;
};

void PrintTo(const ModelCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProgressTrackerModelCases : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ProgressTrackerModelCases, DerivesItsCountsAndStatusFromTheLatestItemOfEachKey)
{
    const ModelCase &c = GetParam();
    // Must live until status() has been called, because the connection is asked about at that
    // moment and not when the item arrives.
    ScopedHostConnected host(c.hostConnected);
    ProgressTrackerController controller;
    // The model subscribes before anything is published, so it hears each item of the row.
    ProgressTrackerModel model(controller);
    for (const ProgressTrackerItem &item : c.items)
        controller.add(item);
    testing_support::processPendingEvents();
    EXPECT_EQ(model.completed(), c.completed);
    // One modal item is enough for the whole model to be modal, but the strip stays hidden while
    // something is loading.
    EXPECT_EQ(model.modal() && !model.loading(), c.showsStrip);
    EXPECT_EQ(model.status(), c.status);
}

// With one unfinished key the status is its message or else the key, without counts: "Sending ..."
// or "Record ...". With two keys, one of them done, it becomes "1/2 Processing, please wait...". A
// failure replaces the counts, and its text depends on the connection. A failed key counts as
// completed, and so does an empty tracker with "0/0...". In failedThenSuccess the second item
// replaces the first, so the failure is forgotten and the total stays 1.
INSTANTIATE_TEST_SUITE_P(
    Items, ProgressTrackerModelCases,
    ::testing::Values(
        ModelCase{"none", {}, true, true, false, "0/0..."},
        ModelCase{"oneLoadingModal", {{"Record", ProgressStatus::loading, std::nullopt, true}}, true, false, false,
                  "Record ..."},
        ModelCase{"successModalAndRefreshing",
                  {{"Record", ProgressStatus::success, std::nullopt, true},
                   {"submit", ProgressStatus::refreshing, "Processing, please wait", false}},
                  true, false, true, "1/2 Processing, please wait..."},
        ModelCase{"oneKeyWithMessage", {{"submit", ProgressStatus::refreshing, "Sending", true}}, true, false, true,
                  "Sending ..."},
        ModelCase{"failedWhileConnected",
                  {{"Record", ProgressStatus::failed, std::nullopt, false},
                   {"Prepare", ProgressStatus::success, std::nullopt, true}},
                  true, true, true, "Something went wrong."},
        ModelCase{"failedWhileOffline",
                  {{"Record", ProgressStatus::failed, std::nullopt, false},
                   {"Prepare", ProgressStatus::success, std::nullopt, true}},
                  false, true, true, "offline"},
        ModelCase{"failedThenSuccess",
                  {{"Record", ProgressStatus::failed, std::nullopt, true},
                   {"Record", ProgressStatus::success, std::nullopt, true}},
                  true, true, true, "1/1..."},
        ModelCase{"allDoneModal",
                  {{"Record", ProgressStatus::success, std::nullopt, true},
                   {"Prepare", ProgressStatus::success, std::nullopt, false}},
                  true, true, true, "2/2..."},
        ModelCase{"onlyRefreshingWithoutModal", {{"fetching", ProgressStatus::refreshing, std::nullopt, false}}, true,
                  false, false, "fetching ..."}),
    [](const ::testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.name); });

TEST(ProgressTrackerModelTest, AFailureIsAmbiguousOnlyWhileTheApiHostCountsAsConnected)
{
    ProgressTrackerController controller;
    ProgressTrackerModel model(controller);
    // Published only once. Both answers below come from this same item, which shows that the
    // connection is checked at each call.
    controller.setStatus("Record", ProgressStatus::failed);
    testing_support::processPendingEvents();
    {
        // The inner block ends this guard before the next one is made, so the two settings do not
        // overlap.
        ScopedHostConnected host(true);
        EXPECT_TRUE(model.failureIsAmbiguous());
    }
    ScopedHostConnected host(false);
    EXPECT_FALSE(model.failureIsAmbiguous());
    // Only the ambiguity depends on the host; the failure itself stays.
    EXPECT_TRUE(model.failed());
}

TEST(ProgressTrackerControllerTest, SetResultIsModalExactlyWithoutAResult)
{
    ProgressTrackerController controller;
    ProgressTrackerModel model(controller);
    // Sends one combination of flags through the controller and reads back the item. It uses the
    // same key each time, which is why the total is still 1 at the end.
    const auto check = [&](bool hasResult, bool failure, bool loading, ProgressStatus status) {
        controller.setResult("Record", hasResult, failure, loading);
        testing_support::processPendingEvents();
        const ProgressTrackerItem *item = model.item("Record");
        // ASSERT leaves only this lambda, which works because it returns nothing; the calls after
        // it still run.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->status, status) << hasResult << failure << loading;
        EXPECT_EQ(item->modal, !hasResult);
        EXPECT_FALSE(item->message);
    };
    // Loading without a result is loading, but with one it is refreshing. A call that is neither
    // loading nor failed is a success even without a result, and that item stays modal.
    check(false, false, true, ProgressStatus::loading);
    check(true, false, true, ProgressStatus::refreshing);
    check(false, false, false, ProgressStatus::success);
    check(true, true, false, ProgressStatus::failed);
    check(true, false, false, ProgressStatus::success);
    EXPECT_EQ(model.total(), 1);
}

TEST(ProgressTrackerControllerTest, ItemsArriveAfterTheTurnInOrderAndNothingAfterDispose)
{
    ProgressTrackerController controller;
    std::vector<std::string> seen;
    controller.listen(&controller, [&](const ProgressTrackerItem &item) {
        seen.push_back(item.key + " " + meta::progressStatusText(item.status));
    });
    // wrapSync runs the function at once and passes its answer through, publishing one status
    // before and one after. The listener has heard nothing even while the function runs, since
    // delivery waits for the event loop.
    const int answer = controller.wrapSync([&] {
        EXPECT_TRUE(seen.empty());
        return 7;
    });
    EXPECT_EQ(answer, 7);
    // Both are published before anyone hears of either.
    EXPECT_TRUE(seen.empty());
    testing_support::processPendingEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"filtering ProgressStatus.refreshing", "filtering ProgressStatus.success"}));

    // After dispose both setters are ignored without an error, so the count of items heard stays
    // at 2.
    controller.dispose();
    controller.setStatus("late", ProgressStatus::success);
    controller.setResult("late", false, false, false);
    testing_support::processPendingEvents();
    EXPECT_EQ(seen.size(), 2u);
}

QCoro::Task<int> answerWith(int value)
{
    co_return value;
}

QCoro::Task<int> failWith(const char *text)
{
    throw std::runtime_error(text);
    // Never reached, but needed: co_return makes this function a coroutine, so the exception is
    // stored in the task instead of leaving the call itself.
    co_return 0;
}

TEST(ProgressTrackerControllerTest, WrapPublishesFetchingViewAndLetsAFailureThroughWithTheEarlierStatusKept)
{
    ProgressTrackerController controller;
    ProgressTrackerModel model(controller);
    EXPECT_EQ(testing_support::runTask(controller.wrap(answerWith(3), false)), 3);
    testing_support::processPendingEvents();
    EXPECT_EQ(model.item("fetching view")->status, ProgressStatus::success);

    // The exception comes out of wrap unchanged. It skips the closing status, so the success of
    // the first call is replaced by refreshing and nothing follows it.
    EXPECT_THROW(testing_support::runTask(controller.wrap(failWith("lost"), true)), std::runtime_error);
    testing_support::processPendingEvents();
    // The refresh was told; its end never was.
    EXPECT_EQ(model.item("fetching view")->status, ProgressStatus::refreshing);
}

TEST(ProgressTrackerModelTest, ASecondDisposeAndALateRemoveListenerOnlyWarn)
{
    ProgressTrackerController controller;
    ProgressTrackerModel model(controller);
    int heard = 0;
    const int listener = model.addListener([&] { ++heard; });
    controller.setStatus("Record", ProgressStatus::success);
    testing_support::processPendingEvents();
    EXPECT_EQ(heard, 1);

    // Capturing starts before the first dispose to show that this one prints nothing.
    meta::ConsoleCapture console;
    model.dispose();
    EXPECT_EQ(console.text(), "");
    // From here on the model is already disposed, so this call and the removal of the listener
    // print a warning and do nothing else.
    model.dispose();
    model.removeListener(listener);
    EXPECT_TRUE(console.contains("WARNING: calling ProgressTrackerModel.dispose on disposed ProgressTrackerModel"));
    EXPECT_TRUE(
        console.contains("WARNING: calling ProgressTrackerModel.removeListener on disposed ProgressTrackerModel"));

    // The ended subscription hears nothing more.
    controller.setStatus("Prepare", ProgressStatus::success);
    testing_support::processPendingEvents();
    EXPECT_EQ(heard, 1);
    // The model can still be read after dispose, but it keeps its last state: the new key
    // "Prepare" is not counted.
    EXPECT_EQ(model.total(), 1);
}

} // namespace
