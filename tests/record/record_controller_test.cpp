// The record controller over the fake store: the load and its starting states, the build
// and its failures, the counter rule, the field commands of changed fields, no edit lost
// while reports are on their way, the triggers of a reload, the current object, the task
// panel's selection, dispose and whenLoaded.

#include "record/record_controller.h"

#include "record/command_state.h"
#include "record/current_object.h"
#include "record/job_monitor.h"
#include "record/state_json.h"
#include "record/state_readers.h"

#include "meta/log/logging_client.h"
#include "meta/records/field_state.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/preference_store.h"
#include "api/session/session_dependencies.h"
#include "meta/results/err.h"
#include "meta/results/grpc_service_error.h"
#include "store/record_store.h"
#include "store/stash_entry.h"

#include "controller_test_support.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <gtest/gtest.h>

using namespace controller_testing;
using meta::RecordStatePtr;
using meta::StashItemStatus;
using record::ObjectRecordState;
using record::RecordController;
using testing_support::processPendingEvents;

namespace {

meta::FailurePtr errOf(meta::ErrStatusCode status, std::string text = "failed")
{
    return std::make_shared<const meta::Err>(status, std::move(text));
}

// A reported state of `key` with counter `i` holding `description`.
RecordStatePtr stateWith(const meta::RecordKey &key, std::int64_t i, const std::string &description,
                         StashItemStatus status = StashItemStatus::NotStashed)
{
    meta::RecordStateFields fields;
    fields.i = i;
    fields.status = status;
    // The fields carry the counter and status, the record the description. The counter decides how
    // the controller treats a report, so tests choose it relative to the held one, such as i + 5
    // for newer.
    return std::make_shared<const ObjectRecordState>(fields, serverRecord(key, description));
}

std::string descriptionOf(const RecordStatePtr &state)
{
    const meta::ValuePtr value = state->objectRecord().currentValue("AssetDescription");
    // A state without the value, such as one not yet loaded, gives an empty string, so the helper
    // can be used before a load has ended.
    return value ? value->formattedValue() : "";
}

// Counts how often the controller tells its listeners, for as long as the object lives. It keeps a
// reference to the controller and unsubscribes in its destructor, so it must be declared after the
// controller, to be destroyed first.
class ListenerCount {
public:
    explicit ListenerCount(RecordController &controller) : m_controller(controller)
    {
        m_id = controller.subscribe([this] { ++count; });
    }
    ~ListenerCount() { m_controller.unsubscribe(m_id); }
    int count = 0;

private:
    RecordController &m_controller;
    int m_id;
};

class RecordControllerTest : public ControllerTest {};

// Follows one load from start to end: the controller's own busy state, the copy published to the
// store, the row in the stash, and the reset by dispose.
TEST_F(RecordControllerTest, LoadHoldsTheOperationThenTheStoresActiveCopy)
{
    // While a gate is set, the load waits on it, so the state in the middle of a load can be
    // looked at. It has to be in place before the controller is opened.
    control->loadGate.emplace();
    auto controller = open(assetRecordKey(), false);
    const auto loading = held(*controller);
    ASSERT_TRUE(loading->op().has_value());
    EXPECT_EQ(loading->op()->status, meta::StashItemOperationStatus::Retrieving);
    EXPECT_EQ(loading->op()->name, "LOAD RecordKey((RecordType.Object,Asset(12),null,null,))");
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(store.get(assetRecordKey()), nullptr) << "the load's state is not published";
    // The running operation makes the fields read-only, so the user cannot type into values that
    // the load is about to replace.
    const meta::FieldState description(assetField("AssetDescription"), controller);
    EXPECT_TRUE(description.readOnly());
    EXPECT_EQ(control->models, 2) << "a model at construction and one for the load";

    control->loadGate->complete();
    processPendingEvents();
    const RecordStatePtr active = store.get(assetRecordKey());
    ASSERT_NE(active, nullptr);
    // The active copy and the stash row have different statuses for the same load: NotStashed
    // here, CacheUnmodifiedForLater in the row checked below.
    EXPECT_EQ(active->status(), StashItemStatus::NotStashed);
    EXPECT_EQ(controller->heldState(), active);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(descriptionOf(active), "Pump");
    EXPECT_EQ(store.stashRows.at(assetRecordKey().storageKey()).at("status"), "CacheUnmodifiedForLater");
    ASSERT_TRUE(controller->formItems().has_value());
    EXPECT_EQ(controller->formItems()->size(), 4u);
    EXPECT_EQ(controller->formItems()->front().name, "AssetDescription");
    EXPECT_EQ(controller->toString().rfind("RecordController#", 0), 0u);
    EXPECT_NE(controller->toString().find("(ObjectRecordState("), std::string::npos);
    EXPECT_TRUE(errors.empty());

    controller->dispose();
    const auto reset = held(*controller);
    // dispose drops the loaded record and leaves a fresh state with counter 0. The tests of
    // reports after dispose rely on that 0.
    EXPECT_EQ(reset->i(), 0);
    EXPECT_EQ(reset->status(), StashItemStatus::NotStashed);
    EXPECT_FALSE(reset->loaded());
}

TEST_F(RecordControllerTest, StartsFromTheGivenStateTheActiveCopyTheStashRowOrItsOwnState)
{
    const meta::RecordKey key = assetRecordKey();
    // A state with counter 7 and one pending change, of Status. The value tells which source a
    // load started from, so each block uses a word of its own.
    auto pending = [&](const std::string &value) {
        const meta::Record record = serverRecord(key).updated({{"Status", meta::makeUpdate(text(value))}});
        meta::RecordStateFields fields;
        fields.i = 7;
        return std::make_shared<const ObjectRecordState>(fields, record);
    };
    {
        // The store's active copy: its pending change survives the build.
        store.setActive(pending("Sold"));
        auto controller = open(key);
        // With an active copy in the store there is no need to read the stash.
        EXPECT_EQ(store.loads, 0);
        EXPECT_EQ(controller->recordData().currentValue("Status")->formattedValue(), "Sold");
        EXPECT_EQ(controller->recordData().changes().size(), 1u);
        // A given state wins over the active copy.
        controller->refresh(pending("Scrapped"));
        processPendingEvents();
        EXPECT_EQ(controller->recordData().currentValue("Status")->formattedValue(), "Scrapped");
        controller->dispose();
    }
    // The store prefers its active copy to a stash row, so the copy left by the block above has to
    // go before the next block can test the row.
    store.clearRecordState(key);
    processPendingEvents();
    {
        // A stash row comes back checked out, with the CHECKOUT line.
        store.putStashRow(key, pending("Stored")->toJson());
        console.clear();
        auto controller = open(key);
        // The first read of the stash in this test; the block above made none.
        EXPECT_EQ(store.loads, 1);
        EXPECT_TRUE(console.contains(": CHECKOUT RecordKey((RecordType.Object,Asset(12),null,null,))"));
        EXPECT_EQ(controller->recordData().currentValue("Status")->formattedValue(), "Stored");
        controller->dispose();
    }
    store.clearRecordState(key);
    processPendingEvents();
    {
        // A row that does not read is logged once and loading goes on from the not-loaded state.
        store.putStashRow(key, nlohmann::ordered_json{{"i", "x"}});
        // Empties the log, so that the count below covers this load alone.
        meta::loggingClient().clear();
        auto controller = open(key);
        const auto entries = meta::loggingClient().view();
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const meta::LogEntry &e) { return e.level() == meta::LogLevel::Error; }),
                  1);
        // The unreadable row is given up and the value is the server's "Existing". The user gets
        // no error, as the load itself succeeded.
        EXPECT_EQ(controller->recordData().currentValue("Status")->formattedValue(), "Existing");
        EXPECT_TRUE(errors.empty());
        controller->dispose();
    }
}

TEST_F(RecordControllerTest, BuildMergesThePendingChangesKeepsTheLockAndOnlyABusinessRuleResult)
{
    // The lock comes with the description and has to end up in the state, where the form looks for
    // it.
    control->lock = std::vector<std::string>{"READ ONLY by ann"};
    const meta::RecordKey key = assetRecordKey();
    meta::RecordStateFields fields;
    fields.i = 3;
    // The stored description is "Old" and the pending asset number is "9". A build replaces the
    // stored values, here with "Pump", and lays the pending changes over them again.
    const RecordStatePtr start = std::make_shared<const ObjectRecordState>(
        fields, serverRecord(key, "Old").updated({{"AssetNumber", meta::makeUpdate(text("9"))}}));
    store.setActive(start);
    auto controller = open(key);
    const auto built = held(*controller);
    EXPECT_EQ(descriptionOf(built), "Pump") << "values come from the description";
    EXPECT_EQ(built->record().currentValue("AssetNumber")->formattedValue(), "9");
    ASSERT_NE(built->recordLock(), nullptr);
    EXPECT_EQ(built->recordLock()->status(0), "READ ONLY by ann");
    // The carried-over change is pending but not marked dirty. The mark is for edits whose field
    // commands have yet to run, and a load must not run them again.
    EXPECT_FALSE(built->dirtyChanges().has_value());
    EXPECT_TRUE(built->record().rawSource().has_value());
}

// Sorts failures into two groups. Those that a later attempt may cure leave the record waiting for
// the network; the rest are shown as the server's final word.
TEST_F(RecordControllerTest, AFailedBuildBecomesTheResult)
{
    struct Case {
        meta::FailurePtr failure;
        StashItemStatus status;
    };
    // By the gRPC status codes, 4 is a passed deadline, 14 an unavailable server and 16 a missing
    // sign-in: these wait for the connection. Code 5, not found, would fail again in the same way,
    // so it joins the failed precondition.
    const std::vector<Case> cases{
        {errOf(meta::ErrStatusCode::cancelled), StashItemStatus::PendingNetworkConnectivity},
        {std::make_shared<const meta::GrpcServiceError>(4, "slow", "h"),
         StashItemStatus::PendingNetworkConnectivity},
        {std::make_shared<const meta::GrpcServiceError>(14, "down", "h"),
         StashItemStatus::PendingNetworkConnectivity},
        {std::make_shared<const meta::GrpcServiceError>(16, "who", "h"),
         StashItemStatus::PendingNetworkConnectivity},
        {errOf(meta::ErrStatusCode::failed_precondition), StashItemStatus::BusinessRuleViolationOrServerFailure},
        {std::make_shared<const meta::GrpcServiceError>(5, "gone", "h"),
         StashItemStatus::BusinessRuleViolationOrServerFailure},
    };
    // Starts from a state with a running operation, because setResult also has to end it. An
    // operation left behind would keep the record busy.
    const auto loading =
        ObjectRecordState::notLoaded(assetRecordKey())
            ->setActiveOpState(meta::OpState{meta::StashItemOperationStatus::Retrieving, "LOAD"});
    for (const Case &c : cases) {
        const RecordStatePtr s = record::setResult(loading, c.failure);
        EXPECT_EQ(s->status(), c.status) << c.failure->toString();
        EXPECT_FALSE(s->op().has_value());
        ASSERT_TRUE(s->result().has_value());
        // loadFailed is true for the waiting status and false for the other, and this is what
        // decides whether a returning connection triggers a reload.
        EXPECT_EQ(store::loadFailed(*s), c.status == StashItemStatus::PendingNetworkConnectivity) << c.failure->toString();
    }

    // The same rule through the whole controller: the failed state is published like a loaded one,
    // and the form has no items.
    control->buildFailure = cases[0].failure;
    auto controller = open();
    EXPECT_TRUE(store::loadFailed(*controller->heldState()));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(controller->formItems().has_value());
    EXPECT_EQ(controller->heldState(), store.get(assetRecordKey()));
}

TEST_F(RecordControllerTest, ALoadThatBreaksOffLeavesTheRecordNeitherBusyNorReadOnly)
{
    // The load throws, which is a different path from a build that returns a failure. No result
    // comes back to end the operation, so the controller has to do it itself.
    control->throwOnLoad = true;
    auto controller = open();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the load broke"), std::string::npos);
    // A record left busy would also stay read-only, and the user could do nothing but close the
    // page.
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(controller->refreshing());
    ASSERT_TRUE(controller->heldState()->result().has_value());
    EXPECT_TRUE(controller->heldState()->result()->isFailure());
    control->throwOnLoad = false;
    // A broken load does not block later ones: a plain refresh loads the record.
    controller->refresh();
    processPendingEvents();
    EXPECT_EQ(descriptionOf(controller->heldState()), "Pump");
}

TEST_F(RecordControllerTest, HiddenGroupsAndTheRecordNewObjectsStartFrom)
{
    auto controller = open();
    EXPECT_EQ(controller->formHiddenGroupsKey(), "Asset_form_hidden_groups");
    meta::InMemoryPreferenceStore preferences;
    // The store is a local object installed process-wide, so the previous one is kept and put back
    // before this one goes out of scope.
    meta::PreferenceStore *previous = meta::setPreferencesStore(&preferences);
    testing_support::runTask(controller->setPreferencesForExcludeCollapseGroups());
    // Nothing has been written under the key yet; that gives an empty set and no error.
    EXPECT_EQ(controller->hiddenGroups(), std::set<std::string>());
    testing_support::runTask(preferences.write("Asset_form_hidden_groups", nlohmann::ordered_json::array({"Costs"})));
    testing_support::runTask(controller->setPreferencesForExcludeCollapseGroups());
    EXPECT_EQ(controller->hiddenGroups(), std::set<std::string>{"Costs"});
    // A number where a list belongs. A value of the wrong kind must not wipe the groups already
    // read, so "Costs" stays.
    testing_support::runTask(preferences.write("Asset_form_hidden_groups", 5));
    testing_support::runTask(controller->setPreferencesForExcludeCollapseGroups());
    EXPECT_EQ(controller->hiddenGroups(), std::set<std::string>{"Costs"}) << "kept";
    meta::setPreferencesStore(previous);

    // Online the description's record; offline the state's while it holds values.
    const auto loaded = held(*controller);
    const record::FormItemCollection *items = controller->formItemCollection();
    ASSERT_NE(items, nullptr);
    const record::RecordFormDescription &description = *controller->buildResult()->value();
    // The state now says "State's" while the description still says "Pump", so the text shows
    // which of the two fetchRecord took.
    const auto edited = ObjectRecordState::cast(
        loaded->update(serverRecord(assetRecordKey(), "State's")));
    const auto empty = ObjectRecordState::notLoaded(assetRecordKey());
    bool offline = false;
    // The function reads the local flag by reference, so the test can go offline by setting it. It
    // is uninstalled at the end for the same reason.
    api::SessionDependencies::install({.offlineModeActive = [&] { return offline; }});
    EXPECT_EQ(std::get<std::string>(controller->fetchRecord(*edited, description)["AssetDescription"]), "Pump");
    offline = true;
    EXPECT_EQ(std::get<std::string>(controller->fetchRecord(*edited, description)["AssetDescription"]), "State's");
    // Offline the state normally wins, but this one was never loaded and has no values, so the
    // description's record is the fallback.
    EXPECT_EQ(std::get<std::string>(controller->fetchRecord(*empty, description)["AssetDescription"]), "Pump");
    api::SessionDependencies::install({});
}

TEST_F(RecordControllerTest, ReportsFollowTheCounterRule)
{
    int clearedCalls = 0;
    control->key = assetRecordKey();
    // Built directly and not through open, because the test needs to pass the function called when
    // the record is cleared.
    auto controller = RecordController::create(&context, assetRecordKey(), service(), &context, [&] { ++clearedCalls; });
    processPendingEvents();
    ListenerCount told(*controller);
    // The reports below are numbered from the counter held after the load. With i = 4, say, the
    // newer one is 9 and the late one 6.
    const std::int64_t i = controller->heldState()->i();
    const meta::RecordKey key = assetRecordKey();

    // Equal counter: nothing changes, nobody is told.
    store.report(stateWith(key, i, "Equal"));
    processPendingEvents();
    EXPECT_EQ(descriptionOf(controller->heldState()), "Pump");
    // An equal counter means that the controller already has this state, even if the values
    // differ; the description stays "Pump".
    EXPECT_EQ(told.count, 0);

    // Higher: taken, told once, the revision line printed.
    console.clear();
    store.report(stateWith(key, i + 5, "Higher"));
    processPendingEvents();
    EXPECT_EQ(descriptionOf(controller->heldState()), "Higher");
    EXPECT_EQ(told.count, 1);
    EXPECT_TRUE(console.contains("revision " + std::to_string(i + 5) + ", changes 0"));

    // Lower: refused with the warning quoting both, held kept, listeners told.
    const RecordStatePtr retained = controller->heldState();
    // i + 2 is newer than the state after the load but older than the i + 5 just taken. The
    // comparison is with what is held now.
    const RecordStatePtr older = stateWith(key, i + 2, "Older");
    store.report(older);
    processPendingEvents();
    EXPECT_EQ(controller->heldState(), retained);
    // The listeners are told although nothing was taken, so the count goes from 1 to 2.
    EXPECT_EQ(told.count, 2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("RecordController: WARNING the store is reporting recordState changes out of order.\n"
                             "retained: " +
                             retained->toString() + "\nignored : " + older->toString() + "\n"),
              std::string::npos)
        << errors[0];

    // Counter 1, a copy just checked out: taken below the held counter.
    console.clear();
    store.report(stateWith(key, 1, "Checked out"));
    processPendingEvents();
    // Counter 1 is far below the held one and is still taken. A state checked out of the stash
    // starts counting afresh, so the usual rule would refuse it for good.
    EXPECT_EQ(descriptionOf(controller->heldState()), "Checked out");
    EXPECT_TRUE(console.contains("RecordController#" + std::to_string(controller->hashCode()) +
                                 ": CHECKOUT RecordKey((RecordType.Object,Asset(12),null,null,))"));

    // Cleared: onCleared the first time only; the held state stays.
    const RecordStatePtr beforeClear = controller->heldState();
    store.report(stateWith(key, 30, "Cleared", StashItemStatus::Cleared));
    processPendingEvents();
    store.report(stateWith(key, 31, "Cleared", StashItemStatus::Cleared));
    processPendingEvents();
    // Two cleared reports with rising counters, 30 and 31, lead to one call. The page can
    // therefore close itself there without guarding against a second call.
    EXPECT_EQ(clearedCalls, 1);
    EXPECT_TRUE(controller->cleared());
    EXPECT_EQ(controller->heldState(), beforeClear);
    // Still the one warning from the late report: neither the checkout nor the clears count as
    // disorder.
    EXPECT_EQ(errors.size(), 1u);
}

// The store may tell its listeners again of the copy a load started from while the load holds
// its own, newer state (a late report of the write that led to the load, a change of another
// record): that is no disorder. An older copy still is.
TEST_F(RecordControllerTest, TheCopyALoadStartedFromReportedAgainIsNoDisorder)
{
    auto controller = open();
    const auto active = record::ObjectRecordState::cast(store.get(assetRecordKey()));
    ASSERT_NE(active, nullptr);
    control->loadGate.emplace();
    // The load takes the given copy as its start and gives its own state a higher counter. That
    // makes the store's copy look older than the held one, though nothing is out of order.
    controller->refresh(active);
    ASSERT_TRUE(controller->refreshing());
    ASSERT_GT(controller->heldState()->i(), active->i());

    store.report(active);
    processPendingEvents();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(controller->isBusy()) << "the load's state is kept";

    // One below the copy the load started from, so it cannot be that copy and the warning is due.
    store.report(stateWith(assetRecordKey(), active->i() - 1, "Older"));
    processPendingEvents();
    EXPECT_EQ(errors.size(), 1u) << "an older copy is still out of order";

    // The waiting load has to be let go before the gate is removed; without the gate, later loads
    // run straight through.
    control->loadGate->complete();
    control->loadGate.reset();
    processPendingEvents();
    EXPECT_FALSE(controller->refreshing());
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(errors.size(), 1u);
    controller->dispose();
}

// The same for a load that started from a stash row: the copy checked out (counter 1) told
// again by the store while the load runs (another record's change) is the copy the load holds
// already, not a fresh checkout: the load keeps its state and the record stays busy until the
// load ends, with the CHECKOUT line printed once.
TEST_F(RecordControllerTest, TheCheckedOutCopyALoadStartedFromReportedAgainIsNotTakenBack)
{
    const meta::RecordKey key = assetRecordKey();
    // The row was written with counter 7. Checking it out starts again at 1, as the assertion
    // further down shows.
    store.putStashRow(key, stateWith(key, 7, "Stored")->toJson());
    control->loadGate.emplace();
    console.clear();
    auto controller = open(key, false);
    const RecordStatePtr checkedOut = store.get(key);
    ASSERT_NE(checkedOut, nullptr);
    ASSERT_EQ(checkedOut->i(), 1);
    ASSERT_TRUE(controller->isBusy());
    const RecordStatePtr loading = controller->heldState();

    // Counter 1 normally counts as a fresh checkout and is taken. Taking it here would replace the
    // load's state and show the record as free while the load still runs.
    store.report(checkedOut);
    processPendingEvents();
    EXPECT_EQ(controller->heldState(), loading) << "the load's state is kept";
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(controller->currentState(), loading);
    const std::string line = ": CHECKOUT RecordKey((RecordType.Object,Asset(12),null,null,))";
    // The second search starts one character past the first match, so it finds nothing if the line
    // was printed once.
    const std::string &printed = console.text();
    ASSERT_NE(printed.find(line), std::string::npos);
    EXPECT_EQ(printed.find(line, printed.find(line) + 1), std::string::npos) << "printed once";
    EXPECT_TRUE(errors.empty());

    control->loadGate->complete();
    control->loadGate.reset();
    processPendingEvents();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(descriptionOf(controller->heldState()), "Pump");
    controller->dispose();
}

TEST_F(RecordControllerTest, AnotherKeyIsTakenOnlyWhenItIsAnExistingItem)
{
    auto controller = open();
    const std::int64_t i = controller->heldState()->i();
    // A new item has a creation time in its key and no id.
    const meta::RecordKey newItem(
        meta::RecordType::Object,
        meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.createTime = google::protobuf::Timestamp()}));
    // The counter is higher, so the key alone can be the reason for refusing it. The next state
    // has a higher counter too, but its key holds an id, and it moves the controller from asset 12
    // to asset 40. This is how a saved new record gets its final key.
    controller->setState(ObjectRecordState::cast(stateWith(assetRecordKey(), i + 1, "New"))->updateRecordKey(newItem));
    EXPECT_EQ(controller->recordKey(), assetRecordKey());
    controller->setState(
        ObjectRecordState::cast(stateWith(assetRecordKey(), i + 2, "Saved"))->updateRecordKey(assetRecordKey(40)));
    EXPECT_EQ(controller->recordKey(), assetRecordKey(40));
    EXPECT_EQ(descriptionOf(controller->heldState()), "Saved");
}

// Records what the field commands were given.
struct CommandLog {
    std::vector<std::string> captured;
    std::vector<std::string> runs;
};

TEST_F(RecordControllerTest, EditsRunTheFieldCommandsOfTheChangedFields)
{
    auto controller = open();
    auto log = std::make_shared<CommandLog>();
    // The commands are stored in the fixture. Holding the controller weakly keeps the status
    // command from prolonging its life.
    std::weak_ptr<RecordController> weak = controller;
    fieldCommands.add({.id = "capture_all",
                                        .attributes = {record::FieldCommandAttribute::wildcard()},
                                        .capture = [log](const meta::ValuePtr &v) { log->captured.push_back(v->formattedValue()); }});
    // The status command writes the asset number while the changed fields are handled.
    fieldCommands.add(
        {.id = "prepare_status",
         .attributes = {{miravolt_api::ObjectType_Asset, "Status"}},
         .hasIntentToChange = true,
         .run = [log, weak](record::UiContext *, std::shared_ptr<meta::FieldState> field) {
             log->runs.push_back("status " + field->currentValue()->formattedValue());
             // An edit made from within a command, while the round for Status is still running. It
             // has to get a round of its own, with its own commands, and may not be lost or
             // handled twice.
             meta::FieldState number(assetField("AssetNumber"), weak.lock());
             number.performUpdate(meta::makeUpdate(text("77")));
         }});
    fieldCommands.add({.id = "prepare_number",
                                        .attributes = {{miravolt_api::ObjectType_Asset, "AssetNumber"}},
                                        .hasIntentToChange = true,
                                        .run = [log](record::UiContext *, std::shared_ptr<meta::FieldState> field) {
                                            log->runs.push_back("number " + field->currentValue()->formattedValue());
                                        }});
    // Without a run function the command is chosen and nothing runs.
    fieldCommands.add({.id = "intent_only",
                                        .attributes = {{miravolt_api::ObjectType_Asset, "AssetDescription"}},
                                        .hasIntentToChange = true});

    // Marked twice and counted once; a single unmark then empties the set, so the marks are not
    // nested.
    controller->markAsDirty(assetField("Status"), true);
    controller->markAsDirty(assetField("Status"), true);
    EXPECT_EQ(controller->dirtyFields().size(), 1u);
    controller->markAsDirty(assetField("Status"), false);
    EXPECT_TRUE(controller->dirtyFields().empty());

    ListenerCount told(*controller);
    meta::FieldState status(assetField("Status"), controller);
    status.performUpdate(meta::makeUpdate(text("Sold")));
    EXPECT_EQ(told.count, 0) << "the report comes later";
    processPendingEvents();

    // The number command follows because the status command wrote 77, not because the user touched
    // the field. Each command ran once.
    EXPECT_EQ(log->runs, (std::vector<std::string>{"status Sold", "number 77"}));
    // The wildcard command sees the change made by the other command too, in the order the changes
    // were made.
    EXPECT_EQ(log->captured, (std::vector<std::string>{"Sold", "77"}));
    EXPECT_TRUE(console.contains("prepareFieldCommand<prepare_status>(FieldState("));
    EXPECT_TRUE(console.contains("captureCommand<capture_all>(FieldState("));
    const auto final = held(*controller);
    EXPECT_EQ(final, store.get(assetRecordKey()));
    // The dirty mark is gone when the commands are through, while both edits remain as values of
    // the record.
    EXPECT_FALSE(final->dirtyChanges().has_value());
    EXPECT_EQ(final->record().currentValue("Status")->formattedValue(), "Sold");
    EXPECT_EQ(final->record().currentValue("AssetNumber")->formattedValue(), "77");
    EXPECT_FALSE(controller->handlingDirtyFields());
    EXPECT_TRUE(errors.empty());
    EXPECT_GE(told.count, 3) << "the edit, the end of the handling and the closing publish";

    // A state without dirty changes starts nothing.
    const std::size_t runs = log->runs.size();
    // Taken before the next report, to show that a report without dirty changes brings one
    // notification and no command.
    const int before = told.count;
    store.report(stateWith(assetRecordKey(), final->i() + 3, "Other"));
    processPendingEvents();
    EXPECT_EQ(log->runs.size(), runs);
    EXPECT_EQ(told.count, before + 1);

    // The description has only the intent-only command: nothing prints a prepare line.
    console.clear();
    meta::FieldState description(assetField("AssetDescription"), controller);
    description.performUpdate(meta::makeUpdate(text("Pump 9")));
    processPendingEvents();
    EXPECT_FALSE(console.contains("prepareFieldCommand<intent_only>"));
    // The capture command for the wildcard still runs for this field. The missing prepare line is
    // due to the missing run function.
    EXPECT_EQ(log->captured.back(), "Pump 9");
}

TEST_F(RecordControllerTest, AnEditThatStartsNoFieldCommandTellsTheListenersOnceOfItsHandledState)
{
    auto controller = open();
    int runs = 0;
    fieldCommands.add({.id = "prepare_status",
                       .attributes = {{miravolt_api::ObjectType_Asset, "Status"}},
                       .hasIntentToChange = true,
                       .run = [&runs](record::UiContext *, std::shared_ptr<meta::FieldState>) { ++runs; }});
    fieldCommands.add({.id = "intent_only",
                       .attributes = {{miravolt_api::ObjectType_Asset, "AssetDescription"}},
                       .hasIntentToChange = true});
    // What each listener call saw: the description and whether the state was still marked.
    std::vector<std::pair<std::string, bool>> told;
    // Reads currentState inside the call, as a form would. The pairs thus show what a listener
    // could draw at that moment, not what was true in the end.
    const int id = controller->subscribe([&] {
        const auto state = ObjectRecordState::cast(controller->currentState());
        told.emplace_back(descriptionOf(state), state->dirtyChanges().has_value());
    });

    meta::FieldState description(assetField("AssetDescription"), controller);
    description.performUpdate(meta::makeUpdate(text("Pump 9")));
    processPendingEvents();
    // Once, as the store reports the edit; the store's later report of the copy with the mark
    // cleared is the state they were told of.
    const std::vector<std::pair<std::string, bool>> handled{{"Pump 9", false}};
    EXPECT_EQ(told, handled) << "told of the marked state first, or of one state twice";
    // The mark is cleared in the held state, and that same state is the store's copy, so a later
    // report of it is not news.
    EXPECT_FALSE(held(*controller)->dirtyChanges().has_value());
    EXPECT_EQ(store.get(assetRecordKey()), held(*controller));

    // A field with a command to run: the listeners see the edit before the command runs.
    told.clear();
    meta::FieldState status(assetField("Status"), controller);
    status.performUpdate(meta::makeUpdate(text("Sold")));
    processPendingEvents();
    EXPECT_EQ(runs, 1);
    // The first call shows the edit while its command is still due, the second the handled state.
    // Both say "Pump 9" because this edit changes Status, not the description.
    const std::vector<std::pair<std::string, bool>> markedThenHandled{{"Pump 9", true}, {"Pump 9", false}};
    EXPECT_EQ(told, markedThenHandled);

    // A report of another state of the record is told, though it holds the same values.
    told.clear();
    // update with the same record makes a new state object. It holds the same values, but it is
    // another state, so the listeners are told.
    store.report(held(*controller)->update(held(*controller)->objectRecord()));
    processPendingEvents();
    EXPECT_EQ(told, handled);
    // The listener refers to the local vector above, so it is removed before the vector goes.
    controller->unsubscribe(id);
}

TEST_F(RecordControllerTest, TheValuesOfSecretFieldsAreMaskedInTheCommandLines)
{
    auto controller = open();
    fieldCommands.add({.id = "capture_all",
                                        .attributes = {record::FieldCommandAttribute::wildcard()},
                                        .capture = [](const meta::ValuePtr &) {}});
    // A line shows the old and the new value of a field. For this one both have to be masked,
    // which the two checks for secret-1 and secret-2 cover.
    meta::FieldState token(assetField("accessToken"), controller);
    token.performUpdate(meta::makeUpdate(text("secret-2")));
    meta::FieldState description(assetField("AssetDescription"), controller);
    description.performUpdate(meta::makeUpdate(text("Pump 9")));
    processPendingEvents();
    EXPECT_TRUE(console.contains("captureCommand<capture_all>(FieldState("));
    EXPECT_TRUE(console.contains("***, ***)"));
    EXPECT_FALSE(console.contains("secret-2"));
    EXPECT_FALSE(console.contains("secret-1"));
    EXPECT_TRUE(console.contains("Pump 9")) << "other fields keep their values";
}

TEST_F(RecordControllerTest, AFailingCommandPostsAnErrorAndTheNextReportIsTaken)
{
    auto controller = open();
    // An exception from a command must not leave the controller in the middle of a round, or the
    // edits and reports after it would never be handled.
    fieldCommands.add({.id = "broken",
                                        .attributes = {{miravolt_api::ObjectType_Asset, "Status"}},
                                        .capture = [](const meta::ValuePtr &) { throw std::runtime_error("capture broke"); }});
    meta::FieldState status(assetField("Status"), controller);
    status.performUpdate(meta::makeUpdate(text("Sold")));
    processPendingEvents();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("capture broke"), std::string::npos);
    EXPECT_FALSE(controller->handlingDirtyFields());
    // The failed field is dropped from the dirty ones, so the command is not tried again and again
    // with the next reports.
    EXPECT_TRUE(controller->dirtyFields().empty());
    store.report(stateWith(assetRecordKey(), controller->heldState()->i() + 1, "Next"));
    processPendingEvents();
    EXPECT_EQ(descriptionOf(controller->heldState()), "Next");
}

TEST_F(RecordControllerTest, AModelAskingForAReloadRebuildsAndAFailedRebuildUndoesTheEdit)
{
    auto controller = open();
    // The model now answers an edit with the wish for a new form. The description is changed along
    // with it, so "Rebuilt" shows that the new form was really used.
    control->reloadRequired = true;
    control->description = "Rebuilt";
    const int builds = control->builds;
    meta::FieldState status(assetField("Status"), controller);
    status.performUpdate(meta::makeUpdate(text("Sold")));
    processPendingEvents();
    // One more build for one edit; the rebuild's own state must not start a further one.
    EXPECT_EQ(control->builds, builds + 1);
    EXPECT_EQ(descriptionOf(controller->heldState()), "Rebuilt");
    EXPECT_EQ(controller->recordData().currentValue("Status")->formattedValue(), "Sold");
    EXPECT_FALSE(held(*controller)->dirtyChanges().has_value());

    // From here a rebuild fails. The edit that caused it cannot stand, because the form on the
    // page no longer fits it.
    control->buildFailure = errOf(meta::ErrStatusCode::failed_precondition, "no form");
    meta::FieldState number(assetField("AssetNumber"), controller);
    number.performUpdate(meta::makeUpdate(text("8")));
    processPendingEvents();
    const auto failed = held(*controller);
    // Back to the server's "3". The earlier edit of Status stays, so the undo covers the last
    // round and not the pending changes as a whole.
    EXPECT_EQ(failed->record().currentValue("AssetNumber")->formattedValue(), "3") << "the edit is undone";
    EXPECT_EQ(failed->record().currentValue("Status")->formattedValue(), "Sold");
    ASSERT_TRUE(failed->result().has_value());
    EXPECT_TRUE(failed->result()->isFailure());
    // The undone state is published as well; otherwise the store would keep an edit that the page
    // no longer shows.
    EXPECT_EQ(failed, store.get(assetRecordKey()));
}

TEST_F(RecordControllerTest, AModelAskingForANewFormAfterTheRoundIsBuiltAgainWithItsEdits)
{
    auto controller = open();
    meta::FieldState status(assetField("Status"), controller);
    status.performUpdate(meta::makeUpdate(text("Sold")));
    processPendingEvents();
    // Counted after the edit has been handled, so the build below belongs to the model's own
    // request and not to the round.
    const int builds = control->builds;
    control->description = "Rebuilt";
    auto *model = dynamic_cast<FakeModel *>(controller->model());
    ASSERT_TRUE(model);
    // The model asks outside a round, when no edit is being handled. The controller has to start
    // the rebuild itself and carry the pending edit into the new form.
    model->askForReload();
    processPendingEvents();
    EXPECT_EQ(control->builds, builds + 1);
    EXPECT_EQ(descriptionOf(controller->heldState()), "Rebuilt");
    EXPECT_EQ(controller->recordData().currentValue("Status")->formattedValue(), "Sold") << "the edit stays";
    EXPECT_EQ(held(*controller), store.get(assetRecordKey()));
    EXPECT_FALSE(controller->handlingDirtyFields());
}

// Once the loop is idle the store and the held state are one state with every change.
void expectSettled(const RecordController &controller, const testing_support::FakeRecordStore &store,
                   const std::vector<std::pair<std::string, std::string>> &values)
{
    const auto held = ObjectRecordState::cast(controller.heldState());
    // A pointer comparison: equal values in two objects would mean that one side missed the last
    // publish.
    EXPECT_EQ(held, store.get(controller.recordKey()));
    EXPECT_FALSE(held->dirtyChanges().has_value());
    EXPECT_FALSE(controller.handlingDirtyFields());
    for (const auto &[name, value] : values)
        EXPECT_EQ(held->record().currentValue(name)->formattedValue(), value) << name;
}

TEST_F(RecordControllerTest, NoEditIsLostWhileReportsAreOnTheirWay)
{
    auto controller = open();
    auto log = std::make_shared<CommandLog>();
    fieldCommands.add({.id = "capture_all",
                                        .attributes = {record::FieldCommandAttribute::wildcard()},
                                        .capture = [log](const meta::ValuePtr &v) { log->captured.push_back(v->formattedValue()); }});
    meta::FieldState description(assetField("AssetDescription"), controller);
    meta::FieldState status(assetField("Status"), controller);
    meta::FieldState number(assetField("AssetNumber"), controller);

    // A second keystroke before the first one's report.
    description.performUpdate(meta::makeUpdate(text("P")));
    // Sent without a turn of the event loop in between, so the second edit is made before the
    // store has reported the first. It must build on "P" being pending and not bring back the old
    // text.
    description.performUpdate(meta::makeUpdate(text("Pu")));
    status.performUpdate(meta::makeUpdate(text("Sold")));
    processPendingEvents();
    expectSettled(*controller, store, {{"AssetDescription", "Pu"}, {"Status", "Sold"}});

    // A keystroke while the rebuild is awaited gets a round of its own.
    control->reloadRequired = true;
    // Holds the rebuild caused by the next edit, so that the test can act while the controller
    // waits for it.
    control->buildGate.emplace();
    number.performUpdate(meta::makeUpdate(text("5")));
    processPendingEvents();
    ASSERT_TRUE(controller->handlingDirtyFields());
    // Drops what the first rounds captured; from here the log shows what happens to edits made
    // during the rebuild.
    log->captured.clear();
    status.performUpdate(meta::makeUpdate(text("Scrapped")));
    processPendingEvents();
    // Another publisher writes meanwhile, from the store's copy.
    const auto stored = ObjectRecordState::cast(store.get(assetRecordKey()));
    // Another publisher, starting from the store's copy, changes a third field. The rebuild must
    // not publish its older copy over this when it ends.
    store.report(stored->update(stored->record().updated({{"AssetDescription", meta::makeUpdate(text("Other"))}})));
    processPendingEvents();
    control->buildGate->complete();
    control->buildGate.reset();
    control->reloadRequired = false;
    processPendingEvents();
    // The keystroke made during the wait is captured once. The other publisher's change is taken
    // over without a command, as it was not made in this form.
    EXPECT_EQ(log->captured, (std::vector<std::string>{"Scrapped"}));
    // The three fields come from three sources: the other publisher, the edit during the wait, and
    // the edit that started the rebuild.
    expectSettled(*controller, store, {{"AssetDescription", "Other"}, {"Status", "Scrapped"}, {"AssetNumber", "5"}});
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Only the load's publish writes the stash; edits reach it by the store's own pass.
    EXPECT_EQ(std::count_if(store.written.begin(), store.written.end(),
                            [](const RecordStatePtr &s) { return s->status() != StashItemStatus::NotStashed; }),
              1);
}

TEST_F(RecordControllerTest, AReloadInTheTurnOfAnEditStartsFromTheEdit)
{
    // As a job's end does: its callback writes the job's data, then the controller reloads
    // before the store has taken the write.
    auto controller = open();
    meta::FieldState description(assetField("AssetDescription"), controller);
    description.performUpdate(meta::makeUpdate(text("Written at the job's end")));
    // Called in the same turn as the edit, before the store has taken it. A load that started from
    // the store's copy alone would lose the text.
    controller->refresh();
    processPendingEvents();
    EXPECT_FALSE(controller->refreshing());
    expectSettled(*controller, store, {{"AssetDescription", "Written at the job's end"}});
}

class TestJobMonitor final : public record::JobMonitor {
public:
    using JobMonitor::JobMonitor;
    // A value stands for a running job, nothing for its end. The controller learns of both through
    // setValue, so a test drives it by calling set.
    void set(std::optional<std::string> jobId)
    {
        if (!jobId) {
            setValue(std::nullopt);
            return;
        }
        miravolt_api::JobState job;
        job.mutable_job_key()->set_job_id(*jobId);
        setValue(job);
    }
};

TEST_F(RecordControllerTest, ReloadsWhenTheObjectsJobEndsAndOnceMoreForRefreshesWhileItRuns)
{
    TestJobMonitor *monitor = nullptr;
    // The factory has to be installed before the controller is opened, since that is when the
    // monitor is made. The test keeps a plain pointer to it, which does not own it.
    record::installJobMonitorFactory([&](const meta::RecordKey &key) {
        auto made = std::make_unique<TestJobMonitor>(key);
        monitor = made.get();
        return made;
    });
    auto controller = open();
    ASSERT_NE(monitor, nullptr);
    const int loads = control->loads;

    monitor->set("A");
    EXPECT_TRUE(controller->hasRunningJob());
    // Job B takes over from A without a gap, so this is no end and leads to no reload.
    monitor->set("B");
    ASSERT_TRUE(controller->runningJobKey().has_value());
    EXPECT_EQ(controller->runningJobKey()->job_id(), "B");
    processPendingEvents();
    EXPECT_EQ(control->loads, loads) << "a job following another only updates the key";

    control->loadGate.emplace();
    // The end of the job starts a reload within this very call, as the checks below run without a
    // turn of the event loop.
    monitor->set(std::nullopt);
    EXPECT_TRUE(controller->refreshing());
    EXPECT_FALSE(controller->runningJobKey().has_value());
    EXPECT_EQ(control->loads, loads + 1);
    monitor->set(std::nullopt);
    // Two requests arrive during the load, the job's end and the refresh. They are merged into one
    // further load, so the total is two and not three.
    controller->refresh();
    EXPECT_EQ(control->loads, loads + 1) << "the next one waits for the running one";
    control->loadGate->complete();
    control->loadGate.reset();
    processPendingEvents();
    EXPECT_EQ(control->loads, loads + 2);
    EXPECT_FALSE(controller->refreshing());
    // Completes when the queued load is through too, not after the first one.
    EXPECT_TRUE(controller->refreshDone().isCompleted());

    controller->dispose();
    controller->refresh();
    // The controller has been disposed, so the test stops using the monitor it was watching.
    monitor = nullptr;
    EXPECT_EQ(control->loads, loads + 2) << "nothing after dispose";
}

TEST_F(RecordControllerTest, ARefreshAskedForWhileOneRunsRunsOnceMoreAfterItAndItsAnswerIsTheCallersAndTheForms)
{
    // A press of Refresh while the page's own reload runs: that reload may have asked the
    // server before the record changed there.
    for (const int presses : {0, 1, 2, 3}) {
        SCOPED_TRACE(presses);
        // The loop changes the description, the failure and the gate, so each number of presses
        // begins by resetting them.
        control->description = "Pump";
        control->buildFailure.reset();
        control->loadGate.reset();
        auto controller = open();
        ListenerCount told(*controller);
        const int loads = control->loads;
        // The running reload will be refused, so its answer can be told apart from that of the
        // reload the press asked for.
        control->buildFailure = std::make_shared<const meta::GrpcServiceError>(13, "Asset record is locked", "h");
        // Kept under a name of its own. The gate in control is replaced below for the second load,
        // and this one must still be there to release the first.
        meta::Completion<> firstGate;
        control->loadGate = firstGate;
        controller->refresh();
        EXPECT_TRUE(controller->refreshing());
        EXPECT_EQ(control->loads, loads + 1);
        // Fetched while the first reload runs. A caller holding it must not be answered until the
        // reloads asked for meanwhile have ended.
        const meta::Completion<> awaited = controller->refreshDone();
        std::string answered;
        // The coroutine gets what it needs as parameters, which are copied into its frame. The
        // lambda object is gone after this statement, so captures would be left dangling once the
        // coroutine has suspended.
        auto caller = [](meta::Completion<> done, RecordController::Ptr c, std::string *out) -> QCoro::Task<void> {
            co_await done;
            *out = descriptionOf(c->currentState()) + (c->currentState()->result() ? " refused" : "");
        }(awaited, controller, &answered);

        for (int i = 0; i < presses; ++i)
            controller->refresh();
        // As the application's store may while it writes: no active copy when the running
        // reload ends.
        store.unloadRecordState(assetRecordKey());
        processPendingEvents();
        // Set before the first load is released, so the second one stops in its turn and the state
        // between the two can be checked.
        control->loadGate.emplace();
        firstGate.complete();
        processPendingEvents();
        ASSERT_TRUE(held(*controller)->result().has_value()) << "the running reload's answer comes first";
        // Without a press one load runs, with one, two or three presses two.
        EXPECT_EQ(control->loads, loads + (presses > 0 ? 2 : 1)) << "one more, however many presses";
        // With no press, the first answer is the last and the caller has it. Otherwise the caller
        // goes on waiting, although a refusal is already known.
        EXPECT_EQ(awaited.isCompleted(), presses == 0);
        EXPECT_EQ(controller->refreshing(), presses > 0);
        if (presses == 0) {
            EXPECT_EQ(answered, "Pump refused");
            // The rest of the loop body is about the second reload, which does not exist without a
            // press.
            continue;
        }
        EXPECT_TRUE(answered.empty());
        ASSERT_TRUE(controller->currentState()->op().has_value())
            << "the press's reload keeps its own state over the report of the first one's answer";
        EXPECT_EQ(controller->currentState()->op()->status, meta::StashItemOperationStatus::Retrieving);

        // The server's record changed and the refusal is over by the time the press's reload asks.
        control->description = "Changed on the server";
        control->buildFailure.reset();
        const int toldBefore = told.count;
        control->loadGate->complete();
        control->loadGate.reset();
        processPendingEvents();
        EXPECT_EQ(control->loads, loads + 2);
        EXPECT_FALSE(controller->refreshing());
        EXPECT_TRUE(awaited.isCompleted());
        // The caller wakes up to the later answer, with the new text and without the mark for a
        // refusal.
        EXPECT_EQ(answered, "Changed on the server");
        EXPECT_FALSE(held(*controller)->result().has_value());
        // It is not enough that the state is right: a form redraws when told, so there has to be a
        // notification after the second answer.
        EXPECT_GT(told.count, toldBefore) << "the form is told of the later answer";
        EXPECT_EQ(descriptionOf(store.get(assetRecordKey())), "Changed on the server");

        // A refresh with none running starts at once, as before.
        control->loadGate.emplace();
        controller->refresh();
        EXPECT_TRUE(controller->refreshing());
        // The third load is counted at once, before the event loop turns, so no old request was
        // left to wait for.
        EXPECT_EQ(control->loads, loads + 3);
        control->loadGate->complete();
        control->loadGate.reset();
        processPendingEvents();
        EXPECT_FALSE(controller->refreshing());
        EXPECT_EQ(control->loads, loads + 3);
    }

    // A press still waiting when the page is disposed runs no reload.
    control->buildFailure.reset();
    control->loadGate.reset();
    auto controller = open();
    const int loads = control->loads;
    control->loadGate.emplace();
    controller->refresh();
    controller->refresh();
    // One reload is running and one is waiting. dispose cancels the waiting one, and the running
    // one is allowed to end.
    controller->dispose();
    control->loadGate->complete();
    control->loadGate.reset();
    processPendingEvents();
    EXPECT_EQ(control->loads, loads + 1);
    // Callers waiting for the refresh are released by the end of the first one. Otherwise they
    // would hang on a page that no longer exists.
    EXPECT_TRUE(controller->refreshDone().isCompleted());
}

TEST_F(RecordControllerTest, TheConnectionComingBackReloadsARecordWhoseLoadFailedForWantOfIt)
{
    // A cancelled call counts as a missing connection, so the record is left in the state that
    // loadFailed recognises.
    control->buildFailure = errOf(meta::ErrStatusCode::cancelled);
    auto controller = open();
    ASSERT_TRUE(store::loadFailed(*controller->heldState()));
    const int loads = control->loads;
    // Losing the connection also emits the signal, but there is nothing to gain from a reload
    // then.
    Q_EMIT network.store().connectionChanged(false);
    EXPECT_EQ(control->loads, loads);
    control->buildFailure.reset();
    Q_EMIT network.store().connectionChanged(true);
    processPendingEvents();
    EXPECT_EQ(control->loads, loads + 1);
    EXPECT_FALSE(store::loadFailed(*controller->heldState()));

    // A record that holds values stays as it is.
    control->buildFailure = errOf(meta::ErrStatusCode::cancelled);
    // The record has been loaded by now, so this failure leaves it with values on the page.
    controller->refresh();
    processPendingEvents();
    ASSERT_TRUE(store::loadFailed(*controller->heldState()));
    Q_EMIT network.store().connectionChanged(true);
    processPendingEvents();
    // The refresh above is the second load. The connection coming back adds none, although
    // loadFailed is true, because a reload would disturb a page that can be used.
    EXPECT_EQ(control->loads, loads + 2);
}

class ForgetRecorder : public meta::StoreBase {
public:
    ForgetRecorder()
    {
        // Notes the keys as text, so they can be compared directly with toString of the expected
        // key.
        on(store::forgetPinned, [this](const meta::RecordKey &key) { forgotten.push_back(key.toString()); });
    }
    std::vector<std::string> forgotten;
};

TEST_F(RecordControllerTest, ALoadedObjectIsMadeCurrentAndPinnedUnlessItsTypeIsNotPinned)
{
    // Both recorders are set up before the first page is opened, as the pins are sent during the
    // load.
    PinRecorder pins;
    ForgetRecorder forget;
    auto asset = open();
    EXPECT_EQ(record::currentObjectPage().current(), assetRecordKey());
    // Two separate actions for one load, in this order: the recent list first, then the active
    // pin.
    EXPECT_EQ(pins.calls, (std::vector<std::string>{"recent Pump", "active Pump"}));

    pins.calls.clear();
    // Neither a contractor nor the parts of the settings page (reached only through it).
    for (const miravolt_api::ObjectType type : {miravolt_api::ObjectType_Settings, miravolt_api::ObjectType_ExtensionConfiguration}) {
        const meta::RecordKey part(meta::RecordType::Object, meta::objectKeyFor(type, {.id = 1}));
        auto opened = open(part);
        // Becoming the current object does not depend on being pinned: these pages are current and
        // still leave no pin.
        EXPECT_EQ(record::currentObjectPage().current(), part);
        EXPECT_TRUE(pins.calls.empty()) << miravolt_api::ObjectType_Name(type);
    }
    const meta::RecordKey contractor(meta::RecordType::Object,
                                     meta::objectKeyFor(miravolt_api::ObjectType_Contractor, {.id = 4}));
    auto other = open(contractor);
    EXPECT_EQ(record::currentObjectPage().current(), contractor);
    EXPECT_TRUE(pins.calls.empty());

    // The server says that the record does not exist, so a pin to it would lead nowhere.
    control->buildFailure = std::make_shared<const meta::GrpcServiceError>(5, "Asset with id '99' not found", "h");
    auto missing = open(assetRecordKey(99));
    EXPECT_EQ(forget.forgotten, (std::vector<std::string>{assetRecordKey(99).toString()}));
    EXPECT_TRUE(pins.calls.empty());
    // A failed load does not become the current object; the contractor opened before it stays.
    EXPECT_EQ(record::currentObjectPage().current(), contractor);
}

class TestSelection final : public record::SelectionSource {
public:
    miravolt_api::ObjectType initializeObjectType() const override { return miravolt_api::ObjectType_Action; }
    std::string stringContainingSelectedObjectIDs() const override { return ids; }
    // Public, so a test can change the selection and then emit selectionChanged itself.
    std::string ids = "[12, 57]";
};

TEST_F(RecordControllerTest, TheRecordOfASelectionFollowsItUntilDisposed)
{
    TestSelection selection;
    // Has to be provided in the context before the controller is made, as that is where it finds
    // the selection.
    meta::provide<record::SelectionSource>(&context, &selection);
    // The key names a type and a parent, asset 3, but no id; the selection supplies the rest
    // later.
    const meta::RecordKey parent(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action),
                                 std::nullopt, assetKey(3));
    control->key = parent;
    auto controller = RecordController::forMultiple(&context, parent, service(), &context);
    processPendingEvents();
    EXPECT_EQ(controller->jobMonitor(), nullptr);
    EXPECT_EQ(controller->multipleSelectionController(), &selection);
    ListenerCount told(*controller);
    // Taken after the load, so that a write caused by following the selection would show up.
    const std::size_t written = store.written.size();

    Q_EMIT selection.selectionChanged();
    EXPECT_EQ(controller->objectKey().objecttype(), miravolt_api::ObjectType_Action);
    // The ids go into the key as text, taken from the source as it stands. The key changes within
    // the signal, without waiting for the event loop.
    EXPECT_EQ(controller->objectKey().stringvalue(), "[12, 57]");
    ASSERT_TRUE(controller->recordKey().parentObjectKey().has_value());
    // The parent has to survive the change of key, or the record would lose its link to asset 3.
    EXPECT_EQ(controller->recordKey().parentObjectKey()->SerializeAsString(), assetKey(3).SerializeAsString());
    EXPECT_EQ(controller->currentState()->recordKey(), controller->recordKey());
    processPendingEvents();
    EXPECT_EQ(told.count, 0);
    // Following the selection is a change of key alone: the listeners are not told and the store
    // gets no write.
    EXPECT_EQ(store.written.size(), written);

    const int models = control->models;
    controller->dispose();
    EXPECT_EQ(controller->heldState()->i(), 0);
    selection.ids = "[1]";
    Q_EMIT selection.selectionChanged();
    // After dispose the controller no longer listens, so the key keeps the last selection it
    // followed.
    EXPECT_EQ(controller->objectKey().stringvalue(), "[12, 57]");
    store.report(stateWith(controller->recordKey(), 40, "Late"));
    processPendingEvents();
    // The late report has counter 40 and would be taken by a live controller. The 0 left by
    // dispose shows that it was ignored.
    EXPECT_EQ(controller->heldState()->i(), 0);
    controller->refresh();
    // A second dispose has to be harmless, and the refresh before it makes no model.
    controller->dispose();
    EXPECT_EQ(control->models, models);
    EXPECT_EQ(told.count, 0);
}

TEST_F(RecordControllerTest, WhenLoadedAnswersAtOnceForAnItemAndFalseWhenDisposedFirst)
{
    auto asset = open();
    // The asset has been loaded, so the answer is there without a turn of the event loop.
    EXPECT_TRUE(record::whenLoaded(asset).isCompleted());
    // A type without an id names no item, so there is nothing to load and the controller stays not
    // loaded.
    miravolt_api::ObjectKey typeOnly;
    typeOnly.set_objecttype(miravolt_api::ObjectType_Asset);
    auto blank = open(meta::RecordKey(meta::RecordType::Object, typeOnly));
    EXPECT_FALSE(blank->loaded());
    const meta::Completion<bool> done = record::whenLoaded(blank);
    EXPECT_FALSE(done.isCompleted());
    blank->dispose();
    processPendingEvents();
    // Disposing has to complete the wait with false. Were it left open, a coroutine waiting for
    // the record would never go on.
    ASSERT_TRUE(done.isCompleted());
    EXPECT_FALSE(done.value());
}

} // namespace
