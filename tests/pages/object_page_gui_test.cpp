// The object page with a scripted controller: leaving a changed record (each answer, the save
// that fails or succeeds, offline and disposed), its lifecycle, its tabs and side panel, and
// the link views.
#include "pages/object_links.h"
#include "pages/deferred_tab_page.h"
#include "pages/object_page.h"
#include "pages/object_titles.h"
#include "form/record_form.h"
#include "form/record_scaffold.h"
#include "shell/models/page_navigation_controller.h"

#include "lists/multiple_selection_controller.h"
#include "meta/keys/deep_link.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/records/change.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "meta/runtime/store.h"
#include "meta/values/string_value.h"
#include "record/controller_seams.h"
#include "record/current_object.h"
#include "record/object_state.h"
#include "store/record_store.h"
#include "widgets/appbars/view_scaffold.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "support/fake_clock.h"
#include "support/fake_form_controller.h"
#include "support/fake_preference_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"

#include "../record/record_builders.h"
#include "scripted_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using pages::LeaveAnswer;
using pages_testing::ScriptedController;
using testing_support::processPendingEvents;
using testing_support::runTask;

// The record store actions dispatched while it lives, as "set <status> <changes>", "unload"
// and "clear".
class StoreActions : public meta::StoreBase {
public:
    // The handlers capture this object, so it has to stay where it is for as long as it is
    // subscribed.
    StoreActions()
    {
        // One entry carries both the status and the number of changes. Stashing a record with one
        // edit gives "set StashItemStatus.SavedModifiedForLater changes=1", while discarding the
        // same edit gives changes=0.
        on(store::setRecordState, [this](const meta::RecordStatePtr &state) {
            calls.push_back("set " + meta::stashItemStatusText(state->status()) + " changes=" +
                            std::to_string(state->objectRecord().changes().size()));
            stored = state;
        });
        on(store::unloadRecordState, [this](const meta::RecordKey &) { calls.push_back("unload"); });
        on(store::clearRecordState, [this](const meta::RecordKey &) { calls.push_back("clear"); });
    }
    // In order of dispatch, which lets a test check that a state is set before it is unloaded.
    std::vector<std::string> calls;
    meta::RecordStatePtr stored;
};

// Makes the state a page opens with. Passing nullopt as the id gives a key without one, which the
// page treats as a new object. With `changed` set, the record carries exactly one change, to its
// name.
meta::RecordStatePtr stateOf(ObjectType type, bool changed, std::optional<int> id = 3)
{
    const ObjectKey key = id ? meta::objectKeyFor(type, {.id = *id}) : meta::objectKeyFor(type);
    meta::Record record = record_testing::loadedRecord(key, {{"Name", record_testing::text("Pump")}});
    if (changed) {
        meta::ChangeMap changes;
        changes.set("Name", meta::makeUpdate(record_testing::text("Changed")));
        // updated() returns the changed record, so its result has to be assigned back.
        record = record.updated(changes);
    }
    return std::make_shared<record::ObjectRecordState>(meta::RecordStateFields{.i = 2}, record);
}

// Opens pages whose outside effects are replaced by counters and scripted answers. A test sets the
// fields first, calls open(), then closeTab(), and reads what was recorded.
class ObjectPageTest : public testing::Test {
protected:
    // `scoped` is initialised before most of the fields that dependencies() refers to. This works
    // because the lambdas merely capture `this` and read the fields when they are called;
    // dependencies() itself must not read them.
    ObjectPageTest() : scoped(dependencies()) {}

    pages::ObjectPageDependencies dependencies()
    {
        pages::ObjectPageDependencies d;
        // The page owns the controller it gets here. The test keeps a plain pointer to it, which
        // is valid only while that page lives.
        d.makeController = [this](record::UiContext *context, const meta::RecordKey &, pages::InitialSourceLoader,
                                  std::function<void()>) {
            uiContext = context;
            auto made = std::make_unique<ScriptedController>(initial);
            controller = made.get();
            return made;
        };
        // Answers at once with whatever the test has set. An empty answer means the question was
        // dismissed without choosing a button.
        d.ask = [this](QWidget *, const pages::LeaveQuestion &question) -> QCoro::Task<std::optional<LeaveAnswer>> {
            questions.push_back(question.message);
            co_return answer;
        };
        d.submit = [this](QWidget *, pages::PageRecordController &, std::optional<bool>) -> QCoro::Task<pages::SaveOutcome> {
            ++submits;
            // The completion is copied before waiting. The copy shares its outcome with the field,
            // so completing `saveDone` resumes this save, and the test can then put a fresh one in
            // the field for the next.
            const meta::Completion<pages::SaveOutcome> done = saveDone;
            co_return co_await done;
        };
        // Read at each call, so a test can go offline after other pages have been opened.
        d.offline = [this] { return offline; };
        d.offlineLeave = [this](QWidget *, pages::PageRecordController &) -> QCoro::Task<void> {
            ++offlineLeaves;
            co_return;
        };
        // Closing is merely counted and the page stays alive, which lets one test send several
        // close requests to the same page.
        d.closePage = [this](QWidget *) { ++closes; };
        // Hands out a copy of the current list. Changing the field has no effect on an open page
        // until it next assembles its tabs.
        d.builderTabs = [this](pages::PageRecordController &) { return builderTabs; };
        return d;
    }

    // Creates a page of the given state and returns it without an owner: the caller wraps it in a
    // unique_ptr or hands it to something that deletes it. The key in the arguments is replaced by
    // the state's own, so callers may pass an empty one.
    pages::ObjectPage *open(meta::RecordStatePtr state, pages::ObjectPageArguments arguments = {meta::RecordKey(meta::RecordType::Object, ObjectKey())})
    {
        // Must be set before the page is constructed, since makeController reads it.
        initial = state;
        arguments.recordKey = state->recordKey();
        page = new pages::ObjectPage(std::move(arguments));
        page->resize(900, 600);
        return page;
    }

    // Flips the close request and lets the leave procedure run.
    void closeTab()
    {
        // The page reacts to the value changing and not to what it is, so the flag is flipped.
        // Setting it to true twice would ask just once.
        page->tabCloseRequest().set(!page->tabCloseRequest().value());
        processPendingEvents();
    }

    testing_support::TempAppData appData;
    pages::ScopedObjectPageDependencies scoped;
    StoreActions actions;
    meta::RecordStatePtr initial;
    // Points to the controller of the page opened last and dangles once that page is gone.
    ScriptedController *controller = nullptr;
    std::optional<LeaveAnswer> answer;
    std::vector<std::string> questions;
    meta::Completion<pages::SaveOutcome> saveDone;
    std::vector<pages::BuiltTab> builderTabs;
    bool offline = false;
    int submits = 0;
    int offlineLeaves = 0;
    int closes = 0;
    record::UiContext *uiContext = nullptr;
    // The page opened last. Opening a second page moves this and the helper closeTab() over to it.
    pages::ObjectPage *page = nullptr;
};

TEST_F(ObjectPageTest, EachAnswerStoresWhatItSays)
{
    struct Row {
        const char *what;
        ObjectType type;
        bool changed;
        std::optional<LeaveAnswer> answer;
        std::vector<std::string> calls;
        int closes;
    };
    // An empty call list with 0 closes is a page that stays open untouched. Where a state is both
    // set and unloaded, the set comes first, since the unload takes it out of memory.
    const std::vector<Row> rows{
        {"settings: cancel", ObjectType_Settings, true, LeaveAnswer::Cancel, {}, 0},
        {"settings: OK leaves the state", ObjectType_Settings, true, LeaveAnswer::Ok, {}, 1},
        {"asset: discard", ObjectType_Asset, true, LeaveAnswer::Discard,
         {"set StashItemStatus.CacheUnmodifiedForLater changes=0", "unload"}, 1},
        {"asset: stash", ObjectType_Asset, true, LeaveAnswer::Stash,
         {"set StashItemStatus.SavedModifiedForLater changes=1", "unload"}, 1},
        {"asset: a tap outside", ObjectType_Asset, true, std::nullopt, {}, 0},
        {"configuration: discard clears", ObjectType_ExtensionConfiguration, true, LeaveAnswer::Discard, {"unload", "clear"}, 1},
        {"configuration: stash", ObjectType_ExtensionConfiguration, true, LeaveAnswer::Stash,
         {"set StashItemStatus.SavedModifiedForLater changes=1", "unload"}, 1},
        {"unchanged asset: quiet", ObjectType_Asset, false, std::nullopt,
         {"set StashItemStatus.CacheUnmodifiedForLater changes=0", "unload"}, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // All rows share one fixture, so the recorders are emptied before each.
        actions.calls.clear();
        questions.clear();
        closes = 0;
        answer = row.answer;
        // The page is destroyed at the end of each row, so the next row starts with a new page and
        // controller.
        std::unique_ptr<pages::ObjectPage> owned(open(stateOf(row.type, row.changed)));
        closeTab();
        EXPECT_EQ(actions.calls, row.calls);
        EXPECT_EQ(closes, row.closes);
        // The number of questions follows from the changes alone here, because all the rows use an
        // existing id and are online.
        EXPECT_EQ(questions.size(), row.changed ? 1u : 0u);
    }
    // None of the rows answers Save, so no save may have been started.
    EXPECT_EQ(submits, 0);
}

TEST_F(ObjectPageTest, SaveKeepsThePageOpenUntilItSucceeds)
{
    answer = LeaveAnswer::Save;
    int submitted = 0;
    pages::ObjectPageArguments arguments{meta::RecordKey(meta::RecordType::Object, ObjectKey())};
    // Counts the calls to the opener's callback, which is expected after a save that succeeds and
    // not after one that fails.
    arguments.onSubmit = [&](pages::PageRecordController &) { ++submitted; };
    std::unique_ptr<pages::ObjectPage> owned(open(stateOf(ObjectType_Asset, true), arguments));
    closeTab();
    EXPECT_EQ(submits, 1);
    // The save is suspended on `saveDone`, which nobody has completed yet, so the page stays in
    // its saving state.
    EXPECT_TRUE(page->saving());
    // A further close request while the save runs does nothing.
    closeTab();
    EXPECT_EQ(submits, 1);
    // The second request is dropped before the question, not just before the save.
    EXPECT_EQ(questions.size(), 1u);

    // A failed save leaves the page open with its edits.
    saveDone.complete(pages::SaveOutcome{false, false});
    // The outcome has two flags: whether the save succeeded, and whether it reopened the page
    // under a new key. The suspended save takes up the outcome while events are processed.
    processPendingEvents();
    EXPECT_FALSE(page->saving());
    EXPECT_EQ(closes, 0);
    // Nothing may be stored or unloaded after a failure, or the user's edits would be lost while
    // the page is still showing them.
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_EQ(submitted, 0);

    // Asked again, a save that succeeds unloads and closes.
    saveDone = meta::Completion<pages::SaveOutcome>();
    // The fresh completion has to be in place by now, because submit copies it as it starts. With
    // the old one still there the save would finish at once as failed.
    closeTab();
    saveDone.complete(pages::SaveOutcome{true, false});
    processPendingEvents();
    // There is an unload with no "set" before it: after a successful save the page has no state of
    // its own to store.
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"unload"}));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(submitted, 1);

    // A save that reopened the page under its new key leaves the closing to it.
    actions.calls.clear();
    saveDone = meta::Completion<pages::SaveOutcome>();
    // The page can be asked a third time because the recorder for closing doesn't destroy it.
    closeTab();
    saveDone.complete(pages::SaveOutcome{true, true});
    processPendingEvents();
    EXPECT_TRUE(actions.calls.empty());
    // The count stays at the 1 of the round before. Closing here as well would close a tab that
    // now belongs to the saved object.
    EXPECT_EQ(closes, 1);
}

TEST_F(ObjectPageTest, NewKeysOfflineAndDisposedControllers)
{
    // A new asset asks even without changes; a new batch valuation is stored quietly.
    std::unique_ptr<pages::ObjectPage> fresh(open(stateOf(ObjectType_Asset, false, std::nullopt)));
    // No answer is set, so the question is dismissed and the page stays open. That is why `closes`
    // is still 0 before the batch valuation.
    closeTab();
    EXPECT_EQ(questions.size(), 1u);
    fresh.reset();
    std::unique_ptr<pages::ObjectPage> batch(open(stateOf(ObjectType_BatchValuation, false, std::nullopt)));
    closeTab();
    // Still the one question of the new asset: a new key alone doesn't make a batch valuation ask.
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(closes, 1);
    batch.reset();

    // Offline the offline handler takes over, for a listed type too.
    offline = true;
    std::unique_ptr<pages::ObjectPage> resource(open(stateOf(ObjectType_Resource, true)));
    closeTab();
    // The offline handler replaces both the question and the store actions, so the number of
    // questions stays where it was.
    EXPECT_EQ(offlineLeaves, 1);
    EXPECT_EQ(questions.size(), 1u);

    // A disposed controller answers true and does nothing.
    actions.calls.clear();
    controller->dispose();
    // The record still has changes and `offline` is still true, so without the disposed check
    // coming first this would call the offline handler again.
    EXPECT_TRUE(runTask(resource->onWillPop()));
    processPendingEvents();
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_EQ(offlineLeaves, 1);
}

TEST_F(ObjectPageTest, DisposalReleasesTheControllerOnce)
{
    std::unique_ptr<pages::ObjectPage> owned(open(stateOf(ObjectType_Asset, false)));
    pages_testing::ScriptedController::Ending ending;
    // The controller reports its end into this struct, since it can't be inspected once the page
    // has deleted it.
    controller->ending = &ending;
    // Makes sure there were listeners to begin with, or finding none left would prove nothing.
    EXPECT_FALSE(controller->listeners.empty());
    // The page is destroyed by hand while `ending` still exists. Left to the end of the scope it
    // would outlive `ending`, which is declared after it.
    owned.reset();
    EXPECT_EQ(ending.disposals, 1);
    EXPECT_EQ(ending.listenersLeft, 0u) << "the page and its views stopped listening";
}

TEST_F(ObjectPageTest, EmailOffersRunOnceAfterTheFirstFrameAndTheContextClosesThroughThePage)
{
    std::vector<std::string> offers;
    // Starts from the fixture's own recorders and adds the two offers, so the page opened below
    // still uses the scripted controller.
    pages::ObjectPageDependencies d = dependencies();
    d.offerEmailForNewAction = [&offers](QWidget *, pages::PageRecordController &, bool isNew) -> QCoro::Task<void> {
        offers.push_back(std::string("new action ") + (isNew ? "yes" : "no"));
        co_return;
    };
    d.offerEmailForActionFromNewDefect = [&offers](QWidget *, pages::PageRecordController &,
                                                   bool fromDefect) -> QCoro::Task<void> {
        offers.push_back(std::string("from new defect ") + (fromDefect ? "yes" : "no"));
        co_return;
    };
    // Installed over the fixture's set until the test ends. It is declared before the page, so the
    // page is gone before the earlier set returns.
    pages::ScopedObjectPageDependencies withOffers(std::move(d));
    pages::ObjectPageArguments arguments{meta::RecordKey(meta::RecordType::Object, ObjectKey())};
    // One flag is set and the other left alone, which shows that each offer receives its own.
    arguments.isNewAction = true;
    std::unique_ptr<pages::ObjectPage> owned(open(stateOf(ObjectType_Action, false), std::move(arguments)));
    // Constructing the page must not offer anything yet.
    EXPECT_TRUE(offers.empty());
    processPendingEvents();
    // A second round of events gives an offer that repeats itself the chance to show up as an
    // extra entry.
    processPendingEvents();
    EXPECT_EQ(offers, (std::vector<std::string>{"new action yes", "from new defect no"}));

    // The controller works in the page's context: its close is the page's.
    ASSERT_NE(uiContext, nullptr);
    // As a child of the page the context can't outlive it, and a controller that closes "the
    // current tab" through it reaches this page.
    EXPECT_EQ(uiContext->parent(), page);
    uiContext->closeCurrentTab();
    EXPECT_EQ(closes, 1);
}

TEST_F(ObjectPageTest, TabsFollowTheRecordAndKeepTheirPages)
{
    // Each entry gives an id, a title and a function that builds the tab's page under the parent
    // it is given.
    builderTabs = {{"Documents", "Documents", [](QWidget *parent) { return new QLabel("documents", parent); }},
                   {"Actions", "Actions", [](QWidget *parent) { return new QLabel("actions", parent); }}};
    pages::ObjectPageArguments arguments{meta::RecordKey(meta::RecordType::Object, ObjectKey())};
    arguments.view = "Actions";
    std::unique_ptr<pages::ObjectPage> owned(open(stateOf(ObjectType_Asset, false), arguments));
    ASSERT_TRUE(page->tabController());
    ASSERT_TRUE(page->scaffold()->tabBar()) << "the record frame's tab view";
    // The two builder tabs come after the record's own, which takes index 0. So "Documents" is at
    // 1 and "Actions" at 2.
    ASSERT_EQ(page->tabController()->length(), 3);
    EXPECT_EQ(page->tabs()[1].id, "Documents");
    EXPECT_EQ(page->tabController()->index(), 2) << "the view names the first tab";
    QWidget *documents = page->tabContent(1);
    ASSERT_TRUE(documents);
    // A guarded pointer, so that if the tab view were deleted and replaced the comparisons below
    // would see null and not a stale address.
    const QPointer<QWidget> stack = documents->parentWidget();
    // A tab the user picks passes the type it lists on to the page's selection.
    page->scaffold()->onTabChanged(QStringLiteral("Actions"));
    // The type is looked up by tab: "Actions" lists actions, while "Documents" gives
    // ObjectType_None and so clears the type set before.
    EXPECT_EQ(page->selection().currentPageObjectType(), ObjectType_Action);
    page->scaffold()->onTabChanged(QStringLiteral("Documents"));
    EXPECT_EQ(page->selection().currentPageObjectType(), ObjectType_None);
    // The tab the user is on stays current across assemblies.
    page->tabController()->setIndex(1);

    // A notification while an operation runs or with dirty changes assembles nothing.
    builderTabs.pop_back();
    // The builder's list is already one shorter, so a length that stays at 3 shows that the
    // running operation held the assembly back.
    controller->setState(controller->state->setActiveOpState(meta::OpState{meta::StashItemOperationStatus::Submitting, "save"}));
    EXPECT_EQ(page->tabController()->length(), 3);
    // The end of the operation is itself a notification, and the shorter list is taken up at once:
    // 3 tabs become 2.
    controller->setState(controller->state->setActiveOpState(std::nullopt));
    ASSERT_TRUE(page->tabController());
    EXPECT_EQ(page->tabController()->length(), 2);
    // The same widget and not an equal one. Whatever the user had typed or scrolled to in a kept
    // tab would be lost if it were built again.
    EXPECT_EQ(page->tabContent(1), documents) << "a tab that stays keeps its page";
    EXPECT_EQ(documents->parentWidget(), stack.data()) << "and its place: the tab view takes the new set in place";
    EXPECT_EQ(page->tabController()->index(), 1);
    // A tab that comes back is made anew beside the kept one, and the bar lists it.
    builderTabs.push_back({"Actions", "Actions", [](QWidget *parent) { return new QLabel("actions again", parent); }});
    // Changing the builder's list notifies nobody, so the page is told to assemble its tabs.
    page->rebuild();
    ASSERT_EQ(page->tabController()->length(), 3);
    EXPECT_EQ(page->tabContent(1), documents);
    EXPECT_EQ(documents->parentWidget(), stack.data());
    // This local hides the fixture's recorder of the same name for the rest of the test. The new
    // text below tells the rebuilt page from the one removed earlier.
    auto *actions = qobject_cast<QLabel *>(page->tabContent(2));
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->text(), "actions again");
    EXPECT_EQ(actions->parentWidget(), stack.data());
    EXPECT_EQ(page->tabController()->index(), 1) << "the tab the user is on stays current";
    EXPECT_TRUE(page->scaffold()->tabBar());
    builderTabs.pop_back();
    page->rebuild();
    ASSERT_EQ(page->tabController()->length(), 2);

    // Down to one tab: the plain scaffold without a tab bar.
    builderTabs.clear();
    page->rebuild();
    // The tab controller goes away with the second-last tab. Code that holds on to it across a
    // rebuild would be left with a dangling pointer.
    EXPECT_FALSE(page->tabController());
    ASSERT_TRUE(page->scaffold());
    EXPECT_FALSE(page->scaffold()->tabBar());
    EXPECT_EQ(page->tabs().size(), 1u);
    // Lets anything the last rebuild has queued run while the page still exists.
    processPendingEvents();
}

TEST_F(ObjectPageTest, AClosedPageGoesItsTabPagesDrawerAndFrameFirstEachAloneThenItsRecord)
{
    builderTabs = {{"Documents", "Documents", [](QWidget *parent) { return new QLabel("documents", parent); }},
                   {"Actions", "Actions", [](QWidget *parent) { return new QLabel("actions", parent); }}};
    pages::ObjectPageArguments arguments{meta::RecordKey(meta::RecordType::Object, ObjectKey())};
    arguments.view = "Actions";
    // There is no unique_ptr here: the page is handed to the navigation controller below, and
    // closing its tab deletes it.
    open(stateOf(ObjectType_Asset, false), arguments);
    pages_testing::ScriptedController::Ending ending;
    controller->ending = &ending;
    const QPointer<pages::ObjectPage> closed(page);
    // Listed in the order in which they are expected to go: the two builder tabs, the side panel,
    // then the frame. The names below follow the same order.
    const std::vector<QPointer<QWidget>> parts{page->tabContent(1), page->tabContent(2), page->sidePanel(), page->scaffold()};
    for (const QPointer<QWidget> &part : parts)
        ASSERT_TRUE(part);
    shell::PageNavigationController tabs(nullptr, [](QString title, ObjectKey) -> QCoro::Task<shell::TitleIconData> {
        co_return shell::TitleIconData{title, std::nullopt};
    });
    // The page has to be under the controller before its tab can be removed, so the task is run to
    // its end.
    runTask(tabs.addTab(page, QStringLiteral("Pump")));
    // As each part goes: the parts that went before it, and whether the page and its record were
    // still there.
    std::vector<std::string> ends;
    const std::vector<std::string> names{"tab", "tab", "drawer", "frame"};
    // The handlers refer to locals of this test, so the test waits for the page to be gone before
    // it returns. The index is captured by value, as the loop variable changes.
    for (std::size_t i = 0; i < parts.size(); ++i)
        QObject::connect(parts[i], &QObject::destroyed, [&, i] {
            // A widget emits destroyed before its own guarded pointers are cleared, so the part
            // that is going doesn't count itself. The first tab therefore reports 0 and the frame
            // 3.
            std::size_t gone = 0;
            for (const QPointer<QWidget> &part : parts)
                gone += part ? 0 : 1;
            // `closed` is tested before the controller is touched, because the controller is
            // deleted with the page.
            ends.push_back(names[i] + " after " + std::to_string(gone) + (closed ? " in the page" : " without it") +
                           (closed && !controller->disposed() ? ", record open" : ", record gone"));
        });
    // Nor does its frame build itself again for a change that would, as the first part goes (the
    // record unloaded, as a deleted object's is: the frame of no record).
    std::optional<bool> frameBuiltAgain;
    QObject::connect(parts[0], &QObject::destroyed, [&] {
        // Runs in a later turn, after the first part has finished being destroyed, so that the
        // change arrives between two steps of the teardown.
        QTimer::singleShot(0, [&] {
            // If the page or its frame has gone by then, the result stays empty and the check at
            // the end fails instead of passing by accident.
            form::RecordScaffold *frame = closed ? closed->scaffold() : nullptr;
            if (!frame)
                return;
            const widgets::ViewScaffold *before = frame->scaffold();
            // A state with a new key and no changes would normally make the frame build a new
            // scaffold inside itself. Comparing the pointer before and after shows whether it did.
            controller->setState(stateOf(ObjectType_Asset, false, std::nullopt));
            frameBuiltAgain = frame->scaffold() != before;
        });
    });
    tabs.removeByObjectKey(QStringLiteral("Pump"));
    // A change of the record while the page goes draws nothing again.
    builderTabs.pop_back();
    // Waits until the teardown has begun. The builder's list is one shorter by now, so the
    // notification sent next would normally make the page assemble its tabs again.
    testing_support::waitFor([&] { return !parts[0] || !closed; });
    if (closed)
        controller->setState(controller->state->setActiveOpState(std::nullopt));
    // The rest goes over further turns of the event loop, so the end has to be waited for.
    testing_support::waitFor([&] { return !closed; });
    // The counts 0, 1, 2, 3 show that no two parts went together, and "record open" that the
    // controller was still usable for views cleaning up after themselves.
    EXPECT_EQ(ends, (std::vector<std::string>{"tab after 0 in the page, record open", "tab after 1 in the page, record open",
                                              "drawer after 2 in the page, record open", "frame after 3 in the page, record open"}));
    // Compared with a filled optional, so this also fails if the check never ran.
    EXPECT_EQ(frameBuiltAgain, std::optional<bool>(false)) << "the frame follows the record no more";
    EXPECT_EQ(ending.disposals, 1) << "the record goes with the page";
    EXPECT_EQ(ending.listenersLeft, 0u) << "the page and its views stopped listening";
}

TEST_F(ObjectPageTest, AClosedPagesFormGoesASliceOfRowsATurnBeforeItsTab)
{
    // Loaded once per process and used for the form's layout alone. It isn't installed for the
    // whole application, unlike in the fixture server tests.
    static const std::shared_ptr<const meta::MetadataRegistry> registry = runTask(meta::MetadataRegistry::load());
    const meta::MiravoltFormMeta *assetForm = registry->forms().find("asset_view");
    ASSERT_TRUE(assetForm);
    auto asset = std::make_shared<AssetEntity>();
    asset->set_assetid(3);
    const auto formController =
        testing_support::FakeFormController::forObject(meta::objectKeyFor(ObjectType_Asset, {.id = 3}), asset, *assetForm);
    // The form is cut off from the session and the network: it is told that any API version is
    // reached, and its request for an asset header is answered with nothing.
    form::RecordFormState::Services services;
    services.sessionFacts = [] { return form::FormSessionFacts{.atLeast = [](std::string_view) { return true; }}; };
    services.fetchAssetHeader = [](std::int32_t) -> QCoro::Task<std::optional<ObjectHeader>> { co_return std::nullopt; };
    // A guarded pointer, filled when the page builds the tab and empty again once the form has
    // been destroyed.
    QPointer<form::RecordForm> shownForm;
    // The form is the tab's page itself, so the page's teardown has to deal with a large form and
    // not with a plain label.
    builderTabs = {{"Documents", "Documents", [&](QWidget *parent) {
                        shownForm = new form::RecordForm(formController, {}, {}, services, parent);
                        return shownForm.data();
                    }}};
    // Again without an owner, since closing the tab deletes the page.
    open(stateOf(ObjectType_Asset, false));
    pages_testing::ScriptedController::Ending ending;
    controller->ending = &ending;
    ASSERT_TRUE(shownForm);
    // The form isn't complete as soon as it is constructed. Collecting the rows before this point
    // would miss some of them.
    testing_support::waitFor([&] { return shownForm->complete(); });
    std::vector<QPointer<form::RecordField>> rows;
    for (form::RecordField *row : shownForm->findChildren<form::RecordField *>())
        rows.emplace_back(row);
    // More than 100 rows are needed for the slicing to show: at 40 a turn, even 101 rows take
    // three turns.
    ASSERT_GT(rows.size(), 100u);

    // Each part, and each row, as it goes: the turn of the event loop it went in.
    int turn = 0;
    QTimer turns;
    // A timer with interval 0 fires once each time the event loop comes round, which makes `turn`
    // a count of its turns.
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&turn] { ++turn; });
    turns.start();
    std::map<int, std::size_t> rowsGone;
    // Rows destroyed in the same turn add to the same entry, so the map ends up with one slice
    // size for each turn.
    for (const QPointer<form::RecordField> &row : rows)
        QObject::connect(row, &QObject::destroyed, [&] { ++rowsGone[turn]; });
    // -1 means not gone yet. Left at -1, it would fail the comparisons below.
    int formGone = -1;
    int pageGone = -1;
    QObject::connect(shownForm, &QObject::destroyed, [&] { formGone = turn; });
    QObject::connect(page, &QObject::destroyed, [&] { pageGone = turn; });
    const QPointer<pages::ObjectPage> closed(page);
    shell::PageNavigationController tabs(nullptr, [](QString title, ObjectKey) -> QCoro::Task<shell::TitleIconData> {
        co_return shell::TitleIconData{title, std::nullopt};
    });
    runTask(tabs.addTab(page, QStringLiteral("Pump")));
    tabs.removeByObjectKey(QStringLiteral("Pump"));
    // The page goes last, so once it is gone the rows and the form have been recorded too.
    testing_support::waitFor([&] { return !closed; });

    std::size_t gone = 0;
    for (const auto &[when, count] : rowsGone) {
        // The limit for one turn. It keeps closing a large form from holding up the rest of the
        // window.
        EXPECT_LE(count, 40u) << "in turn " << when;
        // Strictly earlier: if the form were deleted with rows still in it, those would go in the
        // form's own turn and fail here.
        EXPECT_LT(when, formGone);
        gone += count;
    }
    EXPECT_EQ(gone, rows.size());
    // The number of slices, rounded up: for 101 rows, (101 + 39) / 40 = 3.
    EXPECT_GE(rowsGone.size(), (rows.size() + 39) / 40);
    EXPECT_LT(formGone, pageGone);
    // The test shares ownership of the form's controller, so its subscribers can still be looked
    // at after the form has gone.
    EXPECT_TRUE(formController->records->subscribers.empty()) << "nothing of the form listens any more";
    EXPECT_EQ(ending.disposals, 1) << "the record goes with the page";
    EXPECT_EQ(ending.listenersLeft, 0u);
}

// The next widget after `from` in its window's Tab order.
QWidget *nextTabStop(QWidget *from)
{
    // The focus chain is a ring, so the loop ends at `from` itself when no other widget takes Tab.
    // Focus policies are sets of bits, and the mask also accepts a widget that takes both Tab and
    // clicks, such as a line edit.
    QWidget *next = from->nextInFocusChain();
    while (next != from && (next->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
        next = next->nextInFocusChain();
    return next;
}

TEST(DeferredTabPageTest, ItsPageIsBuiltOnceWhenFirstShownAndTakesItsPlaceInTheTabOrder)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *above = new QLineEdit(&window);
    column->addWidget(above);
    int builds = 0;
    // The builder isn't run here. It is kept until the page is first shown, and the counter tells
    // how often it ran.
    auto *place = new pages::DeferredTabPage(
        [&builds](QWidget *parent) {
            ++builds;
            return new QLineEdit(QStringLiteral("built"), parent);
        },
        &window);
    // Hidden explicitly before the window is shown. Otherwise showing the window would show this
    // child as well and build its content at once.
    place->hide();
    column->addWidget(place);
    auto *below = new QLineEdit(&window);
    column->addWidget(below);
    window.show();
    EXPECT_EQ(builds, 0) << "nothing is built while the tab is not shown";
    EXPECT_FALSE(place->content());

    // The content is there as soon as show() returns, with no events processed in between.
    place->show();
    auto *built = qobject_cast<QLineEdit *>(place->content());
    ASSERT_TRUE(built);
    EXPECT_TRUE(built->isVisible());
    EXPECT_EQ(built->text(), "built");
    // Qt puts a new widget at the end of the focus chain, which here would be after `below`. The
    // page has to move its content up to its own place.
    EXPECT_EQ(nextTabStop(above), built) << "built last, it still stands where its tab does";
    EXPECT_EQ(nextTabStop(built), below);
    place->hide();
    place->show();
    // Neither showing it again nor asking for the build directly makes a second widget; build()
    // returns the one that exists.
    EXPECT_EQ(place->build(), built);
    EXPECT_EQ(builds, 1);
}

TEST_F(ObjectPageTest, FollowsTheCurrentObjectAndTakesTheOpenersTabs)
{
    builderTabs = {{"Documents", "Documents", [](QWidget *parent) { return new QLabel("documents", parent); }},
                   {"Actions", "Actions", [](QWidget *parent) { return new QLabel("actions", parent); }}};
    std::unique_ptr<pages::ObjectPage> owned(open(stateOf(ObjectType_Asset, false)));
    // The same controller is used for all the steps on this page, since following the current
    // object changes the index and not the set of tabs.
    widgets::TabController *tabs = page->tabController();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->index(), 0) << "no view: the first tab";

    // The asset made current through a document opens the documents tab.
    record::CurrentObject &tracker = record::currentObjectPage();
    // The second key says which object the asset was reached through. Document 9 stands for the
    // "Documents" tab, which is at index 1.
    const meta::RecordKey throughDocument(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 3}),
                                          meta::objectKeyFor(ObjectType_Document, {.id = 9}));
    tracker.setCurrent(throughDocument);
    EXPECT_EQ(tabs->index(), 1);
    // A change that names no tab moves nothing.
    tabs->setIndex(2);
    tracker.setCurrent(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 3})));
    EXPECT_EQ(tabs->index(), 2);
    // The tracker is shared by the whole application, so it is reset before the next page opens.
    tracker.blur();

    // The opener's tabs replace every other tab, builder's included.
    pages::ObjectPageArguments arguments{meta::RecordKey(meta::RecordType::Object, ObjectKey())};
    // The id is captured by value as a pointer to a string literal, so it stays valid however late
    // the tab is built.
    for (const char *id : {"Labour", "Equipment", "Materials", "Contractor"})
        arguments.objectTabBuilderData.push_back({id, id, nullptr, [id](QWidget *parent) { return new QLabel(id, parent); }});
    arguments.isVerticalTab = true;
    std::unique_ptr<pages::ObjectPage> resource(open(stateOf(ObjectType_Resource, false), arguments));
    ASSERT_TRUE(resource->tabController());
    // Four and not seven: the record's own tab and the two tabs still in `builderTabs` are all
    // left out.
    ASSERT_EQ(resource->tabController()->length(), 4);
    EXPECT_EQ(resource->tabs()[3].id, "Contractor");
    ASSERT_TRUE(resource->scaffold()->tabBar());
    EXPECT_TRUE(resource->scaffold()->tabBar()->bar()->vertical());
    EXPECT_EQ(static_cast<QLabel *>(resource->tabContent(2))->text(), "Materials");
}

TEST_F(ObjectPageTest, SidePanelAndBarMargin)
{
    // The four pages of this test are alive together, so each is used through its own pointer and
    // not through the fixture's `page`.
    std::unique_ptr<pages::ObjectPage> asset(open(stateOf(ObjectType_Asset, false)));
    EXPECT_TRUE(asset->sidePanel());
    // A widget inside the page finds the page's own selection by looking upwards, which is how the
    // title and the lists come to share one selection.
    EXPECT_EQ(meta::find<lists::MultipleSelectionController>(asset->titleWidget()), &asset->selection());
    pages::ObjectPageArguments preview{meta::RecordKey(meta::RecordType::Object, ObjectKey())};
    preview.isPreviewDialog = true;
    std::unique_ptr<pages::ObjectPage> previewed(open(stateOf(ObjectType_Asset, false), preview));
    // The side panel is missing in a preview, in a dialog, and for a resource even on an ordinary
    // page.
    EXPECT_FALSE(previewed->sidePanel());
    pages::ObjectPageArguments dialog{meta::RecordKey(meta::RecordType::Object, ObjectKey())};
    dialog.showInDialog = true;
    std::unique_ptr<pages::ObjectPage> inDialog(open(stateOf(ObjectType_Asset, false), dialog));
    EXPECT_FALSE(inDialog->sidePanel());
    std::unique_ptr<pages::ObjectPage> resource(open(stateOf(ObjectType_Resource, false)));
    EXPECT_FALSE(resource->sidePanel());
    // A resource page lets its content reach the bar, while an asset page keeps some space.
    EXPECT_EQ(resource->appBarMargin(), 0);
    EXPECT_GT(asset->appBarMargin(), 0);
}

TEST(ObjectLinksTest, CopiesTheLinkWithAConfirmationForOneSecond)
{
    // Set up before the link is copied, so the time the confirmation stays is measured by this
    // clock and no real second has to pass.
    testing_support::FakeClock clock;
    QWidget window;
    window.resize(400, 300);
    const ObjectKey asset = meta::objectKeyFor(ObjectType_Asset, {.id = 123});
    EXPECT_EQ(pages::objectLinkText(asset), "miravolt://" + pages::deepLinkHost() + "/?objectType=Asset&objectId=123");
    // A document is keyed by a string. The link has no place for it and carries objectId=0.
    EXPECT_EQ(pages::objectLinkText(meta::objectKeyFor(ObjectType_Document, {.stringValue = "/Docs/a"})),
              "miravolt://" + pages::deepLinkHost() + "/?objectType=Document&objectId=0");

    pages::copyObjectLink(&window, asset);
    // What is copied is exactly the text that objectLinkText gives, so the two can't drift apart.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), pages::objectLinkText(asset));
    ASSERT_TRUE(pages::visibleConfirmation(&window));
    EXPECT_EQ(pages::visibleConfirmation(&window)->text(), "Copied Link!");
    // One millisecond short of the second the message is still there. The next step brings the
    // total to 1000 and it goes.
    clock.advance(std::chrono::milliseconds(999));
    processPendingEvents();
    EXPECT_TRUE(pages::visibleConfirmation(&window));
    clock.advance(std::chrono::milliseconds(1));
    processPendingEvents();
    EXPECT_FALSE(pages::visibleConfirmation(&window));
}

TEST(ObjectLinksTest, LinkButtonAndFormTitle)
{
    testing_support::FakeClock clock;
    testing_support::FakePreferenceStore preferences;
    // The setting is changed in a store of this test's own, so other tests don't see it.
    meta::ScopedSettingsStore settings(preferences);
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showObjectIdsInLists()->update(false)));
    // The dispatched setting has to be applied before the first button is made, because it decides
    // which of the two forms that button takes.
    processPendingEvents();
    // The controller outlives the title that listens to it.
    ScriptedController controller(stateOf(ObjectType_Action, false));
    QWidget window;
    window.resize(500, 200);
    auto *menuForm = new pages::ObjectLinkActionBarButton(meta::objectKeyFor(ObjectType_Asset, {.id = 3}), &window);
    ASSERT_TRUE(menuForm->menu());
    QStringList entries;
    for (QAction *action : menuForm->menu()->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{"ID 3", "Object Link"}));
    // The entry reads "ID 3", but what is copied is the bare number, ready to paste into a search
    // box.
    menuForm->menu()->actions().first()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "3");
    EXPECT_EQ(pages::visibleConfirmation(&window)->text(), "Copied ID!");

    // A new object has no id: the inline form with an empty id text.
    auto *inlineForm = new pages::ObjectLinkActionBarButton(meta::objectKeyFor(ObjectType_Asset), &window);
    // There is no id to copy or link to, so no menu is offered even though the setting is still
    // off.
    EXPECT_FALSE(inlineForm->menu());
    ASSERT_TRUE(inlineForm->idLabel());
    EXPECT_EQ(inlineForm->idLabel()->text(), "");
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showObjectIdsInLists()->update(true)));
    processPendingEvents();
    // The same object as the first button, but made with the setting on: the id is now shown in
    // place instead of in a menu.
    auto *shownIds = new pages::ObjectLinkActionBarButton(meta::objectKeyFor(ObjectType_Asset, {.id = 3}), &window);
    ASSERT_TRUE(shownIds->idLabel());
    EXPECT_EQ(shownIds->idLabel()->text(), "3");
    shownIds->move(200, 60);

    auto *title = new pages::FormTitle("Action", controller, &window);
    // The starting point without a lock, so the marks below come from the states set later.
    EXPECT_EQ(title->mark(), pages::LockMark::None);
    auto lock = std::make_shared<Lock>();
    lock->add_status("Completed");
    record::ObjectRecordState::ObjectFields fields;
    fields.recordLock = lock;
    // The record is taken over unchanged and just the lock is added, so the new mark can't come
    // from different data.
    const auto completed = std::make_shared<record::ObjectRecordState>(
        meta::RecordStateFields{.i = 3}, controller.state->objectRecord(), fields);
    controller.setState(completed);
    EXPECT_EQ(title->mark(), pages::LockMark::CompletedCheck);
    // The size follows the setting for text on the sub tabs. The check mark is 1.3 times the lock
    // size, cut to whole pixels: 14 gives 18.2 and so 18, and 18 gives 23.4 and so 23.
    const int lockSize = meta::getSetting(meta::changeSubTabWithText).value_or(false) ? 18 : 14;
    EXPECT_EQ(title->markSize(), static_cast<int>(lockSize * 1.3));
    // The long-press text comes from the lock's status, so the user can read why the record is
    // locked.
    EXPECT_EQ(title->longPressText(), QString("Completed"));
    controller.runningJob = true;
    // Setting `runningJob` tells nobody, so a state is set afterwards to make the title look
    // again. The lock is still in that state, which is why the mark shows both.
    controller.setState(completed->setActiveOpState(std::nullopt));
    EXPECT_EQ(title->mark(), pages::LockMark::BusyAndLock);
    // The widgets have no layout, so they are placed by hand to keep them from covering each other
    // in the picture.
    menuForm->move(0, 0);
    inlineForm->move(0, 60);
    title->move(0, 120);
    window.show();
    testing_support::saveScreenshot(&window, QStringLiteral("object_link_views"));
}

} // namespace
