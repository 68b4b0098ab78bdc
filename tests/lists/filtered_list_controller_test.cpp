// The filtered-list controller on the fake clock: the debounced filter text, models, fetches
// (one at a time, one more queued), failures, console lines, progress and the extension of the
// index by appended items.
#include "lists/filtered_list_controller.h"

#include "meta/log/console.h"
#include "meta/runtime/async.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using lists::FilteredListController;
using lists::FilteredListModel;
using lists::TrigramIndex;
using Numbers = std::vector<TrigramIndex::ItemNumber>;

// Keeps the reported steps as plain lines in the order they arrive, so that a test can compare a
// whole sequence at once, including repeated reports.
class RecordingProgress final : public meta::ProgressReporter {
public:
    void setStatus(const std::string &key, meta::ProgressStatus status) override
    {
        lines.push_back(key + " " + meta::progressStatusName(status));
    }
    std::vector<std::string> lines;
};

// A model over `texts` (one text per item); `gate` holds its fetch until completed.
std::shared_ptr<FilteredListModel> modelOf(std::shared_ptr<std::vector<QString>> texts,
                                           std::optional<meta::Completion<>> gate = std::nullopt,
                                           bool fails = false)
{
    auto model = std::make_shared<FilteredListModel>();
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // The function stored in the model therefore has to stay alive while a fetch is suspended at
    // the gate.
    model->fetch = [texts, gate, fails](QString) -> QCoro::Task<Numbers> {
        // The wait comes before the failure and before the texts are counted, so texts appended
        // while the gate is closed are part of the result.
        if (gate)
            co_await *gate;
        if (fails)
            throw std::runtime_error("the rows could not be read");
        // Item numbers are simply positions in `texts`, which is what `keys` relies on to find the
        // text again.
        Numbers numbers;
        for (std::size_t i = 0; i < texts->size(); ++i)
            numbers.push_back(TrigramIndex::ItemNumber(i));
        co_return numbers;
    };
    // Reads the shared vector at the time of the call, so a test can append texts after building
    // the model. The position is not checked: the item must already be in the vector.
    model->keys = [texts](TrigramIndex::ItemNumber item) { return std::vector<QString>{(*texts)[item]}; };
    return model;
}

// Items 0 and 2 contain "pump" in different case and position, item 1 does not. The filter tests
// below expect {0, 2} for that reason.
std::shared_ptr<std::vector<QString>> pumps()
{
    return std::make_shared<std::vector<QString>>(
        std::vector<QString>{QStringLiteral("Inlet Pump 1"), QStringLiteral("Outlet Valve"), QStringLiteral("Pump station")});
}

TEST(FilteredListControllerTest, EditsWithinTheDelayNotifyOnceWithTheLastText)
{
    testing_support::FakeClock clock;
    FilteredListController controller(modelOf(pumps()));
    EXPECT_TRUE(controller.filtered().empty()) << "nothing before the first fetch";
    // Without a fetch there are no items, and the filtered result further down would be empty
    // whatever the text.
    testing_support::runTask(controller.fetch());
    // Created after the fetch, so that the notifications of the fetch itself are not counted.
    QSignalSpy changes(&controller, &FilteredListController::changed);

    // The edits fall at 0, 200 and 400 ms. Nothing is told at 499 ms and one notification comes at
    // 500 ms, so the delay runs from the first edit and later edits do not restart it; they just
    // replace the text.
    controller.setFilterToken(QStringLiteral("p"));
    clock.advance(200ms);
    controller.setFilterToken(QStringLiteral("pu"));
    clock.advance(200ms);
    controller.setFilterToken(QStringLiteral("pump"));
    clock.advance(99ms);
    EXPECT_EQ(changes.count(), 0);
    clock.advance(1ms);
    EXPECT_EQ(changes.count(), 1);
    clock.advance(1000ms);
    EXPECT_EQ(changes.count(), 1);

    // The capture starts right before the result is asked for, because the console line comes from
    // computing the answer and not from the edit.
    meta::ConsoleCapture console;
    EXPECT_EQ(controller.filtered(), (Numbers{0, 2}));
    EXPECT_TRUE(console.contains("2 items for filterToken = pump"));
    controller.setFilterToken(QStringLiteral("pump"));
    // Longer than the 500 ms above, so a notification started by the repeated text would have
    // arrived by now.
    clock.advance(600ms);
    EXPECT_EQ(changes.count(), 1) << "the same text starts nothing";
}

TEST(FilteredListControllerTest, ANewModelAppliesAtOnceTheSameOneChangesNothing)
{
    testing_support::FakeClock clock;
    // Kept in a variable, so that the very same model can be set a second time.
    const auto model = modelOf(pumps());
    FilteredListController controller(model);
    QSignalSpy changes(&controller, &FilteredListController::changed);
    controller.setModel(model);
    EXPECT_EQ(changes.count(), 0);
    // This model has equal texts but is another object. Models are compared by identity, so it
    // counts as new, and the listeners hear of it without the clock moving.
    controller.setModel(modelOf(pumps()));
    EXPECT_EQ(changes.count(), 1);
}

TEST(FilteredListControllerTest, AFetchIndexesReportsAndPrints)
{
    testing_support::FakeClock clock;
    // Declared before the controller, which keeps a pointer to it, so that it is destroyed after
    // the controller.
    RecordingProgress progress;
    FilteredListController controller(modelOf(pumps()));
    controller.setProgressReporter(&progress);
    controller.setFilterToken(QStringLiteral("pump"));
    meta::ConsoleCapture console;
    testing_support::runTask(controller.fetch());

    EXPECT_EQ(controller.items(), (Numbers{0, 1, 2}));
    const std::string &text = console.text();
    const std::size_t indexing = text.find("!!!! INDEXING !!!!");
    const std::size_t done = text.find("!!!! INDEXING DONE !!!!");
    const std::size_t fetched = text.find("FilteredListController fetched refresh 3 items, indexed 3");
    // A line that is not found gives npos, the largest size_t. The order checks below would then
    // pass for a missing last line, so all three positions are asserted first.
    ASSERT_NE(indexing, std::string::npos);
    ASSERT_NE(done, std::string::npos);
    ASSERT_NE(fetched, std::string::npos);
    EXPECT_LT(indexing, done);
    EXPECT_LT(done, fetched);
    EXPECT_EQ(controller.filtered(), (Numbers{0, 2}));
    // The two filtering steps come last because they belong to the call of filtered() just above,
    // not to the fetch.
    EXPECT_EQ(progress.lines, (std::vector<std::string>{"fetching refreshing", "indexing refreshing", "fetching success",
                                                        "fetching success", "indexing success", "filtering refreshing",
                                                        "filtering success"}));
}

TEST(FilteredListControllerTest, AFetchWhileOneRunsRunsOnceMoreAfterIt)
{
    testing_support::FakeClock clock;
    const meta::Completion<> gate;
    auto texts = pumps();
    FilteredListController controller(modelOf(texts, gate));
    int fetches = 0;
    auto model = controller.model();
    // The original function is copied into the counting wrapper. The controller holds the same
    // model through a shared pointer, so replacing its function here also changes what the
    // controller calls.
    auto inner = model->fetch;
    model->fetch = [&fetches, inner](QString text) {
        ++fetches;
        return inner(std::move(text));
    };

    // Runs as far as the closed gate and stays there, which is what keeps the controller fetching
    // during the next two calls.
    auto first = testing_support::startTask(controller.fetch());
    EXPECT_TRUE(controller.isFetching());
    // These two calls return at once without waiting for the rows. Together they leave a single
    // request for one more fetch.
    auto second = testing_support::startTask(controller.fetch());
    auto third = testing_support::startTask(controller.fetch());
    EXPECT_TRUE(second.isDone()) << "ignored while one runs";
    texts->push_back(QStringLiteral("Pump house"));
    // Copies of a completion share one state, so completing this copy releases the fetch that
    // waits on the model's copy. The gate stays open, and the queued fetch passes through it
    // without stopping.
    meta::Completion<> open = gate;
    open.complete();
    testing_support::processPendingEvents();
    // The first task also covers the repeated fetch: it is done after both runs.
    ASSERT_TRUE(first.isDone());
    // Three calls give two runs: the one that was waiting and one for the two calls made
    // meanwhile.
    EXPECT_EQ(fetches, 2) << "one more fetch, however many were asked for";
    EXPECT_EQ(controller.index()->length(), 4u);
    EXPECT_FALSE(controller.isFetching());
}

TEST(FilteredListControllerTest, AFailingFetchPassesItsErrorOnAndStillApplies)
{
    testing_support::FakeClock clock;
    RecordingProgress progress;
    FilteredListController controller(modelOf(pumps(), std::nullopt, true));
    controller.setProgressReporter(&progress);
    QSignalSpy changes(&controller, &FilteredListController::changed);
    EXPECT_THROW(testing_support::runTask(controller.fetch()), std::runtime_error);
    // The flag must be reset on the error path too; if it stayed set, later fetches would be taken
    // as overlapping and ignored.
    EXPECT_FALSE(controller.isFetching());
    EXPECT_EQ(changes.count(), 1);
    // Both steps that began with "refreshing" are closed although the fetch threw, so a progress
    // display does not keep running. Filtering is absent because no result has been asked for yet.
    EXPECT_EQ(progress.lines, (std::vector<std::string>{"fetching refreshing", "indexing refreshing", "fetching success",
                                                        "indexing success"}));
    EXPECT_TRUE(controller.filtered().empty());
}

TEST(FilteredListControllerTest, AnExtendedIndexAnswersAsARebuiltOne)
{
    testing_support::FakeClock clock;
    auto texts = pumps();
    FilteredListController extended(modelOf(texts));
    testing_support::runTask(extended.fetch());
    // The texts are appended before the index is extended, since extending it reads them through
    // the model's `keys`.
    texts->push_back(QStringLiteral("Pump house"));
    texts->push_back(QStringLiteral("North reservoir"));
    // The range is half open: it starts at the first new item, 3, and ends before 5, the new
    // number of items.
    extended.extendIndex(3, 5);

    FilteredListController rebuilt(modelOf(texts));
    testing_support::runTask(rebuilt.fetch());
    EXPECT_EQ(extended.index()->length(), 5u);
    // Covers a match in old and new items, a match in a new item alone, the empty text, and a text
    // of two characters, which is shorter than a trigram and so cannot be looked up as one. Just
    // the agreement of both controllers is checked, not a fixed answer.
    for (const QString &query : {QStringLiteral("pump"), QStringLiteral("north"), QString(), QStringLiteral("ou")}) {
        extended.setFilterToken(query);
        rebuilt.setFilterToken(query);
        EXPECT_EQ(extended.filtered(), rebuilt.filtered()) << query.toStdString();
    }
}

// The texts are read in slices of the event loop's turns after the fetch: a text asked for
// meanwhile is answered as before (nothing after a new fetch), never by half of the texts, and
// the listeners are told once the index is whole; appended items are read the same way.
TEST(FilteredListControllerTest, TextsAreReadInSlicesAndATextAskedMeanwhileIsAnsweredOnceTheIndexIsWhole)
{
    // This test uses no fake clock: the slices run in turns of the real event loop, which waitFor
    // keeps going.
    auto texts = std::make_shared<std::vector<QString>>();
    for (int i = 0; i < 200; ++i)
        texts->push_back((i % 2 ? QStringLiteral("Valve %1") : QStringLiteral("Pump %1")).arg(i));
    // The even numbers from 0 to 198, 100 items in all, matching the alternation of the texts
    // above.
    Numbers pumpsOnly;
    for (TrigramIndex::ItemNumber i = 0; i < 200; i += 2)
        pumpsOnly.push_back(i);
    RecordingProgress progress;
    FilteredListController controller(modelOf(texts));
    controller.setProgressReporter(&progress);
    // Each slice reads a few texts only.
    controller.setIndexSliceBudget(std::chrono::nanoseconds(0));
    controller.setFilterToken(QStringLiteral("pump"));
    QSignalSpy progressed(&controller, &FilteredListController::indexingChanged);
    std::vector<std::size_t> readSeen;
    // The total is checked at each report, so that a listener can compute a percentage from the
    // progress at any moment without seeing a total of another list.
    QObject::connect(&controller, &FilteredListController::indexingChanged, [&] {
        EXPECT_EQ(controller.indexingProgress().total, controller.items().size());
        readSeen.push_back(controller.indexingProgress().read);
    });
    // The task ends when the rows are known, before their texts are read. That is why fetching is
    // over while indexing has just begun with 0 of 200.
    testing_support::runTask(controller.fetch());
    EXPECT_FALSE(controller.isFetching());
    EXPECT_TRUE(controller.isIndexing());
    EXPECT_EQ(controller.indexingProgress().read, 0u);
    EXPECT_EQ(controller.indexingProgress().total, 200u);
    EXPECT_GE(progressed.count(), 1) << "the reading is reported as it begins";
    // Created after the fetch, so the count below covers just what is told from here on.
    QSignalSpy changes(&controller, &FilteredListController::changed);
    EXPECT_TRUE(controller.filtered().empty()) << "no answer of half the texts";
    EXPECT_TRUE(controller.isIndexing());
    EXPECT_EQ(controller.filtered(), Numbers()) << "asked again, still none";
    // The success report must wait for the last slice; reporting it after the fetch would end the
    // progress display too early.
    EXPECT_EQ(std::count(progress.lines.begin(), progress.lines.end(), "indexing success"), 0);
    testing_support::waitFor([&] { return !controller.isIndexing(); });
    testing_support::processPendingEvents();
    EXPECT_EQ(changes.count(), 1) << "told once, when the index is whole";
    EXPECT_EQ(controller.filtered(), pumpsOnly);
    // Each slice is reported, the items read growing to all of them.
    ASSERT_GE(readSeen.size(), 3u);
    // Sorted and not strictly increasing, since two reports may carry the same number.
    EXPECT_TRUE(std::is_sorted(readSeen.begin(), readSeen.end()));
    // At least one report has to lie strictly between 0 and 200. Without it, a reading done in one
    // go would pass the other checks.
    EXPECT_GT(std::count_if(readSeen.begin(), readSeen.end(), [](std::size_t read) { return read > 0 && read < 200; }), 0);
    EXPECT_EQ(readSeen.back(), 200u);
    EXPECT_EQ(std::count(progress.lines.begin(), progress.lines.end(), "indexing success"), 1);

    // Appended items: the answer stays that of the items read until they are read too.
    for (int i = 200; i < 300; ++i)
        texts->push_back(QStringLiteral("Pump %1").arg(i));
    // Appends items 200 to 299, all of them pumps. Unlike after a new fetch, the old answer
    // remains valid for the items already read and is given until the new ones are in.
    controller.extendIndex(200, 300);
    EXPECT_EQ(controller.filtered(), pumpsOnly);
    testing_support::waitFor([&] { return !controller.isIndexing(); });
    testing_support::processPendingEvents();
    EXPECT_EQ(changes.count(), 2);
    // The 100 earlier pumps and the 100 appended ones make 200.
    EXPECT_EQ(controller.filtered().size(), pumpsOnly.size() + 100);
    EXPECT_EQ(std::count(progress.lines.begin(), progress.lines.end(), "indexing success"), 2);
}

} // namespace
