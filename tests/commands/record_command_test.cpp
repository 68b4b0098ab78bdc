// The record command's checks, its record key, the page-opening prepare step and what a run
// refreshes afterwards.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_page.h"

#include "record/controller_seams.h"
#include "record/object_state.h"
#include "record/record_controller.h"
#include "record/record_model.h"

#include "api/network/network_status.h"
#include "meta/runtime/provider.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_record_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QObject>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace record_command_test {

using namespace command_testing;
using commands::FormState;
using commands::RecordCommandPtr;

// One case of the checks: what goes into the spec and the caller, followed by what is expected. An
// empty function means that the command has no such test of its own, and the caller's type alone
// decides at that step.
struct CheckRow {
    std::string name;
    std::vector<miravolt_api::ObjectType> types;
    miravolt_api::ObjectType callerType;
    std::function<bool(const record::CallerParameters &)> available;
    std::function<bool(const record::CallerParameters &)> enabled;
    bool createThrows = false;
    // Expected: the getters, whether the command was built, and the posted failure.
    std::optional<bool> availableGetter;
    // Left empty where the enablement test, or the availability test before it, throws; the getter
    // is then not called.
    std::optional<bool> enabledGetter;
    // True once createCommand has been entered, even if it then throws.
    bool built;
    // Empty when the run must post no failure at all; the message is then not looked at.
    std::optional<meta::ErrStatusCode> status;
    std::string message;
};

bool refuses(const record::CallerParameters &) { return false; }
// Used for availability in one row and for enablement in another; the two are told apart by the
// failure's message, which names the test that threw.
bool throwsBoom(const record::CallerParameters &) { throw std::runtime_error("boom"); }

// Each row gets its own store, error list and command, asks the getters and then runs the command,
// so the getters and the run are held to the same expectations.
TEST(RecordCommandChecksTest, TableOfChecks)
{
    using miravolt_api::ObjectType_Asset;
    using miravolt_api::ObjectType_Defect;
    using miravolt_api::ObjectType_None;
    using S = meta::ErrStatusCode;
    // The rows follow the order of the checks: caller type, availability, enablement, creation.
    // ObjectType_None as the listed type passes a defect although the availability test refuses,
    // while an asset command refuses the same defect with no test set. An unavailable command is
    // not enabled either, and a refusal gives not_found where a throwing test gives unimplemented.
    const std::vector<CheckRow> rows{
        {"only ObjectType_None: available although the factory's test answers false", {ObjectType_None}, ObjectType_Defect,
         refuses, {}, false, true, true, true, std::nullopt, ""},
        {"a caller type not listed", {ObjectType_Asset}, ObjectType_Defect, {}, {}, false, false, false, false,
         S::not_found, "Test Command is not available"},
        {"the factory's availability fails", {ObjectType_Asset}, ObjectType_Asset, refuses, {}, false, false, false, false,
         S::not_found, "Test Command is not available"},
        {"a failed enablement", {ObjectType_Asset}, ObjectType_Asset, {}, refuses, false, true, false, false, S::not_found,
         "Test Command is disabled"},
        {"a throwing availability test", {ObjectType_Asset}, ObjectType_Asset, throwsBoom, {}, false, std::nullopt, std::nullopt, false,
         S::unimplemented, "commandAvailable failed, err: boom"},
        {"a throwing enablement test", {ObjectType_Asset}, ObjectType_Asset, {}, throwsBoom, false, true, std::nullopt, false,
         S::unimplemented, "commandEnabled failed, err: boom"},
        {"a throwing createCommand", {ObjectType_Asset}, ObjectType_Asset, {}, {}, true, true, true, true, S::unhandled,
         "create broke"},
    };
    for (const CheckRow &row : rows) {
        SCOPED_TRACE(row.name);
        FakeCommandStore store;
        RecordedErrors errors;
        int built = 0;
        TestSpec spec = testSpec();
        spec.objectTypes = row.types;
        spec.commandAvailable = row.available;
        spec.commandEnabled = row.enabled;
        // The row's flag is copied into the lambda, while the counter is shared with the loop
        // body, which reads it after the run.
        spec.createCommand = [&built, throws = row.createThrows](meta::RecordKey key,
                                                                 record::CallerParameters) -> QCoro::Task<TextCommand> {
            // Counted before the throw, so the row with the failing createCommand expects `built`
            // to be true and still expects a failure.
            ++built;
            if (throws)
                throw std::runtime_error("create broke");
            co_return textCommand(key.toString());
        };
        const RecordCommandPtr command = commands::makeRecordCommand(std::move(spec));
        const record::CallerParameters caller =
            callerOf(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(row.callerType, {.id = 8})));
        // An expectation left empty skips the getter. Rows with a throwing test use this and are
        // judged by their run alone.
        if (row.availableGetter) {
            EXPECT_EQ(command->commandAvailable(caller), *row.availableGetter);
        }
        if (row.enabledGetter) {
            EXPECT_EQ(command->commandEnabled(caller), *row.enabledGetter);
        }

        testing_support::runTask(command->run(nullptr, caller, nullptr));

        EXPECT_EQ(built > 0, row.built);
        if (!row.status) {
            EXPECT_TRUE(errors.posted.empty());
            continue;
        }
        // Exactly one failure: a command stopped by one check must not post again for the checks
        // after it.
        ASSERT_EQ(errors.posted.size(), 1u);
        EXPECT_EQ(errors.posted[0].key, caller.recordKey) << "posted for the caller's key";
        EXPECT_EQ(errors.posted[0].status(), *row.status);
        EXPECT_EQ(errors.posted[0].message(), row.message);
        // An unhandled failure comes from createCommand, which runs after the checks have passed,
        // so the claim of an untouched store is made for refusals alone.
        if (row.status != meta::ErrStatusCode::unhandled) {
            EXPECT_TRUE(store.events.empty()) << "nothing is recorded for a refused command";
        }
    }
}

// A message made at once (createAtOnce, no coroutine) reaches the prepare step as an awaited one
// does, and what its function throws is the run's failure, posted for the caller.
TEST(RecordCommandChecksTest, AMessageMadeAtOnceIsTheFormsAndWhatItThrowsTheRunsFailure)
{
    // The same spec is run twice, once returning a message and once throwing, so the function's
    // outcome is the one difference between the passes.
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throwing" : "made");
        FakeCommandStore store;
        RecordedErrors errors;
        std::vector<std::string> prepared;
        TestSpec spec = testSpec();
        // Cleared so that the message can come from createAtOnce and from nothing else.
        spec.createCommand = {};
        spec.createAtOnce = [throws](const meta::RecordKey &key, const record::CallerParameters &) {
            if (throws)
                throw std::runtime_error("create broke");
            return textCommand("at once " + key.toString());
        };
        // Takes the place of the default prepare step and ignores the send function; what it notes
        // is therefore the message as the form carries it, with nothing sent.
        spec.prepareCommand = [&prepared](QObject *, FormState form, commands::SendFunction) -> QCoro::Task<void> {
            prepared.push_back(commands::commandOf<TextCommand>(form).value());
            co_return;
        };
        const RecordCommandPtr command = commands::makeRecordCommand(std::move(spec));
        const record::CallerParameters caller = assetCaller();

        testing_support::runTask(command->run(nullptr, caller, nullptr));

        if (!throws) {
            // The function is given the command key made from the caller, not the caller's own
            // key: the text holds the former, while a failure is posted for the latter.
            EXPECT_EQ(prepared, std::vector<std::string>{"at once " + commandKeyOf(caller.recordKey).toString()});
            EXPECT_TRUE(errors.posted.empty());
            continue;
        }
        // The throw happens before there is a form, so the prepare step must not have been
        // reached.
        EXPECT_TRUE(prepared.empty());
        ASSERT_EQ(errors.posted.size(), 1u);
        EXPECT_EQ(errors.posted[0].key, caller.recordKey);
        EXPECT_EQ(errors.posted[0].status(), meta::ErrStatusCode::unhandled);
        EXPECT_EQ(errors.posted[0].message(), "create broke");
    }
}

TEST(RecordCommandChecksTest, CaptionsAndText)
{
    TestSpec spec = testSpec();
    spec.objectTypes = {miravolt_api::ObjectType_Asset, miravolt_api::ObjectType_Defect};
    // The spec is copied and not moved here, because it is changed and used for a second command
    // below.
    const RecordCommandPtr fixed = commands::makeRecordCommand(spec);
    EXPECT_EQ(fixed->getCaption(assetCaller()), "Test Command");
    EXPECT_EQ(fixed->toString(), "Test Command(for: [ObjectType_Asset, ObjectType_Defect])");
    // Once set, this takes the place of the fixed caption. It gets the caller, so one command can
    // read differently for each object: asset 4 here has its key in the text.
    spec.dynamicCaption = [](const record::CallerParameters &caller) -> std::optional<std::string> {
        return "Run on " + caller.recordKey.toString();
    };
    const RecordCommandPtr dynamic = commands::makeRecordCommand(spec);
    EXPECT_EQ(dynamic->getCaption(assetCaller(4)), "Run on " + assetCallerKey(4).toString());
    // The task drawer reads it through the record library's entry.
    EXPECT_EQ(record::getCaption(commands::commandEntry(dynamic), assetCaller(4)), "Run on " + assetCallerKey(4).toString());
}

// Keys.

meta::RecordKey callerWithKeys()
{
    // Three different ids make a mixed-up key visible: 3 is the object, 30 the second object and 1
    // the parent.
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}),
                           meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 30}),
                           meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 1}));
}

TEST(RecordCommandKeysTest, AnEntityKeyIsTheCallersKeysAsACommandOfTheId)
{
    FakeCommandStore store;
    const RecordCommandPtr command = commands::makeRecordCommand(testSpec());
    const meta::RecordKey caller = callerWithKeys();
    const meta::RecordKey key = commands::initEntityKey("test_command", callerOf(caller));
    EXPECT_EQ(key.type(), meta::RecordType::Command);
    EXPECT_EQ(key.typeParameter(), "test_command");
    // The arguments stand in the order object, second object, parent, so all three of the caller's
    // keys are expected to survive; the record type and the command id are what changes.
    EXPECT_EQ(key, meta::RecordKey(meta::RecordType::Command, caller.objectKey(), caller.objectKey2(),
                                   caller.parentObjectKey(), "test_command"));

    // A second run on the same object works on the same command record: it replaces the first.
    testing_support::runTask(command->run(nullptr, callerOf(caller), nullptr));
    testing_support::runTask(command->run(nullptr, callerOf(caller), nullptr));
    EXPECT_EQ(store.active.size(), 1u);
    // The front is the first state of the first run and the back the last state of the second, so
    // equal keys here span both runs.
    EXPECT_EQ(store.states.front()->recordKey(), store.states.back()->recordKey());
}

TEST(RecordCommandKeysTest, ASubEntityKeyIsNewForEachRunUnlessTheCallerBringsOne)
{
    // The keys hold their creation time, so the test needs a clock that it can move itself.
    testing_support::FakeClock clock;
    FakeCommandStore store;
    TestSpec spec = testSpec();
    spec.initKey = commands::initSubEntityKey(miravolt_api::ObjectType_Document);
    const RecordCommandPtr command = commands::makeRecordCommand(std::move(spec));

    testing_support::runTask(command->run(nullptr, assetCaller(), nullptr));
    // Without this step both runs would happen at the same time of the fake clock, and their keys
    // would have nothing to tell them apart.
    clock.advance(std::chrono::seconds(2));
    testing_support::runTask(command->run(nullptr, assetCaller(), nullptr));
    ASSERT_EQ(store.active.size(), 2u) << "each run has a working copy of its own";
    const meta::RecordKey first = store.states.front()->recordKey();
    ASSERT_TRUE(first.objectKey2());
    EXPECT_EQ(first.objectKey2()->objecttype(), miravolt_api::ObjectType_Document);
    EXPECT_TRUE(meta::isNewItem(first)) << "a key holding its creation time, not an id";

    // A caller's own second key is kept.
    const meta::RecordKey caller = callerWithKeys();
    // The key function is called directly here, without a run: the caller already has 30 as its
    // second key, and no new document key may take its place.
    const auto kept = commands::initSubEntityKey(miravolt_api::ObjectType_Document)("test_command", callerOf(caller)).objectKey2();
    ASSERT_TRUE(kept);
    EXPECT_EQ(meta::objectKeyString(*kept), meta::objectKeyString(*caller.objectKey2()));
}

TEST(RecordCommandKeysTest, ThePageOpensOnTheKeyWithoutTheParentTitledWithTheCaption)
{
    FakeCommandStore store;
    // What one call to show a command received. The page is kept as the function that builds it,
    // so the test can decide when to call it.
    struct Shown {
        meta::RecordKey key;
        std::string title;
        commands::CommandPageWidget page;
    };
    std::vector<Shown> shown;
    commands::CommandDependencies recording;
    // Stands in for the navigation: the call is written down and finishes at once, and no page is
    // opened.
    recording.showCommand = [&shown](QObject *, meta::RecordKey key, commands::CommandPageWidget page,
                                     std::string title) -> QCoro::Task<void> {
        shown.push_back({std::move(key), std::move(title), std::move(page)});
        co_return;
    };
    commands::ScopedCommandDependencies dependencies(std::move(recording));
    std::vector<std::string> built;
    TestSpec spec = testSpec();
    // The prepare step gets a title and a builder. The builder notes the form's message and checks
    // that it was given something to send with; it may return null because nothing here shows the
    // widget.
    spec.prepareCommand = commands::buildViewPrepareRecordCommand(
        "Test Command Page", [&built](QWidget *, FormState form, commands::SendFunction send) -> QWidget * {
            built.push_back(commands::commandOf<TextCommand>(form).value());
            EXPECT_TRUE(send);
            return nullptr;
        });
    const RecordCommandPtr command = commands::makeRecordCommand(std::move(spec));

    const meta::RecordKey caller = callerWithKeys();
    testing_support::runTask(command->run(nullptr, callerOf(caller), nullptr));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Test Command Page");
    EXPECT_EQ(shown[0].key, meta::RecordKey(meta::RecordType::Command, caller.objectKey(), caller.objectKey2(),
                                            std::nullopt, "test_command"));
    // The caller has parent 1, and the key made by initEntityKey keeps it, so it is the
    // page-opening step that has to leave it out.
    EXPECT_FALSE(shown[0].key.parentObjectKey());
    EXPECT_TRUE(store.events.empty()) << "nothing is sent before the page submits";
    // The route's page is the factory's page for the form.
    shown[0].page(nullptr);
    EXPECT_EQ(built, std::vector<std::string>{commandKeyOf(caller).toString()});
}

// After a run.

// A record model that only counts its loads.
class CountingModel final : public record::RecordModel {
public:
    // Holds the counter by reference, since the controller creates and owns its models; the
    // counter has to outlive them.
    CountingModel(meta::RecordKey key, int &loads) : m_key(std::move(key)), m_loads(loads) {}
    const meta::RecordKey &recordKey() const override { return m_key; }
    // Answers with a failure in place of a form, as these tests look at loads and not at what a
    // record displays.
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override
    {
        co_return meta::Result<record::RecordFormDescription>(serverFailure("no form here"));
    }

protected:
    // Counts before answering with an empty success, so each load that is started shows up in the
    // counter.
    QCoro::Task<meta::Result<>> loadImpl() override
    {
        ++m_loads;
        co_return meta::Result<>::empty();
    }

private:
    meta::RecordKey m_key;
    int &m_loads;
};

// Starts with asset 5 selected, so that an empty key list afterwards proves a clearing. Refreshes
// are counted, which lets a test also notice one too many.
class FakeSelection final : public record::SelectionSource {
public:
    using record::SelectionSource::SelectionSource;
    miravolt_api::ObjectType initializeObjectType() const override { return miravolt_api::ObjectType_Asset; }
    // A fixed text that matches the initial key; it does not follow `keys` when the selection is
    // cleared.
    std::string stringContainingSelectedObjectIDs() const override { return "[5]"; }
    std::vector<miravolt_api::ObjectKey> selectedObjectKeys() const override { return keys; }
    void clearSelection() override { keys.clear(); }
    void refreshList() override { ++refreshes; }

    std::vector<miravolt_api::ObjectKey> keys{meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 5})};
    int refreshes = 0;
};

// One run and its effect on the selection. The first two flags choose where it fails, before the
// prepare step or in the send; the last two have no default, as they are the expected outcome.
struct AfterRunRow {
    std::string name;
    miravolt_api::ObjectType callerType = miravolt_api::ObjectType_Asset;
    bool refuse = false;
    bool sendFails = false;
    bool selectionCleared;
    bool listRefreshed;
};

TEST(RecordCommandAfterRunTest, TheSelectionAfterARun)
{
    // What counts is whether the prepare step was completed. A refused command leaves selection
    // and list alone, while a failed send still clears and refreshes, its failure being posted
    // separately. A cyclic action refreshes the list but keeps its selection.
    const std::vector<AfterRunRow> rows{
        {"a run that does not fail", miravolt_api::ObjectType_Asset, false, false, true, true},
        {"a failed check", miravolt_api::ObjectType_Asset, true, false, false, false},
        {"a failed send after a completed prepare", miravolt_api::ObjectType_Asset, false, true, true, true},
        {"a cyclic action caller", miravolt_api::ObjectType_CyclicAction, false, false, false, true},
    };
    for (const AfterRunRow &row : rows) {
        SCOPED_TRACE(row.name);
        FakeCommandStore store;
        RecordedErrors errors;
        // The selection is provided on the page and the command is run from the drawer, a child of
        // it, so it has to be found through the parent. The drawer is declared last and destroyed
        // first, which takes it off the page before the page would delete its children.
        QObject page;
        FakeSelection selection;
        meta::provide<record::SelectionSource>(&page, &selection);
        QObject drawer(&page);
        TestSpec spec = testSpec();
        spec.objectTypes = {row.callerType};
        if (row.refuse)
            spec.commandAvailable = refuses;
        // The flag is copied into the lambda, so the send does not depend on the row after it has
        // been built.
        spec.sendCommand = [fails = row.sendFails](FormState, TextCommand) -> QCoro::Task<meta::Result<NumberResult>> {
            if (fails)
                co_return meta::Result<NumberResult>(serverFailure());
            co_return meta::Result<NumberResult>::success(numberResult(1));
        };
        const RecordCommandPtr command = commands::makeRecordCommand(std::move(spec));
        const record::CallerParameters caller =
            callerOf(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(row.callerType, {.id = 8})));

        testing_support::runTask(command->run(&drawer, caller, nullptr));

        EXPECT_EQ(selection.keys.empty(), row.selectionCleared);
        // The exact number is compared: a second refresh after one run would fail as well as a
        // missing one.
        EXPECT_EQ(selection.refreshes, row.listRefreshed ? 1 : 0);
    }
}

// A controller on an asset caller whose record the store holds, counting the record's loads.
struct ControlledCaller {
    ControlledCaller()
        : controller(record::RecordController::create(&context, caller, service, &context))
    {
        // Lets the work queued by the controller's creation run first. The counter is read after
        // that, so loads belonging to the setup are not taken for a refresh.
        testing_support::processPendingEvents();
        records.setActive(record::ObjectRecordState::notLoaded(caller));
        loadsBefore = loads;
    }
    // The body of a destructor runs before the members go, so the controller is disposed while the
    // context, the records and the service still exist.
    ~ControlledCaller() { controller->dispose(); }

    // Runs the command on the caller with the controller, and what it posts.
    void run(const RecordCommandPtr &command)
    {
        // Unlike the runs above, this one passes a controller, which is what gives the command a
        // record to refresh. The events are processed afterwards so that a load queued by the run
        // is counted too.
        testing_support::runTask(command->run(&context, callerOf(caller), controller.get()));
        testing_support::processPendingEvents();
    }
    // Compares with the count taken at the end of the constructor and says that there was a load,
    // not how many.
    bool loadedAgain() const { return loads > loadsBefore; }

    testing_support::FakeConnectivityService connectivity;
    // Refers to the connectivity service and is therefore declared after it.
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore records;
    FakeCommandStore store;
    record::UiContext context;
    int loads = 0;
    int loadsBefore = 0;
    const meta::RecordKey caller = assetCallerKey(8);
    // Each model made here, whatever its key, adds to the same counter. The lambda holds `this`,
    // so the object must stay where it was created.
    const record::RecordServiceWrapper service{[this](const meta::RecordKey &key, meta::Duration) {
        return std::make_unique<CountingModel>(key, loads);
    }};
    // Declared last because its initialiser uses the context, the caller and the service; members
    // are initialised in the order of their declaration, not in that of the constructor's list.
    const record::RecordController::Ptr controller;
};

TEST(RecordCommandAfterRunTest, TheCallersRecordIsRefreshedEvenAfterAFailure)
{
    ControlledCaller on;
    RecordedErrors errors;
    TestSpec spec = testSpec();
    // The command is stopped by its first checks, so nothing was sent that could have changed the
    // record, and the refresh is expected all the same.
    spec.commandAvailable = refuses;
    on.run(commands::makeRecordCommand(std::move(spec)));

    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_TRUE(on.loadedAgain()) << "the record is loaded again";
}

TEST(RecordCommandAfterRunTest, ARunThatOnlyOpensItsPageLeavesTheRecordUnloadedWhileASendLoadsItAgain)
{
    // `opensPage` chooses the prepare step, and `loadedAgain` is the expected result; in the two
    // rows they are opposites.
    struct Row {
        std::string name;
        bool opensPage;
        bool loadedAgain;
    };
    const std::vector<Row> rows{{"a command that only opens its page", true, false},
                                {"a command that sends at once", false, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        commands::CommandDependencies pages;
        int opened = 0;
        pages.showCommand = [&opened](QObject *, meta::RecordKey, commands::CommandPageWidget, std::string) -> QCoro::Task<void> {
            ++opened;
            co_return;
        };
        commands::ScopedCommandDependencies dependencies(std::move(pages));
        ControlledCaller on;
        TestSpec spec = testSpec();
        // The other row keeps the spec's default prepare step, which sends at once. Here the
        // builder may return null, since the fake showCommand counts the call and never builds the
        // page.
        if (row.opensPage)
            spec.prepareCommand = commands::buildViewPrepareRecordCommand(
                "Test Command Page", [](QWidget *, FormState, commands::SendFunction) -> QWidget * { return nullptr; });
        on.run(commands::makeRecordCommand(std::move(spec)));

        EXPECT_EQ(opened, row.opensPage ? 1 : 0);
        // The store stays empty exactly when a page was opened, so this one line checks both rows:
        // no events for the page, some for the send.
        EXPECT_EQ(on.store.events.empty(), row.opensPage) << "only the sending command reached the store";
        EXPECT_EQ(on.loadedAgain(), row.loadedAgain);
    }
}

} // namespace record_command_test
