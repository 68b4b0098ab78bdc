// The frame of a record view over a fake controller: the save control's two looks and its
// colours, save-or-tasks and the "Tasks" button, the leave guard and what each answer
// stores, the scaffold's actions, colours, bottom bar, content key and tab changes, and the
// record page of a command form over a real controller.
#include "form/page_selection.h"
#include "form/record_form.h"
#include "form/record_page.h"
#include "form/record_scaffold.h"
#include "form/record_will_pop.h"
#include "form/save_record_button.h"

#include "api/network/network_status.h"
#include "meta/keys/pinned_item.h"
#include "meta/keys/record_key.h"
#include "meta/records/change.h"
#include "meta/records/revision.h"
#include "meta/results/err.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"
#include "record/object_state.h"
#include "store/record_store.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_record_controller.h"
#include "support/fake_record_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/observable_values.h"
#include "widgets/tabs/tab_controller.h"

#include "record_form_fixture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace form;
using form_testing::objectKey;
using testing_support::FakeRecordController;
using testing_support::processPendingEvents;
using Status = meta::StashItemStatus;

// The key of an existing object. The leave tests need it beside newKey(), because the two are
// treated differently when a page without changes closes.
meta::RecordKey keyOf(miravolt_api::ObjectType type, int id)
{
    return meta::RecordKey(meta::RecordType::Object, objectKey(type, id));
}

// A timestamp in place of an id is what makes the object count as never saved. The seconds are a
// constant, so the key is the same in every run.
meta::RecordKey newKey(miravolt_api::ObjectType type)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.mutable_timestampvalue()->set_seconds(1700000000);
    return meta::RecordKey(meta::RecordType::Object, key);
}

// An object state of `key` with `changes` pending changes.
meta::RecordStatePtr objectState(const meta::RecordKey &key, std::size_t changes, meta::RecordStateFields fields = {})
{
    meta::ChangeMap pending;
    // Each change gets a name of its own, since a repeated name would not add to the count. With
    // changes = 2 the map holds Field0 and Field1, and the badge and the stashed state are checked
    // against that 2.
    for (std::size_t i = 0; i < changes; ++i)
        pending.set("Field" + std::to_string(i), meta::makeUpdate(std::make_shared<meta::StringValue>(std::string("x"))));
    meta::Record record(key,
                        std::make_shared<const meta::RecordValue>(
                            meta::RecordFieldMap{{"AssetDescription", std::make_shared<meta::StringValue>(std::string("Pump"))}},
                            key.storageKey()),
                        meta::Revision(), pending);
    if (!fields.i)
        fields.i = 4;
    return std::make_shared<record::ObjectRecordState>(fields, std::move(record));
}

// The state is assigned directly, which is enough before any widget listens. Once a widget has
// been built, a test has to go through setState() so that the widget hears of the change.
std::shared_ptr<FakeRecordController> controllerWith(meta::RecordStatePtr state)
{
    auto controller = std::make_shared<FakeRecordController>();
    controller->state = std::move(state);
    return controller;
}

// The pending events have to run before this returns, because dispatched actions reach their
// handlers on the event loop. A scaffold built straight afterwards would otherwise still see the
// old setting.
void setScaffoldSetting(const meta::SettingPtr<bool> &setting, bool on)
{
    meta::setSetting.dispatch(meta::ISettingPtr(setting->update(on)));
    processPendingEvents();
}

// Records the record store's and the pinned items' actions in order.
class ActionRecorder final : public meta::StoreBase {
public:
    // Each handler adds a short text to one log, so a test can compare the order of different
    // actions with a plain list of strings. For states the log holds only the status name, and the
    // state itself goes to `stored` for closer checks.
    ActionRecorder()
    {
        on(store::setRecordState, [this](const meta::RecordStatePtr &state) {
            log.push_back("set " + std::string(meta::stashItemStatusName(state->status())));
            stored.push_back(state);
        });
        on(store::unloadRecordState, [this](const meta::RecordKey &) { log.push_back("unload"); });
        on(store::clearRecordState, [this](const meta::RecordKey &) { log.push_back("clear"); });
        on(meta::setItemAsActive, [this](const meta::PinnedItemPtr &item) {
            log.push_back("active " + item->view.value_or(QString()).toStdString());
        });
    }
    std::vector<std::string> log;
    std::vector<meta::RecordStatePtr> stored;
};

// Base of the tests below. It replaces the global access to the end drawer with one that the test
// controls, and records the store's actions for as long as the test lives.
class RecordFrameTest : public ::testing::Test {
protected:
    RecordFrameTest()
    {
        // The lambdas read the members when they are called, so a test may change `endDrawer`
        // between two widgets. The access that was installed before is kept so that it can be put
        // back.
        m_previousDrawer = setEndDrawerAccess({.hasEndDrawer = [this](const QWidget *) { return endDrawer; },
                                               .openEndDrawer = [this](QWidget *) { ++drawerOpens; }});
    }
    // Putting the old access back is required, not just tidy: the installed lambdas hold `this`
    // and would point to a destroyed fixture in the next test.
    ~RecordFrameTest() override { setEndDrawerAccess(std::move(m_previousDrawer)); }

    form_testing::ScopedFormPreferences preferences;
    ActionRecorder actions;
    bool endDrawer = false;
    int drawerOpens = 0;

private:
    EndDrawerAccess m_previousDrawer;
};

TEST_F(RecordFrameTest, TheSaveControlIsATickOrUnderTheNewBrandASaveTextButton)
{
    // The two pending changes come back as the badge's number further down.
    auto controller = controllerWith(objectState(keyOf(miravolt_api::ObjectType_Asset, 3), 2));
    int saves = 0;
    const SaveAction save = [&saves](auto) { ++saves; };

    {
        // The block ends this layout before the new-brand one begins, so the two scoped states do
        // not overlap.
        widgets::ScopedLayoutState layout(false, true);
        SaveRecordButton classic(controller, save, false, true);
        ASSERT_TRUE(classic.tick());
        EXPECT_FALSE(classic.textButton());
        // Black in the workstation layout, white in a completion form.
        EXPECT_EQ(classic.colour(), QColor(Qt::black));
        SaveRecordButton completion(controller, save, true, true);
        EXPECT_EQ(completion.colour(), QColor(Qt::white));
    }

    widgets::ScopedLayoutState newBrand(true);
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    // The button is a child of the window, which deletes it. The classic ones above have no parent
    // and live on the stack.
    auto *brand = new SaveRecordButton(controller, save, false, true, &window);
    row->addWidget(brand);
    window.setStyleSheet(QStringLiteral("background: #215389;"));
    window.show();
    processPendingEvents();
    EXPECT_FALSE(brand->tick());
    ASSERT_TRUE(brand->textButton());
    EXPECT_EQ(brand->textButton()->text(), "Save");
    brand->textButton()->click();
    // The count is checked with no event processing in between, so the click has to reach the save
    // action directly.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(brand->badge(), std::optional<std::size_t>(2));
    testing_support::saveScreenshot(&window, QStringLiteral("save_record_button_new_brand"));

    // While an operation runs the text button is disabled.
    controller->setState(objectState(keyOf(miravolt_api::ObjectType_Asset, 3), 2,
                                     {.op = meta::OpState{meta::StashItemOperationStatus::Submitting, "submitting changes"}}));
    ASSERT_TRUE(brand->textButton());
    EXPECT_FALSE(brand->isEnabled());
    EXPECT_EQ(brand->toolTip(), "submitting changes");

    // No save button at all for a financial utility.
    auto financial = controllerWith(objectState(keyOf(miravolt_api::ObjectType_BatchValuation, 1), 0));
    // The new-brand layout is still in force here, so the missing text button comes from the
    // object type. The tick is checked too, because losing the text button must not bring the
    // classic look back.
    SaveRecordButton none(financial, save, false, true);
    EXPECT_FALSE(none.textButton());
    EXPECT_FALSE(none.tick());
}

TEST_F(RecordFrameTest, SaveOrTasksShowsWhatTheChoiceSaysAndTasksOpensTheDrawer)
{
    using Choice = SaveControlRules::Choice;
    const SaveAction save = [](auto) {};
    // The controller is shared by the widgets of this test, and its record keeps zero changes
    // until the last step. Until then the choices differ because of the drawer and the dialog flag
    // alone.
    auto unchanged = controllerWith(objectState(keyOf(miravolt_api::ObjectType_Asset, 3), 0));

    // Outside a dialog an unchanged record has no save control: "Tasks" only with a drawer.
    endDrawer = true;
    // The drawer flag has to be set before this line, since the choice is checked straight after
    // construction.
    SaveOrOpenDrawerButton page(unchanged, {.save = save});
    EXPECT_EQ(page.choice(), Choice::TasksOnly);
    EXPECT_FALSE(page.saveButton());
    ASSERT_TRUE(page.tasksButton());
    auto *tasks = page.tasksButton()->findChild<QAbstractButton *>(QStringLiteral("TasksButton"));
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->toolTip(), "Tasks");
    tasks->click();
    EXPECT_EQ(drawerOpens, 1);

    // Without the drawer the same unchanged record leaves neither button, which is the difference
    // from the first widget.
    endDrawer = false;
    SaveOrOpenDrawerButton bare(unchanged, {.save = save});
    EXPECT_EQ(bare.choice(), Choice::Nothing);
    EXPECT_FALSE(bare.tasksButton());

    // Inside a dialog it is shown, disabled.
    SaveOrOpenDrawerButton dialog(unchanged, {.save = save, .inDialog = true});
    EXPECT_EQ(dialog.choice(), Choice::SaveControl);
    ASSERT_TRUE(dialog.saveButton());
    EXPECT_FALSE(dialog.saveButton()->isEnabled());

    // A first change brings the control in, enabled.
    SaveOrOpenDrawerButton following(unchanged, {.save = save});
    // Checked before the change so that the button found afterwards is known to come from the new
    // state and not from construction.
    EXPECT_FALSE(following.saveButton());
    unchanged->setState(objectState(keyOf(miravolt_api::ObjectType_Asset, 3), 1));
    ASSERT_TRUE(following.saveButton());
    EXPECT_TRUE(following.saveButton()->isEnabled());
}

// The leave guard over a fake controller, with a scripted question and save path.
class LeaveTest : public RecordFrameTest {
protected:
    // Builds a guard whose question, save path, offline handling and close are all scripted by the
    // fixture's members. The facts are copied into the guard's callback and stay fixed for its
    // life, while the members are read anew on each call. Facts that a caller passes replace the
    // default, so `loaded` has to be named again where it matters.
    std::unique_ptr<RecordWillPop> guard(std::shared_ptr<FakeRecordController> controller, LeaveFacts facts = {.loaded = true})
    {
        LeaveServices services;
        services.ask = [this](QWidget *) -> QCoro::Task<std::optional<LeaveDecision::Choice>> {
            ++asked;
            if (askGate) {
                const meta::Completion<> gate = *askGate;
                co_await gate;
            }
            co_return answer;
        };
        services.submit = [this](QWidget *, std::shared_ptr<meta::RecordController>) -> QCoro::Task<bool> {
            log().push_back("submit");
            // The completion is copied into the coroutine before the wait. A test later replaces
            // `saveDone` with a new one, and a coroutine waiting on the member itself would depend
            // on an object changed under it.
            const meta::Completion<bool> done = saveDone;
            co_return co_await done;
        };
        services.offline = [this] { return offline; };
        services.handleOffline = [this](QWidget *context, const meta::RecordController &) -> QCoro::Task<void> {
            log().push_back("offline handling");
            // The shared handling ends by closing the page, which asks the guard again.
            if (offlineCloses) {
                // The handler is given the guard as its context and asks it again while the first
                // request is still under way. That inner request has to return true, logged as
                // "let go"; if it were taken for a second request, the page could never close from
                // here.
                auto *pop = qobject_cast<RecordWillPop *>(context);
                log().push_back(pop && testing_support::runTask(pop->requestClose()) ? "let go" : "kept");
            }
            co_return;
        };
        // The close is recorded and nothing is destroyed, so a test can go on to ask the same
        // guard again.
        services.close = [this](QWidget *) { log().push_back("close"); };
        return std::make_unique<RecordWillPop>(controller, [facts] { return facts; }, new QLabel("form"), services);
    }
    std::vector<std::string> &log() { return actions.log; }
    // A close is logged at once but the store's actions arrive on the event loop, so their order
    // in the log says nothing. The tests compare the rest in order and count the closes apart. The
    // argument is a copy, so the real log is not changed.
    static std::vector<std::string> withoutClose(std::vector<std::string> log)
    {
        std::erase(log, "close");
        return log;
    }
    // Runs one request to its end. True means that the caller may let the page go; false means
    // that the guard keeps it or has taken the closing into its own hands. It cannot be used where
    // the request waits for something the test completes later.
    bool request(RecordWillPop &pop) { return testing_support::runTask(pop.requestClose()); }

    std::optional<LeaveDecision::Choice> answer;
    std::optional<meta::Completion<>> askGate;
    meta::Completion<bool> saveDone;
    bool offline = false;
    bool offlineCloses = false;
    int asked = 0;
};

TEST_F(LeaveTest, WithoutChangesTheRecordIsSettledUnloadedAndClosed)
{
    const auto key = keyOf(miravolt_api::ObjectType_Asset, 3);
    // The state starts with a failed result and a "modified" status, so the settled state can pass
    // only if both have really been replaced.
    const meta::StateResult failed(meta::Err(meta::ErrStatusCode::unhandled, "rejected"));
    auto existing = guard(controllerWith(objectState(key, 0, {.status = Status::SavedModifiedForLater, .result = failed})));
    EXPECT_FALSE(request(*existing));
    processPendingEvents();
    // The close is called directly; the store's actions reach their handlers on the loop.
    EXPECT_EQ(withoutClose(log()), (std::vector<std::string>{"set CacheUnmodifiedForLater", "unload"}));
    EXPECT_EQ(std::count(log().begin(), log().end(), "close"), 1);
    // The size is asserted first because the lines below index the vector. The stored state must
    // have lost the old error; otherwise the record would show it again when reopened.
    ASSERT_EQ(actions.stored.size(), 1u);
    EXPECT_FALSE(actions.stored[0]->result());
    EXPECT_FALSE(actions.stored[0]->op());
    // Once closing, a further request lets the page go.
    EXPECT_TRUE(request(*existing));

    // A never-saved new object closes without touching the store.
    log().clear();
    auto fresh = guard(controllerWith(objectState(newKey(miravolt_api::ObjectType_Asset), 0)));
    EXPECT_FALSE(request(*fresh));
    processPendingEvents();
    EXPECT_EQ(log(), std::vector<std::string>{"close"});

    // A controller not loaded stores nothing but still unloads; a disposed one lets the page go.
    log().clear();
    auto unloaded = guard(controllerWith(objectState(key, 0)), {.loaded = false});
    request(*unloaded);
    processPendingEvents();
    EXPECT_EQ(std::count(log().begin(), log().end(), "set CacheUnmodifiedForLater"), 0);
    log().clear();
    // Two changes would normally raise the question. The guard of a disposed controller returns
    // true instead of false, with no question and no store action.
    auto disposed = guard(controllerWith(objectState(key, 2)), {.disposed = true});
    EXPECT_TRUE(request(*disposed));
    processPendingEvents();
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(asked, 0);
}

TEST_F(LeaveTest, TheAnswersToTheUnsavedChangesQuestion)
{
    const auto key = keyOf(miravolt_api::ObjectType_Asset, 3);
    struct Case {
        std::optional<LeaveDecision::Choice> answer;
        std::vector<std::string> log;
        // No value means that no stored state is looked at, as for the dismissed question.
        std::optional<std::size_t> storedChanges;
    };
    // Each record starts with two changes. Dismissing stores nothing, discarding stores the state
    // with the changes removed, and stashing stores it with both still in place.
    const std::vector<Case> cases{
        {std::nullopt, {}, std::nullopt},
        {LeaveDecision::Choice::Discard, {"set CacheUnmodifiedForLater", "unload", "close"}, 0},
        {LeaveDecision::Choice::Stash, {"set SavedModifiedForLater", "unload", "close"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log.empty() ? "dismissed" : c.log.front());
        log().clear();
        actions.stored.clear();
        answer = c.answer;
        // Each case needs a guard of its own, because one that has begun to close lets every
        // further request through and would not ask again.
        auto pop = guard(controllerWith(objectState(key, 2)));
        EXPECT_FALSE(request(*pop));
        processPendingEvents();
        EXPECT_EQ(withoutClose(log()), withoutClose(c.log));
        EXPECT_EQ(std::count(log().begin(), log().end(), "close"), c.answer ? 1 : 0);
        if (c.storedChanges) {
            ASSERT_EQ(actions.stored.size(), 1u);
            EXPECT_EQ(actions.stored[0]->objectRecord().changes().size(), *c.storedChanges);
        }
    }

    // Offline the shared handling takes over.
    log().clear();
    offline = true;
    auto offlinePop = guard(controllerWith(objectState(key, 1)));
    request(*offlinePop);
    // The dialog's answer is still the last one from the loop, but no store action follows it:
    // offline, the shared handling replaces the question.
    EXPECT_EQ(log(), std::vector<std::string>{"offline handling"});
    // Its own close lets the page go (it is not taken for a second request), and only that one.
    log().clear();
    offlineCloses = true;
    // The outer request still returns false although the page is going. The inner one has already
    // let it go, and a true here would close it a second time.
    EXPECT_FALSE(request(*offlinePop));
    EXPECT_EQ(log(), (std::vector<std::string>{"offline handling", "let go"}));
    EXPECT_TRUE(offlinePop->closing());
    // This guard is offline too, but its handling ends without closing. It must drop back to not
    // closing, or the next request would let the page go without a question.
    auto dismissed = guard(controllerWith(objectState(key, 1)));
    offlineCloses = false;
    request(*dismissed);
    EXPECT_FALSE(dismissed->closing()) << "a question dismissed keeps the page";
}

TEST_F(LeaveTest, SaveKeepsThePageUntilTheSaveHasSucceeded)
{
    const auto key = keyOf(miravolt_api::ObjectType_Asset, 3);
    answer = LeaveDecision::Choice::Save;
    auto pop = guard(controllerWith(objectState(key, 2)));
    // The task is started, not run to its end: it waits for `saveDone`, which this test completes
    // further down, so request() would never return here.
    auto leaving = testing_support::startTask(pop->requestClose());
    processPendingEvents();
    EXPECT_EQ(log(), std::vector<std::string>{"submit"});
    EXPECT_TRUE(pop->saving());
    // A further close request while the save runs does nothing.
    EXPECT_FALSE(request(*pop));
    // The count is still 1, so the second request ended before the question and not by way of
    // another answer.
    EXPECT_EQ(asked, 1);

    // A failed save keeps the page and its edits.
    saveDone.complete(false);
    // The failed save leaves no "unload" and no "close" in the log. Clearing `saving` matters just
    // as much, since a guard that stayed in that state would ignore every later request.
    processPendingEvents();
    EXPECT_EQ(log(), std::vector<std::string>{"submit"});
    EXPECT_FALSE(pop->saving());

    // Asked again, a save that succeeds unloads and closes.
    log().clear();
    // A completion can be used once, and the old one already holds false. The new one has to be in
    // place before the request starts, because the save path copies it.
    saveDone = meta::Completion<bool>();
    auto again = testing_support::startTask(pop->requestClose());
    processPendingEvents();
    saveDone.complete(true);
    processPendingEvents();
    std::vector<std::string> seen = log();
    // Sorted because the close is direct and the unload comes by the event loop. No "set" entry is
    // expected: "Save" stores no status of its own.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"close", "submit", "unload"}));
}

TEST_F(LeaveTest, ASaveFromTheSaveControlKeepsThePageWithoutAskingWhileItRuns)
{
    // Asked now, "Save" would send the changes again: a new object would be created twice.
    answer = LeaveDecision::Choice::Save;
    const meta::OpState sending{meta::StashItemOperationStatus::Submitting, "submitting changes"};
    // Both kinds of key are tried because the guard treats them differently elsewhere. The running
    // operation has to stop the request before that difference comes into play.
    for (const meta::RecordKey &key : {keyOf(miravolt_api::ObjectType_Request, 3), newKey(miravolt_api::ObjectType_Request)}) {
        SCOPED_TRACE(key.toString());
        // The operation is part of the controller's state and not of the guard's own saving flag,
        // since the save did not start from this guard. With two changes and no operation, it
        // would have asked.
        auto pop = guard(controllerWith(objectState(key, 2, {.op = sending})));
        EXPECT_FALSE(request(*pop));
        processPendingEvents();
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(log().empty());
    }
}

TEST_F(LeaveTest, AClosePathFindsTheGuardOfItsPage)
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto pop = guard(controllerWith(objectState(keyOf(miravolt_api::ObjectType_Asset, 3), 0)));
    // The pointer is released because the layout makes the page the widget's parent, and the page
    // then deletes it. Kept in the unique_ptr, it would have two owners.
    RecordWillPop *inner = pop.release();
    layout->addWidget(inner);
    EXPECT_EQ(RecordWillPop::guardOf(&page), inner);
    // The first call returns false because the guard settles the record and does the closing
    // itself. By the second call it is already closing and lets the page go. A page without a
    // guard may close straight away.
    EXPECT_FALSE(testing_support::runTask(RecordWillPop::mayClose(&page)));
    EXPECT_TRUE(testing_support::runTask(RecordWillPop::mayClose(&page)));
    QWidget plain;
    EXPECT_TRUE(testing_support::runTask(RecordWillPop::mayClose(&plain)));
}

// ---------------------------------------------------------------------------------------------

class ScaffoldTest : public RecordFrameTest {
protected:
    ScaffoldTest()
    {
        // The hooks stand in for parts built elsewhere by labels that carry just an object name.
        // `canBeFavourite` is left empty, so the decision comes from the scaffold's own rules.
        m_previousHooks = setRecordScaffoldHooks(
            {.formTitle = [](auto, QWidget *parent) { return named("FormTitle", parent); },
             .favouriteItem = [](const miravolt_api::ObjectKey &, QWidget *parent) { return named("FavouriteItem", parent); },
             .objectLinkButton = [](auto, QWidget *parent) { return named("ObjectLink", parent); },
             .canBeFavourite = {},
             .showObject = [this](QWidget *, const meta::RecordKey &key) { shown.push_back(key.toString()); }});
    }
    // The hooks hold `this`, so they must not outlive the fixture. The setting is reset here as
    // well, because a test that stops at a failed ASSERT never reaches its own reset.
    ~ScaffoldTest() override
    {
        setRecordScaffoldHooks(std::move(m_previousHooks));
        setScaffoldSetting(meta::changeSubTabWithText(), false);
    }
    static QWidget *named(const char *name, QWidget *parent)
    {
        auto *label = new QLabel(QString::fromLatin1(name), parent);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    }
    // Lists the object names in the order in which the scaffold keeps its actions, so comparing
    // with a list checks order and presence together.
    static std::vector<std::string> actionNames(const RecordScaffold &scaffold)
    {
        std::vector<std::string> names;
        for (QWidget *action : scaffold.actionWidgets())
            names.push_back(action->objectName().toStdString());
        return names;
    }
    // Fills in just the options that a test left empty. `contentBuilds` is therefore counted for
    // the default content only; a test with its own content has to watch it by other means.
    std::unique_ptr<RecordScaffold> scaffold(std::shared_ptr<FakeRecordController> controller, RecordScaffoldOptions options)
    {
        if (!options.content)
            options.content = [this](QWidget *parent) {
                ++contentBuilds;
                return new QLabel(QStringLiteral("The record's form"), parent);
            };
        if (!options.title)
            options.title = [](QWidget *parent) { return new QLabel(QStringLiteral("Inlet Pump 1"), parent); };
        if (!options.save)
            options.save = [](auto) {};
        auto view = std::make_unique<RecordScaffold>(std::move(controller), std::move(options));
        view->resize(800, 400);
        view->show();
        processPendingEvents();
        return view;
    }

    std::vector<std::string> shown;
    int contentBuilds = 0;

private:
    RecordScaffoldHooks m_previousHooks;
};

TEST_F(ScaffoldTest, TheActionsOfAPageADialogAndACompletionForm)
{
    const auto key = keyOf(miravolt_api::ObjectType_Asset, 3);
    auto controller = controllerWith(objectState(key, 1));
    setScaffoldSetting(meta::changeSubTabWithText(), true);
    // Both the setting and `restored` are on here, which is the combination that brings in the
    // title and the type button.
    auto page = scaffold(controller, {.restored = true});
    EXPECT_EQ(actionNames(*page),
              (std::vector<std::string>{"FormTitle", "ObjectTypeButton", "FavouriteItem", "ObjectLink", "SaveOrOpenDrawerButton"}));
    page->findChild<QToolButton *>(QStringLiteral("ObjectTypeButton"))->click();
    EXPECT_EQ(shown, std::vector<std::string>{key.toString()});
    testing_support::saveScreenshot(page.get(), QStringLiteral("record_scaffold_page"));
    setScaffoldSetting(meta::changeSubTabWithText(), false);

    // A financial utility has neither the favourite nor the object link; a location no
    // favourite.
    auto financial = scaffold(controllerWith(objectState(keyOf(miravolt_api::ObjectType_BatchValuation, 1), 1)), {});
    // The title and type button are gone as well, now that the setting is off and the page is not
    // restored. Just the save-or-tasks control is left.
    EXPECT_EQ(actionNames(*financial), std::vector<std::string>{"SaveOrOpenDrawerButton"});
    auto location = scaffold(controllerWith(objectState(keyOf(miravolt_api::ObjectType_Location, 1), 1)), {.hideObjectLink = true});
    EXPECT_EQ(actionNames(*location), std::vector<std::string>{"SaveOrOpenDrawerButton"});

    // A completion form outside a dialog has none; a dialog only "Close", which drops the
    // working copy.
    auto completion = scaffold(controller, {.isFromCompletionForm = true});
    EXPECT_TRUE(actionNames(*completion).empty());
    auto dialog = scaffold(controller, {.showInDialog = true});
    EXPECT_EQ(actionNames(*dialog), std::vector<std::string>{"CloseButton"});
    // The rules give the colour as a number; this checks that it has really reached the bar's
    // palette.
    EXPECT_EQ(dialog->scaffold()->appBar()->palette().color(QPalette::Window), QColor::fromRgba(0xFF215389));
    dialog->findChild<QAbstractButton *>(QStringLiteral("CloseButton"))->click();
    processPendingEvents();
    // The whole log is compared, so this also shows that building and showing the earlier
    // scaffolds sent no action of their own.
    EXPECT_EQ(actions.log, std::vector<std::string>{"clear"});
}

TEST_F(ScaffoldTest, ErrorIndicatorBottomBarAndContentKey)
{
    const auto key = keyOf(miravolt_api::ObjectType_Asset, 3);
    auto controller = controllerWith(objectState(key, 1));
    auto dialog = scaffold(controller, {.showInDialog = true});
    EXPECT_FALSE(dialog->scaffold()->indicatorLine());
    ASSERT_TRUE(dialog->bottomBar());
    EXPECT_TRUE(dialog->bottomBar()->findChild<QWidget *>(QStringLiteral("CancelButton")));
    EXPECT_TRUE(dialog->bottomBar()->findChild<SaveRecordButton *>());
    // The pointer is kept to compare identity later: equal text would not show whether the form
    // had been rebuilt, and a rebuilt form loses what the user has typed.
    QWidget *content = dialog->content();
    EXPECT_EQ(contentBuilds, 1);

    // A failed save marks the bar; a running job takes the bottom bar away; the content stays.
    controller->setState(objectState(key, 1, {.result = meta::StateResult(meta::Err(meta::ErrStatusCode::unhandled, "no"))}));
    EXPECT_TRUE(dialog->scaffold()->indicatorLine());
    testing_support::saveScreenshot(dialog.get(), QStringLiteral("record_scaffold_dialog_error"));
    controller->runningJob = true;
    // The flag is a plain member of the fake, so setting it tells nobody. Without this call the
    // scaffold would not look at it again.
    controller->notifySubscribers();
    EXPECT_FALSE(dialog->bottomBar());
    controller->runningJob = false;
    controller->notifySubscribers();
    EXPECT_TRUE(dialog->bottomBar());
    EXPECT_EQ(dialog->content(), content);
    EXPECT_EQ(contentBuilds, 1);

    // A new object that received its id gets its content built afresh.
    controller->setState(objectState(keyOf(miravolt_api::ObjectType_Asset, 4), 0));
    // Going from id 3 to id 4 changes the content key, and that is what forces the second build.
    // The error and the job above changed the state but not the key, so the count stayed at 1.
    EXPECT_EQ(contentBuilds, 2);
    EXPECT_EQ(dialog->contentKey(), "Asset(4)");
    // A settings form is keyed by its item count too.
    EXPECT_EQ(RecordScaffoldRules::contentKey(objectKey(miravolt_api::ObjectType_Settings, 1), 7), "Settings(1) 7");
}

TEST_F(ScaffoldTest, TheFrameMadeAgainShowsTheFormAtOnceWithTheFocusWhereItWas)
{
    // A job ending with an error marks the bar, and the load that follows clears the mark: each
    // time the frame around the form is made again. The form shows in the same turn and the
    // text box being typed in keeps the focus.
    const auto key = keyOf(miravolt_api::ObjectType_Asset, 3);
    auto controller = controllerWith(objectState(key, 1));
    // A QPointer turns null when its widget is deleted, so the assertions below notice a text box
    // that was destroyed while the frame was remade, where a plain pointer would dangle.
    QPointer<QLineEdit> edit;
    auto page = scaffold(controller, {.content = [&](QWidget *parent) {
                                          auto *form = new QWidget(parent);
                                          auto *layout = new QVBoxLayout(form);
                                          edit = new QLineEdit(form);
                                          layout->addWidget(edit);
                                          return form;
                                      }});
    page->activateWindow();
    // A widget gets the keyboard focus only in the active window, so the test has to wait for
    // activation before it can set or check the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    ASSERT_TRUE(edit);
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());

    // The order matters: the first pass brings the error mark in and the second takes it away, so
    // the frame changes both times.
    for (const bool failed : {true, false}) {
        SCOPED_TRACE(failed ? "the error marked" : "the mark cleared");
        std::optional<meta::StateResult> result;
        if (failed)
            result = meta::StateResult(meta::Err(meta::ErrStatusCode::unhandled, "locked"));
        controller->setState(objectState(key, 1, {.result = result}));
        // This and the next checks come before any event is processed. A form that reappeared one
        // turn later would pass after processPendingEvents(), but the user would see it flicker
        // and lose the focus.
        ASSERT_EQ(bool(page->scaffold()->indicatorLine()), failed) << "the frame was made again";
        ASSERT_TRUE(edit);
        EXPECT_TRUE(edit->isVisible()) << "the form shows in the turn the frame is made";
        EXPECT_TRUE(edit->hasFocus()) << "the text box keeps the focus";
        processPendingEvents();
        EXPECT_TRUE(edit->isVisible() && edit->hasFocus()) << "and still has it once the turn has ended";
    }
}

TEST_F(ScaffoldTest, ATabChangeMarksTheActiveItemAndTellsTheSelectionWhatTheTabLists)
{
    auto controller = controllerWith(objectState(keyOf(miravolt_api::ObjectType_Asset, 3), 0));
    QWidget page;
    PlainPageSelection selection;
    // The selection is provided on the page, the scaffold's parent, so the scaffold has to find it
    // by going up from itself.
    meta::provide<PageSelection>(&page, &selection);
    // The count has to match the two tabs listed below.
    widgets::TabController tabs(2);
    RecordScaffoldOptions options;
    options.tabs = std::vector<widgets::TabPage>{
        {.id = "form", .title = "Form", .contentBuilder = [](QWidget *parent) { return new QLabel("form", parent); }},
        {.id = "actions", .title = "Actions", .contentBuilder = [](QWidget *parent) { return new QLabel("list", parent); }}};
    options.tabController = &tabs;
    options.save = [](auto) {};
    auto *layout = new QVBoxLayout(&page);
    auto *view = new RecordScaffold(controller, options, &page);
    layout->addWidget(view);
    page.resize(800, 500);
    page.show();
    processPendingEvents();
    ASSERT_TRUE(view->tabBar());
    // The handler is called directly with the tab's id and not through a click on the bar. It
    // tells the selection at once; the action for the active item arrives with the next events.
    EXPECT_TRUE(view->onTabChanged("actions"));
    processPendingEvents();
    EXPECT_EQ(selection.currentPageObjectType(), miravolt_api::ObjectType_Action);
    EXPECT_EQ(actions.log, std::vector<std::string>{"active actions"});
    view->onTabChanged("form");
    // A tab that lists no objects has to reset the type to None. Otherwise the selection would
    // still claim to show actions while the form is in front.
    EXPECT_EQ(selection.currentPageObjectType(), miravolt_api::ObjectType_None);
    testing_support::saveScreenshot(&page, QStringLiteral("record_scaffold_tabs"));

    // Without tabs the area shows a progress indicator.
    auto empty = scaffold(controller, {.tabs = std::vector<widgets::TabPage>{}, .tabController = &tabs});
    EXPECT_TRUE(empty->tabProgress());
}

// ---------------------------------------------------------------------------------------------

class RecordPageTest : public RecordFrameTest {
protected:
    // Gives every key a form model with a control of its own, so controllers made from one service
    // do not share what they load.
    record::RecordServiceWrapper service()
    {
        return record::RecordServiceWrapper([](const meta::RecordKey &key, meta::Duration) {
            return std::make_unique<form_testing::AssetFormModel>(key, std::make_shared<form_testing::AssetFormModel::Control>());
        });
    }
    RecordPageOptions options(bool inDialog)
    {
        RecordPageOptions options;
        options.title = [](QWidget *parent) { return new QLabel(QStringLiteral("Inlet Pump 1"), parent); };
        options.recordKey = keyOf(miravolt_api::ObjectType_Asset, 3);
        options.service = service();
        options.save = [this](auto) { ++saves; };
        options.inDialog = inDialog;
        // The form's services are the fixture's offline ones, which keeps the page independent of
        // a server.
        options.formServices = form_testing::offlineFormServices();
        return options;
    }

    testing_support::FakeConnectivityService connectivity;
    // Built from `connectivity`, so it has to be declared after it: members are constructed in
    // this order and destroyed in reverse.
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore store;
    int saves = 0;
};

TEST_F(RecordPageTest, InADialogThePageHasItsBarAndOwnsItsControllerAndSelection)
{
    auto page = std::make_unique<RecordPage>(options(true));
    page->resize(900, 700);
    page->show();
    // The form loads over several turns of the event loop. The limit of 200 turns makes a form
    // that never completes fail at the checks below instead of hanging the test.
    for (int turn = 0; turn < 200 && !(page->form() && page->form()->complete()); ++turn)
        processPendingEvents();
    ASSERT_TRUE(page->form());
    EXPECT_TRUE(page->dialogShowing());
    EXPECT_TRUE(page->form()->state().inputs().isFromCompletionForm);
    auto *bar = page->findChild<RecordPageButtonBar *>();
    ASSERT_TRUE(bar);
    // Asserted before the buttons are indexed. "Cancel" comes first and "Save" second, and the
    // clicks below rely on these positions.
    ASSERT_EQ(bar->bar()->buttons().size(), 2u);
    EXPECT_EQ(bar->bar()->buttons()[0]->text(), "Cancel");
    EXPECT_EQ(bar->bar()->buttons()[1]->text(), "Save");
    bar->bar()->buttons()[1]->click();
    EXPECT_EQ(saves, 1);
    // Views inside find the page's own selection.
    EXPECT_EQ(meta::find<PageSelection>(page->form()), &page->selection());
    testing_support::saveScreenshot(page.get(), QStringLiteral("record_page_dialog"));
    bar->bar()->buttons()[0]->click();
    // The clear action reaches the recorder on the event loop, so it cannot be counted before
    // this. The log may hold other entries by now, which is why "clear" is counted and the whole
    // log is not compared.
    processPendingEvents();
    EXPECT_EQ(std::count(actions.log.begin(), actions.log.end(), "clear"), 1);

    // Holds a share of the controller beyond the page's life. Without it the controller could be
    // gone with the page, and there would be nothing left to ask whether it was disposed.
    const record::RecordController::Ptr controller = page->controller();
    page.reset();
    EXPECT_TRUE(controller->disposed());

    // Outside a dialog, without a bar builder, there is no bottom bar; a "reports" key counts
    // as a dialog.
    auto plain = std::make_unique<RecordPage>(options(false));
    processPendingEvents();
    EXPECT_FALSE(plain->findChild<RecordPageButtonBar *>());
    auto reports = options(false);
    reports.recordKey = meta::RecordKey(meta::RecordType::Object, objectKey(miravolt_api::ObjectType_Asset, 3),
                                        std::nullopt, std::nullopt, "reports");
    // `inDialog` is false here, so the "reports" type parameter alone makes the page count as a
    // dialog.
    EXPECT_TRUE(RecordPage(std::move(reports)).dialogShowing());

    // A selection of the installed factory provides the rest of itself to its page.
    struct Recording final : PageSelection {
        explicit Recording(QObject **to) : to(to) {}
        miravolt_api::ObjectType initializeObjectType() const override { return miravolt_api::ObjectType_None; }
        std::string stringContainingSelectedObjectIDs() const override { return "[]"; }
        miravolt_api::ObjectType currentPageObjectType() const override { return miravolt_api::ObjectType_None; }
        void setCurrentPageObjectType(miravolt_api::ObjectType) override {}
        // Writes down the page it was given. The selection belongs to the page, so the result is
        // kept in a variable outside it.
        void provideTo(QObject *page) override { *to = page; }
        QObject **to;
    };
    QObject *providedTo = nullptr;
    PageSelectionFactory previous =
        setPageSelectionFactory([&providedTo] { return std::make_unique<Recording>(&providedTo); });
    // The factory is used while the page is constructed, so the previous one can go back right
    // after this line and no other page gets the recording selection.
    RecordPage withFactory(options(false));
    setPageSelectionFactory(std::move(previous));
    EXPECT_EQ(providedTo, &withFactory);
}

TEST_F(RecordPageTest, TheLoadedViewWaitsForTheController)
{
    record::UiContext context;
    auto existing = record::RecordController::create(&context, keyOf(miravolt_api::ObjectType_Asset, 3), service(), &context);
    OnRecordControllerLoaded atOnce(existing, [](QWidget *parent) { return new QLabel("loaded", parent); });
    // No events have been processed since the widget was built, so a controller that is already
    // loaded must give its view at once, without an empty turn in between.
    EXPECT_TRUE(atOnce.view());

    // A key that names no item never loads: disposed first, the container stays empty.
    auto unnamed = record::RecordController::create(&context, meta::RecordKey(meta::RecordType::Object, miravolt_api::ObjectKey()),
                                                    service(), &context);
    OnRecordControllerLoaded waiting(unnamed, [](QWidget *parent) { return new QLabel("loaded", parent); });
    processPendingEvents();
    // Checked before the disposal and again after it. Disposing ends the wait, but it must not be
    // taken for a completed load, which would build a view over a controller that is no longer
    // usable.
    EXPECT_FALSE(waiting.view());
    unnamed->dispose();
    processPendingEvents();
    EXPECT_FALSE(waiting.view());
    existing->dispose();
}

} // namespace
