// The save path over the fake store and a recording channel: starting a save, an accepted
// save of an existing and of a new object, a conflict, failures, an exception, the offline
// check-in into the stash, and the state a record command reads of its caller.
#include "record/save_path.h"

#include "record/object_record_model.h"
#include "record/record_command_view.h"

#include "api/helpers/info_notification.h"
#include "meta/log/console.h"
#include "meta/values/boolean_value.h"
#include "meta/values/integer_value.h"

#include "controller_test_support.h"
#include "record_test_support.h"

#include "miravolt_software/api_v4/functions.pb.h"

#include <google/protobuf/util/time_util.h>

namespace {

using controller_testing::text;
using meta::RecordStatePtr;
using meta::StashItemStatus;
using record::ObjectRecordState;
using record::RecordController;
using testing_support::processPendingEvents;

// The stored values the model's "server" holds, and how often it was built.
struct Server {
    // These names become the form's fields and the values its stored record. A test that replaces
    // the map before opening a controller gets a different form.
    meta::RecordFieldMap values{{"AssetDescription", text("Pump")}, {"Location", text("Bay 1")}};
    // Raised at the start of each buildRecord(); a higher count after a save shows that the record
    // was built again.
    int builds = 0;
};

// An object record model over the test's server values.
class SavedModel final : public record::ObjectRecordModel {
public:
    // Shares ownership of the server values, so the models of several controllers read the same
    // map and raise the same counter.
    SavedModel(meta::RecordKey key, std::shared_ptr<Server> server) : ObjectRecordModel(key), m_server(std::move(server)) {}

    // Turns the server map into a description: one "General" group with a field for each name, and
    // a stored record with the same values, a default revision and no pending changes.
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override
    {
        const std::shared_ptr<Server> server = m_server;
        ++server->builds;
        std::vector<std::string> names;
        for (const auto &[name, value] : server->values.entries())
            names.push_back(name);
        record_testing::TreeBuilder tree("asset_details");
        tree.fields(tree.root, "General", names);
        const meta::Record stored(recordKey(),
                                  std::make_shared<const meta::RecordValue>(server->values, recordKey().storageKey()),
                                  meta::Revision());
        // The lambda holds its own copy of `stored`, because the collection lives on after this
        // coroutine has finished.
        auto items = std::make_shared<record::FormItemCollection>(
            tree.root, [stored](const record::FormFieldData &item) { return stored.originalValue(item.name()); });
        // The message is an empty asset entity for every key, also for the requests, functions and
        // settings opened below.
        co_return meta::Result<record::RecordFormDescription>::success(record::RecordFormDescription(
            recordKey(), stored, std::make_shared<miravolt_api::AssetEntity>(), std::move(items)));
    }

    // Adds no changes of its own, so the pending changes counted in the tests are those the tests
    // made.
    QCoro::Task<meta::ChangeMap> applyNew(meta::RecordKey, meta::Record) override { co_return meta::ChangeMap(); }

protected:
    QCoro::Task<meta::Result<>> loadImpl() override { co_return meta::Result<>::empty(); }

private:
    std::shared_ptr<Server> m_server;
};

// What the screen was asked to do, with the number of keys cleared from the store by then.
struct ScreenCall {
    // One of "show", "replace" or "close".
    std::string what;
    std::string title;
    miravolt_api::ObjectKey key;
    // Lets a test check the order of two effects: 0 at "close" and 1 at "replace" means one key
    // was cleared between them.
    std::size_t clearedBefore = 0;
};

// Logs the calls instead of opening pages. It keeps a reference to the store, so the store must be
// built first and outlive it.
class SavePathScreen final : public record::UiContext {
public:
    explicit SavePathScreen(testing_support::FakeRecordStore &store) : m_store(store) {}

    void showObject(const std::string &title, const meta::RecordKey &key, bool replace) override
    {
        calls.push_back({replace ? "replace" : "show", title, key.objectKey(), m_store.clearedKeys.size()});
    }
    void closeCurrentTab() override { calls.push_back({"close", "", {}, m_store.clearedKeys.size()}); }

    std::vector<ScreenCall> calls;

private:
    testing_support::FakeRecordStore &m_store;
};

// Adds a fake store, a logging screen and network status to the signed-in session, and replaces
// the process-wide hooks for errors, notifications and jobs with recorders. A test opens a
// controller, edits it, queues an answer, saves, and then compares the recorders with the states
// in the store.
class SavePathTest : public record_testing::RecordServiceTest {
protected:
    SavePathTest()
    {
        // Each installer returns the hook it replaces, which is kept for the destructor. The
        // lambdas capture this fixture, so they must not stay installed after it is gone.
        m_previousSender = meta::setRecordErrorSender([this](const meta::RecordKey &key, const meta::FailurePtr &error) {
            errors.push_back(key.toString() + ": " + error->toString());
        });
        m_previousShownSender =
            meta::setAlwaysShownRecordErrorSender([this](const meta::RecordKey &key, const meta::FailurePtr &error) {
                shownErrors.push_back(key.toString() + ": " + error->toString());
            });
        m_previousPoster = api::setInfoNotificationPoster(
            [this](const api::InfoNotification &info) { infos.push_back(info.message.toStdString()); });
        // The completion passed with a job is dropped, so no job ever finishes in these tests and
        // whatever waits for one does not happen.
        m_previousStarter = record::installMonitorJob(
            [this](const miravolt_api::JobKey &job, const meta::RecordKey &key, record::JobCompletion) {
                jobs.emplace_back(job.job_id(), key);
            });
    }

    // Puts the previous hooks back while the recording members still exist, since members are
    // destroyed after this body. The email sender has no saved predecessor and is simply emptied.
    ~SavePathTest() override
    {
        record::installMonitorJob(std::move(m_previousStarter));
        record::installEmailSender({});
        api::setInfoNotificationPoster(std::move(m_previousPoster));
        meta::setAlwaysShownRecordErrorSender(std::move(m_previousShownSender));
        meta::setRecordErrorSender(std::move(m_previousSender));
    }

    // Opens a controller whose models all share `server`. The pending events are run before it
    // returns, so the first load and build can finish and a test starts from a record it can edit.
    RecordController::Ptr open(const meta::RecordKey &key)
    {
        const record::RecordServiceWrapper service([s = server](const meta::RecordKey &k, meta::Duration) {
            return std::make_unique<SavedModel>(k, s);
        });
        auto controller = RecordController::create(&screen, key, service, &screen);
        processPendingEvents();
        return controller;
    }

    // One keystroke: the controller's newest state with `name` updated, published.
    static void edit(RecordController &controller, const std::string &name, meta::ValuePtr value)
    {
        // Starts from the controller's current state, so edits add up: a second call keeps the
        // change of the first. No events are run here; the test decides when that happens.
        const auto state = ObjectRecordState::cast(controller.currentState());
        controller.publish(state->update(state->record().updated({{name, meta::makeUpdate(std::move(value))}})));
    }

    // A keystroke as an input writes it: the change marked dirty for the controller's field
    // handling.
    static void type(RecordController &controller, const std::string &name, meta::ValuePtr value)
    {
        const auto state = ObjectRecordState::cast(controller.currentState());
        controller.publish(state->update(state->record().updated({{name, meta::makeUpdate(std::move(value))}}),
                                         {.markAsDirty = true}));
    }

    // Without a value for `reopenPage` the save path decides: the tests below expect the page of
    // an existing object to stay and that of a new object to reopen under its new key.
    void save(const RecordController::Ptr &controller, std::optional<bool> reopenPage = std::nullopt)
    {
        record::submitRecordCommand(
            controller, &screen, [this](const RecordController::Ptr &) { ++callBacks; }, reopenPage);
    }

    // The next call waits until release().
    void holdNextCall()
    {
        // The gate belongs to the channel factory. A cached channel would bypass it, so the cache
        // is emptied to make the next call ask the factory again.
        api::MiravoltApiClient::resetChannelCache();
        channels.gate.emplace();
    }
    void release()
    {
        // Copies the completion and removes the gate before completing it. Code that resumes then
        // finds no gate for its next call, and the completion is not reached through an emptied
        // optional.
        meta::Completion<> gate = *channels.gate;
        channels.gate.reset();
        gate.complete();
        processPendingEvents();
    }

    // An accepted answer names "jdoe" as editor and a refused one "jsmith", so a test can tell
    // from a revision which answer it came from.
    static miravolt_api::ChangeSetResult answer(bool accepted, std::string job = {})
    {
        miravolt_api::ChangeSetResult result;
        result.set_accepted(accepted);
        result.set_editor(accepted ? "jdoe" : "jsmith");
        *result.mutable_lastedit() = google::protobuf::util::TimeUtil::SecondsToTimestamp(1714637700); // 2024-05-02
        // The job key is set only when a job is given, because its presence changes what an
        // accepted save does next.
        if (!job.empty())
            result.mutable_jobkey()->set_job_id(job);
        return result;
    }

    // The states written that carry the Submitting operation.
    std::size_t submittingWrites() const
    {
        // Counts over the whole list of written states, so a test with several rounds has to
        // compare with an earlier count.
        return std::count_if(store.written.begin(), store.written.end(), [](const RecordStatePtr &s) {
            return s->op() && s->op()->status == meta::StashItemOperationStatus::Submitting;
        });
    }

    // The pending changes of the key's stash row.
    std::size_t stashedChanges(const meta::RecordKey &key) const
    {
        // Parses the stored row again, so it counts what was really written to the stash and not
        // what is held in memory. A key without a row makes at() throw.
        return ObjectRecordState::fromJson(store.stashRows.at(key.storageKey()))->record().changes().size();
    }

    const meta::RecordKey asset3{meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3})};
    // Held by pointer so that a test can change the values, or read the build count, while
    // controllers are open.
    std::shared_ptr<Server> server = std::make_shared<Server>();
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    // Declared before `screen`, which keeps a reference to it.
    testing_support::FakeRecordStore store;
    SavePathScreen screen{store};
    // Record errors posted to be shown if they break a business rule, and those always shown.
    std::vector<std::string> errors;
    std::vector<std::string> shownErrors;
    std::vector<std::string> infos;
    std::vector<std::pair<std::string, meta::RecordKey>> jobs;
    int callBacks = 0;
    // Captures the console for the whole test, so text from an earlier round of a loop is still
    // found in a later one.
    meta::ConsoleCapture console;

private:
    meta::RecordErrorSender m_previousSender;
    meta::RecordErrorSender m_previousShownSender;
    api::InfoNotificationPoster m_previousPoster;
    record::JobStarter m_previousStarter;
};

TEST_F(SavePathTest, ASaveStartsOnlyForAnObjectRecordModelAndFromTheNewestState)
{
    // Another model: nothing happens.
    auto control = std::make_shared<controller_testing::ModelControl>();
    control->key = asset3;
    const record::RecordServiceWrapper other([control](const meta::RecordKey &k, meta::Duration) {
        return std::make_unique<controller_testing::FakeModel>(k, control);
    });
    auto plain = RecordController::create(&screen, asset3, other, &screen);
    processPendingEvents();
    // There is a pending change to send, so an absent call is due to the kind of model and not to
    // an unchanged record.
    edit(*plain, "AssetDescription", text("Pump 2"));
    // Taken after the edit and its events, so the comparison covers only what the save might
    // write.
    const std::size_t written = store.written.size();
    save(plain);
    processPendingEvents();
    EXPECT_TRUE(calls().calls().empty());
    EXPECT_EQ(store.written.size(), written);
    plain->dispose();

    // A command form: runOp does nothing.
    const meta::RecordKey command(meta::RecordType::Command, asset3.objectKey(), std::nullopt, std::nullopt, "move");
    auto form = RecordController::create(&screen, command, other, &screen);
    bool ran = false;
    // The flag is read directly after the call, without running events: a command form must not
    // even start the operation.
    form->runOp([&](ObjectRecordState::Ptr) { ran = true; });
    EXPECT_FALSE(ran);
    form->dispose();

    // A keystroke whose report has not arrived yet is saved with the rest.
    auto controller = open(asset3);
    // No events are run between these edits and the save. Both names in the request therefore show
    // that the save reads the controller's newest state and not one reported earlier.
    edit(*controller, "AssetDescription", text("Pump 2"));
    edit(*controller, "Location", text("Bay 2"));
    reply(answer(true));
    save(controller);
    processPendingEvents();
    ASSERT_EQ(calls().calls().size(), 1u);
    const auto set = request<miravolt_api::AssetRecordChangeSet>(0);
    EXPECT_EQ(std::vector<std::string>(set.changes().begin(), set.changes().end()),
              (std::vector<std::string>{"AssetDescription", "Location"}));
    EXPECT_EQ(set.updated().assetdescription(), "Pump 2");
}

TEST_F(SavePathTest, AnAcceptedSaveCommitsClearsTheStoreAndReloads)
{
    struct Case {
        std::string job;
        std::optional<bool> reopenPage;
    };
    // The rounds are a plain save, a save that starts a job, and a save asked to reopen its page.
    for (const Case &c : {Case{"", std::nullopt}, Case{"J-7", std::nullopt}, Case{"", true}}) {
        SCOPED_TRACE("job '" + c.job + "'" + (c.reopenPage ? " reopened" : ""));
        store.clearedKeys.clear();
        screen.calls.clear();
        jobs.clear();
        callBacks = 0;
        auto controller = open(asset3);
        // Read after the first build, so any increase below comes from the reload.
        const int builds = server->builds;
        edit(*controller, "AssetDescription", text("Pump 2"));
        edit(*controller, "Location", text("Bay 2"));
        processPendingEvents();
        // The written states are not cleared between rounds, so the check below compares with this
        // count.
        const std::size_t before = submittingWrites();

        // Holding the call keeps the save under way, so its busy, locked state can be examined
        // before the answer arrives.
        holdNextCall();
        reply(answer(true, c.job));
        save(controller, c.reopenPage);
        processPendingEvents();
        EXPECT_TRUE(controller->isBusy());
        const auto submitting = ObjectRecordState::cast(controller->currentState());
        ASSERT_TRUE(submitting->op());
        EXPECT_EQ(submitting->op()->name, "submitting changes");
        EXPECT_TRUE(submitting->lock()) << "every field is read-only while the save runs";
        release();

        EXPECT_EQ(submittingWrites(), before + 1) << "the save publishes one state of its own";
        EXPECT_TRUE(console.contains("submitted 2 changes, Revision(jdoe,2024-05-02)"));
        if (c.job.empty()) {
            // The key is cleared once for a plain save and twice when the page is reopened.
            EXPECT_EQ(std::count(store.clearedKeys.begin(), store.clearedKeys.end(), asset3), c.reopenPage ? 2 : 1);
            EXPECT_TRUE(jobs.empty());
        } else {
            // With a job, the monitor gets the job id and the record key, and the store is not
            // cleared, as the recorder never reports the job as finished.
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(jobs[0].first, c.job);
            EXPECT_EQ(jobs[0].second, asset3);
            EXPECT_TRUE(store.clearedKeys.empty());
        }
        EXPECT_EQ(callBacks, 1);
        EXPECT_EQ(screen.calls.size(), c.reopenPage ? 2u : 0u) << "the page stays unless asked to reopen";
        // Reloaded from the committed state: no pending change, not busy, built again.
        EXPECT_GT(server->builds, builds);
        EXPECT_FALSE(controller->isBusy());
        EXPECT_EQ(controller->nChanges(), 0u);
        EXPECT_EQ(ObjectRecordState::cast(store.written.back())->record().changes().size(), 0u);
        EXPECT_TRUE(errors.empty()) << errors.front();
        // Closes the controller and runs what is left, so the next round opens the same key
        // without leftovers from this one.
        controller->dispose();
        processPendingEvents();
    }
}

TEST_F(SavePathTest, ANewObjectContinuesUnderItsServerKey)
{
    // Set before the controller is opened, because the model reads its fields from this map when
    // it builds.
    server->values = {{"FunctionDescription", text("")}};
    const auto parent = meta::objectKeyFor(miravolt_api::ObjectType_Function, {.id = 9});
    const auto created = meta::objectKeyFor(miravolt_api::ObjectType_Function, {.id = 41});
    // The create call answers with a bare number. The save path has to turn 41 into the full
    // function key that `created` holds for comparison.
    google::protobuf::Int32Value id;
    id.set_value(41);
    struct Case {
        std::optional<bool> reopenPage;
        bool disposeFirst;
        std::size_t screenCalls;
    };
    // By default the page is closed and reopened, two calls. With false it stays, and a page
    // closed during the save must not be opened again, so both of those expect none.
    for (const Case &c : {Case{std::nullopt, false, 2}, Case{false, false, 0}, Case{std::nullopt, true, 0}}) {
        SCOPED_TRACE(std::string(c.reopenPage ? "kept" : "default") + (c.disposeFirst ? ", page closed first" : ""));
        store.clearedKeys.clear();
        screen.calls.clear();
        callBacks = 0;
        // The key has no id, only its type and parent function 9.
        const meta::RecordKey fresh(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Function),
                                    std::nullopt, parent);
        auto controller = open(fresh);
        edit(*controller, "FunctionDescription", text("Pumping"));
        processPendingEvents();
        holdNextCall();
        reply(id);
        save(controller, c.reopenPage);
        processPendingEvents();
        // The page closes after the call has gone out and before its answer. The save must still
        // finish: its callback runs and the old key is cleared.
        if (c.disposeFirst)
            controller->dispose();
        release();

        // Calls of earlier rounds stay in the list, so the last path is the one of this round.
        EXPECT_EQ(paths().back(), "/miravolt_api.FunctionService/CreateFunction");
        EXPECT_EQ(callBacks, 1);
        ASSERT_EQ(screen.calls.size(), c.screenCalls);
        if (c.screenCalls) {
            EXPECT_EQ(screen.calls[0].what, "close");
            EXPECT_EQ(screen.calls[0].clearedBefore, 0u);
            EXPECT_EQ(screen.calls[1].what, "replace");
            EXPECT_EQ(screen.calls[1].title, "");
            EXPECT_EQ(screen.calls[1].key.SerializeAsString(), created.SerializeAsString());
            EXPECT_EQ(screen.calls[1].clearedBefore, 1u) << "the old key is cleared before the page reopens";
        }
        ASSERT_FALSE(store.clearedKeys.empty());
        EXPECT_EQ(store.clearedKeys.front(), fresh);
        if (!c.disposeFirst) {
            // The committed state carries the server's key and the parent key, no second key.
            const meta::RecordKey &now = controller->recordKey();
            EXPECT_EQ(now.objectKey().SerializeAsString(), created.SerializeAsString());
            ASSERT_TRUE(now.parentObjectKey());
            EXPECT_EQ(now.parentObjectKey()->int32value(), 9);
            EXPECT_FALSE(now.objectKey2());
            EXPECT_EQ(now.typeParameter(), "");
        }
        controller->dispose();
        processPendingEvents();
    }

    // The settings keep their key, and a record without changes is answered without a call.
    server->values = {};
    const meta::RecordKey settings(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Settings));
    auto controller = open(settings);
    screen.calls.clear();
    // No answer is queued for this save either; an unchanged call count shows that it was settled
    // locally.
    const std::size_t sent = calls().calls().size();
    save(controller);
    processPendingEvents();
    EXPECT_EQ(calls().calls().size(), sent);
    EXPECT_TRUE(screen.calls.empty());
    EXPECT_EQ(controller->recordKey(), settings);
    controller->dispose();
}

TEST_F(SavePathTest, AConflictKeepsThePendingChangesWithTheServersRevision)
{
    auto controller = open(asset3);
    edit(*controller, "AssetDescription", text("Pump 2"));
    processPendingEvents();
    // The server does answer here, only with `accepted` false, so this path is separate from that
    // of a failed call.
    reply(answer(false));
    save(controller);
    processPendingEvents();

    const auto conflict = ObjectRecordState::cast(store.written.back());
    EXPECT_EQ(conflict->status(), StashItemStatus::ChangeConflict);
    ASSERT_TRUE(conflict->conflictingRevision());
    EXPECT_EQ(conflict->conflictingRevision()->editor(), "jsmith");
    // The change is kept in two places, the active copy in the store and the stash row checked
    // next.
    EXPECT_EQ(ObjectRecordState::cast(store.get(asset3))->record().changes().size(), 1u);
    EXPECT_EQ(stashedChanges(asset3), 1u);
    // A conflict is a state of the record and not an error: nothing is posted, and the callback
    // for a finished save does not run.
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(callBacks, 0);
    EXPECT_TRUE(console.contains("conflicting changes, Revision(jsmith,2024-05-02)"));
}

TEST_F(SavePathTest, AFailureOfAnyKindKeepsTheChangesAndTheNextSaveSendsThemAgain)
{
    // Four unlike status codes must all end in the same record state, so no code gets a path of
    // its own.
    for (const api::StatusCode code :
         {api::StatusCode::NotFound, api::StatusCode::DeadlineExceeded, api::StatusCode::Unavailable,
          api::StatusCode::FailedPrecondition}) {
        SCOPED_TRACE(int(code));
        errors.clear();
        shownErrors.clear();
        auto controller = open(asset3);
        edit(*controller, "AssetDescription", text("Pump 2"));
        processPendingEvents();
        fail(code, QStringLiteral("refused"));
        save(controller);
        processPendingEvents();

        const auto failed = ObjectRecordState::cast(store.written.back());
        EXPECT_EQ(failed->status(), StashItemStatus::BusinessRuleViolationOrServerFailure);
        ASSERT_TRUE(failed->result());
        EXPECT_TRUE(failed->result()->isFailure());
        // The operation has to be gone, or the record would still count as submitting and stay
        // locked.
        EXPECT_FALSE(failed->op());
        // Whatever refused the save is shown on the page, not only a business-rule error.
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(shownErrors.size(), 1u);
        EXPECT_NE(shownErrors[0].find("refused"), std::string::npos) << shownErrors[0];
        EXPECT_FALSE(controller->isBusy()) << "the fields are editable again";
        EXPECT_EQ(ObjectRecordState::cast(store.get(asset3))->record().changes().size(), 1u);
        EXPECT_EQ(stashedChanges(asset3), 1u);

        // The next save sends the same change and the one made since.
        edit(*controller, "Location", text("Bay 2"));
        reply(answer(true));
        // The call list grows from round to round, so the index of the second request is noted
        // before it is sent.
        const std::size_t at = calls().calls().size();
        save(controller);
        processPendingEvents();
        // The description edited before the failure goes out again together with the location
        // edited after it. This accepted save also leaves no pending change for the next round.
        const auto again = request<miravolt_api::AssetRecordChangeSet>(at);
        EXPECT_EQ(std::vector<std::string>(again.changes().begin(), again.changes().end()),
                  (std::vector<std::string>{"AssetDescription", "Location"}));
        controller->dispose();
        processPendingEvents();
    }
}

TEST_F(SavePathTest, ASavePressedWhileTheTypedFieldsAreHandledRunsUntilItsAnswerAndKeepsIt)
{
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        shownErrors.clear();
        callBacks = 0;
        auto controller = open(asset3);
        // Two dirty keystrokes without running events, so their field handling is still
        // outstanding when the save is pressed.
        type(*controller, "AssetDescription", text("P"));
        type(*controller, "AssetDescription", text("Pu"));
        if (refused)
            fail(api::StatusCode::FailedPrecondition, QStringLiteral("Asset is locked by another user"));
        else
            reply(answer(true));
        holdNextCall();
        save(controller);
        processPendingEvents();
        // Handling the typed fields must not end the busy state early; it lasts until the held
        // call is released.
        EXPECT_TRUE(controller->isBusy()) << "the save runs while its call is out";

        release();
        processPendingEvents();
        EXPECT_FALSE(controller->isBusy());
        const auto after = ObjectRecordState::cast(controller->currentState());
        if (refused) {
            ASSERT_TRUE(after->result());
            EXPECT_TRUE(after->result()->isFailure()) << "the failure stays on the record";
            // Both keystrokes went to one field, so "P" and "Pu" leave a single pending change.
            EXPECT_EQ(after->record().changes().size(), 1u);
            EXPECT_EQ(shownErrors.size(), 1u);
            EXPECT_EQ(callBacks, 0);
        } else {
            EXPECT_TRUE(after->record().changes().empty());
            EXPECT_EQ(callBacks, 1);
        }
        controller->dispose();
        processPendingEvents();
    }
}

TEST_F(SavePathTest, AnExceptionDuringTheSaveDoesNotLeaveTheRecordSubmitting)
{
    // The test changes both values, 1 to 2 and false to true. Turning on `sendEmail` leads the
    // save to the email sender once the server has accepted.
    server->values = {{"OrganisationUnitID", std::make_shared<const meta::IntegerValue>(1)},
                      {"sendEmail", std::make_shared<const meta::BooleanValue>(false)}};
    const meta::RecordKey request1(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Request, {.id = 1}));
    // Throws after the answer has arrived, when the record still carries the submitting operation
    // that has to be removed.
    record::installEmailSender([](const miravolt_api::ObjectKey &, record::UiContext *) {
        throw std::runtime_error("no mail today");
    });
    auto controller = open(request1);
    edit(*controller, "OrganisationUnitID", std::make_shared<const meta::IntegerValue>(2));
    edit(*controller, "sendEmail", std::make_shared<const meta::BooleanValue>(true));
    miravolt_api::ChangeSetResult accepted = answer(true);
    *accepted.mutable_objectkey() = request1.objectKey();
    reply(accepted);
    save(controller);
    processPendingEvents();

    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_NE(shownErrors[0].find("no mail today"), std::string::npos);
    const auto published = ObjectRecordState::cast(store.written.back());
    EXPECT_FALSE(published->op());
    EXPECT_EQ(published->status(), StashItemStatus::BusinessRuleViolationOrServerFailure);
    // Both edits are still pending although the server accepted them, because the exception turned
    // the save into a failure.
    EXPECT_EQ(published->record().changes().size(), 2u);
    EXPECT_FALSE(controller->isBusy());
}

TEST_F(SavePathTest, OfflineTheRecordIsCheckedIntoTheStash)
{
    for (const bool failingWrite : {false, true}) {
        SCOPED_TRACE(failingWrite ? "the check-in fails" : "checked in");
        infos.clear();
        errors.clear();
        // The record is opened and edited online. The session dependencies read this flag through
        // a lambda, so setting it below takes effect at once.
        offline = false;
        auto controller = open(asset3);
        edit(*controller, "AssetDescription", text("Pump 2"));
        processPendingEvents();
        offline = true;
        if (failingWrite)
            store.failNextWrite(std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, "disk full"));
        // Marks where the writes of the check-in begin; the earlier ones belong to opening and
        // editing.
        const std::size_t from = store.written.size();
        store.unloadedKeys.clear();
        save(controller);
        processPendingEvents();

        EXPECT_TRUE(calls().calls().empty());
        ASSERT_GE(store.written.size(), from + 2);
        // The first write is the stashed copy and the second puts the same record back as the
        // active one. Both are expected even when the first is made to fail.
        EXPECT_EQ(store.written[from]->status(), StashItemStatus::SavedModifiedForLater);
        EXPECT_EQ(store.written[from + 1]->status(), StashItemStatus::NotStashed) << "published again as the active copy";
        EXPECT_EQ(store.unloadedKeys, std::vector<meta::RecordKey>{asset3});
        EXPECT_EQ(callBacks, 0);
        EXPECT_TRUE(screen.calls.empty());
        const auto active = ObjectRecordState::cast(store.get(asset3));
        EXPECT_EQ(active->status(), StashItemStatus::NotStashed);
        // The active copy keeps its pending change, since nothing has reached the server.
        EXPECT_EQ(active->record().changes().size(), 1u);
        if (failingWrite) {
            EXPECT_TRUE(infos.empty()) << "a failed check-in is no success";
            // The failed write is posted through the sender for record errors, and the success
            // message must not appear beside it.
            EXPECT_EQ(errors.size(), 1u);
        } else {
            EXPECT_EQ(infos, std::vector<std::string>{"Data successfully saved in stash"});
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
        controller->dispose();
        processPendingEvents();
    }
}

TEST_F(SavePathTest, CallerParametersReadTheActiveCopyOfTheCallersRecord)
{
    const auto callerOf = [](const meta::RecordKey &key) {
        // The caller's record is passed in empty, so a state returned by getState() must come from
        // the store.
        return record::CallerParameters{key, meta::Record::empty(key), std::nullopt, nullptr, nullptr};
    };
    auto controller = open(asset3);
    EXPECT_EQ(callerOf(asset3).getState(), store.get(asset3));
    EXPECT_NE(callerOf(asset3).getState(), nullptr);
    // Asset 4 was never opened, so the store has no active copy and the answer is null.
    const meta::RecordKey other(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 4}));
    EXPECT_EQ(callerOf(other).getState(), nullptr);
}

} // namespace
