/*
 * Checks what happens when a user leaves a record page with unsaved edits. The first test covers
 * stateForLeaveChoice and sameChanges on their own; the others run handleChanges in a window with
 * a real record store. It compares the controller's state with the stashed one, closes the page at
 * once if the changes match, and otherwise pushes a question. The navigator's route count shows
 * the outcome: 1 when the page has closed, 2 while it is open, 3 with the question on top.
 */
#include "widgets_fixture.h"

#include "record/command_state.h"
#include "record/object_state.h"
#include "record/state_readers.h"
#include "store/record_store.h"
#include "support/fake_clock.h"
#include "support/fake_record_controller.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/dialogs/unsaved_changes.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/theme_installer.h"

#include "meta/keys/object_key.h"
#include "meta/records/change.h"
#include "meta/results/err.h"
#include "meta/values/string_value.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace {

using namespace widgets;
using meta::RecordStatePtr;
using meta::StashItemStatus;
using testing_support::processPendingEvents;

meta::RecordKey unsavedAssetKey(int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
}

// The record starts from the value "Pump". An empty edit leaves it without changes, and any other
// text adds one update on top of that value.
meta::Record assetRecord(const meta::RecordKey &key, const std::string &edit)
{
    meta::Record record(key,
                        std::make_shared<const meta::RecordValue>(
                            meta::RecordFieldMap{{"AssetDescription", std::make_shared<const meta::StringValue>("Pump")}}, ""),
                        meta::Revision());
    if (edit.empty())
        return record;
    return record.updated({{"AssetDescription", meta::makeUpdate(std::make_shared<const meta::StringValue>(edit))}});
}

RecordStatePtr objectState(const meta::RecordKey &key, const std::string &edit, bool withResult = true)
{
    meta::RecordStateFields fields{.i = 2, .status = StashItemStatus::NotStashed};
    // A failed result is attached so the tests can tell whether an answer keeps or drops it.
    if (withResult)
        fields.result = meta::StateResult(meta::Err(meta::ErrStatusCode::unhandled, "last call failed"));
    return std::make_shared<const record::ObjectRecordState>(std::move(fields), assetRecord(key, edit));
}

TEST(UnsavedChangesRules, StateForEachAnswer)
{
    const meta::RecordKey key = unsavedAssetKey(1);
    const RecordStatePtr edited = objectState(key, "New");
    // Discarding removes both the edits and the last result, so neither comes back when the page
    // is opened again.
    const RecordStatePtr discarded = stateForLeaveChoice(edited, LeaveChoice::Discard);
    EXPECT_EQ(discarded->status(), StashItemStatus::CacheUnmodifiedForLater);
    EXPECT_TRUE(discarded->objectRecord().changes().empty());
    EXPECT_FALSE(discarded->result());

    const RecordStatePtr stashed = stateForLeaveChoice(edited, LeaveChoice::Stash);
    EXPECT_EQ(stashed->status(), StashItemStatus::SavedModifiedForLater);
    EXPECT_EQ(stashed->objectRecord().changes().size(), 1u);
    EXPECT_TRUE(stashed->result());
    // Choosing Stash with nothing edited gives the unmodified status, so the status follows the
    // changes and not only the answer.
    EXPECT_EQ(stateForLeaveChoice(objectState(key, ""), LeaveChoice::Stash)->status(),
              StashItemStatus::CacheUnmodifiedForLater);

    // A command form: stashed as modified with its result either way.
    const meta::RecordKey commandKey(meta::RecordType::Command, key.objectKey(), std::nullopt, std::nullopt, "add_defect");
    const RecordStatePtr command = std::make_shared<const record::CommandRecordState>(
        2, commandKey, StashItemStatus::NotStashed, record::CommandRecordFormState::fresh(commandKey));
    // For a command form the choice makes no difference, even when the form is fresh.
    for (LeaveChoice choice : {LeaveChoice::Discard, LeaveChoice::Stash})
        EXPECT_EQ(stateForLeaveChoice(command, choice)->status(), StashItemStatus::SavedModifiedForLater);

    // The two records are built separately, so equality here is by content and not by shared
    // pointers.
    EXPECT_TRUE(sameChanges(assetRecord(key, "A").changes(), assetRecord(key, "A").changes()));
    EXPECT_FALSE(sameChanges(assetRecord(key, "A").changes(), assetRecord(key, "B").changes()));
    EXPECT_FALSE(sameChanges(assetRecord(key, "A").changes(), assetRecord(key, "").changes()));
}

// A page pushed over a list, its record stashed in a real record store.
class UnsavedChangesGuiTest : public widgets_testing::WidgetsTest {
protected:
    UnsavedChangesGuiTest()
    {
        // The readers are global state. Setting empty ones returns those in use, which the
        // destructor puts back so that other tests are not affected.
        previousReaders = store::setStateReaders({});
        record::installRecordStateReaders();
        installTheme(getMiravoltThemData());
        window.resize(640, 480);
        // The window is the parent and deletes the navigator.
        navigator = new Navigator(&window);
        navigator->resize(640, 480);
        navigator->push(new QLabel("List"));
        page = new QLabel("Asset 1");
        navigator->push(page);
        window.show();
        processPendingEvents();
    }
    ~UnsavedChangesGuiTest() override { store::setStateReaders(previousReaders); }

    void stash(const RecordStatePtr &state)
    {
        // Writes straight to the repository and dispatches no action, so preparing a stash leaves
        // nothing in a test's action log.
        testing_support::runTask(scoped.store().repository().checkin(state->stashWorkingCopy()));
    }
    QAbstractButton *button(const QString &caption)
    {
        // Buttons are found by object name, which equals the caption. Hidden ones are passed over,
        // since a closed question may still have its widgets in the tree.
        for (QAbstractButton *b : window.findChildren<QAbstractButton *>(caption))
            if (b->isVisible())
                return b;
        return nullptr;
    }
    // Lets the stash reads of the record store's worker finish.
    void settle(const testing_support::StartedTask<void> &task, int routes)
    {
        // Waits for either outcome: the task ending, or the expected number of routes. A question
        // leaves the task unfinished, so waiting for the task alone would not return.
        testing_support::waitFor([&] { return task.isDone() || navigator->routeCount() == routes; });
        processPendingEvents();
    }

    testing_support::TempAppData appData;
    testing_support::FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)};
    // Members are built in this order and destroyed in reverse, so the store opens after the
    // temporary data folder and the clock exist and goes away before them.
    store::ScopedRecordStore scoped{"records.db"};
    store::StateReaders previousReaders;
    testing_support::FakeRecordController controller;
    QWidget window;
    Navigator *navigator;
    QLabel *page;
};

TEST_F(UnsavedChangesGuiTest, TheSameStashedChangesCloseThePageWithoutAQuestion)
{
    const meta::RecordKey key = unsavedAssetKey(1);
    stash(objectState(key, "New"));
    // A separate state with the same edit as the stashed one, so there is nothing to ask about.
    controller.state = objectState(key, "New");
    auto leaving = testing_support::startTask(handleChanges(page, controller));
    settle(leaving, 1);
    EXPECT_TRUE(leaving.isDone());
    EXPECT_EQ(navigator->routeCount(), 1);
}

TEST_F(UnsavedChangesGuiTest, DiscardAndStashStoreTheStateUnloadAndClose)
{
    const meta::RecordKey key = unsavedAssetKey(1);
    stash(objectState(key, "Stashed"));
    // Differs from the stashed "Stashed", which is what brings up the question.
    controller.state = objectState(key, "Newer");
    std::vector<std::string> dispatched;
    // Records the record store's actions in order (the store itself handles them too).
    class Recorder final : public meta::StoreBase {
    public:
        explicit Recorder(std::vector<std::string> &log)
        {
            on(store::setRecordState, [&log](const RecordStatePtr &state) {
                log.push_back("set " + std::string(meta::stashItemStatusName(state->status())));
            });
            on(store::unloadRecordState, [&log](const meta::RecordKey &) { log.push_back("unload"); });
        }
    } recorder(dispatched);

    auto leaving = testing_support::startTask(handleChanges(page, controller));
    settle(leaving, 3);
    // Stops the test if no question came up, because the clicks below need its buttons.
    ASSERT_EQ(navigator->routeCount(), 3);
    EXPECT_TRUE(button("Discard"));
    testing_support::saveScreenshot(&window, "unsaved_changes_question");
    QTest::mouseClick(button("Stash"), Qt::LeftButton);
    processPendingEvents();
    EXPECT_TRUE(leaving.isDone());
    EXPECT_EQ(navigator->routeCount(), 1);
    // The order matters: the state is set before the record is unloaded, so that the answer is
    // recorded while the record is still held.
    EXPECT_EQ(dispatched, (std::vector<std::string>{"set SavedModifiedForLater", "unload"}));

    // Discard, on a fresh page.
    page = new QLabel("Asset 1 again");
    navigator->push(page);
    // An edit not used before, so it cannot match what the first half left in the stash and the
    // question appears again.
    controller.state = objectState(key, "Newest");
    dispatched.clear();
    auto again = testing_support::startTask(handleChanges(page, controller));
    settle(again, 3);
    ASSERT_TRUE(button("Discard"));
    QTest::mouseClick(button("Discard"), Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(dispatched, (std::vector<std::string>{"set CacheUnmodifiedForLater", "unload"}));
    EXPECT_EQ(navigator->routeCount(), 1);

    // A tap outside only closes the question.
    page = new QLabel("Asset 1 once more");
    navigator->push(page);
    controller.state = objectState(key, "Last");
    dispatched.clear();
    auto dismissed = testing_support::startTask(handleChanges(page, controller));
    settle(dismissed, 3);
    ASSERT_EQ(navigator->routeCount(), 3);
    // Removing the top route stands in for the tap outside. The task then ends without an answer:
    // nothing is dispatched, and the list and the page remain as two routes.
    navigator->pop();
    processPendingEvents();
    EXPECT_TRUE(dismissed.isDone());
    EXPECT_TRUE(dispatched.empty());
    EXPECT_EQ(navigator->routeCount(), 2);
}

} // namespace
