// The relate and unrelate commands: when each is offered, the relations a pick makes online
// (sent, then the record cleared) and offline (joined with the stashed ones and stashed as a
// working copy), and the unrelate of a related-objects tab's selection.
#include "command_system_settings.h"
#include "command_test_support.h"
#include "query_session.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/record_command_registry.h"
#include "commands/relate_objects_command.h"
#include "commands/unrelate_objects_command.h"

#include "meta/log/console.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_service.h"
#include "meta/settings/settings_store.h"
#include "query/context_query.h"
#include "record/controller_seams.h"
#include "record/object_state.h"
#include "record/record_store_access.h"
#include "support/fake_record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wire/forms/text_form.h"

#include "miravolt_software/api_v4/relations.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace relation_command_tests {

using namespace command_testing;
using commands::FormState;
using commands::RecordCommandPtr;
using commands::SendResult;
using miravolt_api::ObjectType;
using miravolt_api::RelateCommand;

miravolt_api::ObjectKey objectKey(ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// Flattens the relations to "a>b" items with one space between them, in the message's own order,
// so a single string comparison checks the count, the order and both ends. A relation without a
// second object ends in ">-", and no relations give an empty string.
std::string relationsText(const google::protobuf::RepeatedPtrField<miravolt_api::ObjectRelation> &relations)
{
    std::string text;
    for (const miravolt_api::ObjectRelation &relation : relations)
        text += (text.empty() ? "" : " ") + meta::objectKeyString(relation.a()) + ">" +
                (relation.has_b() ? meta::objectKeyString(relation.b()) : std::string("-"));
    return text;
}

// Expected texts go through the same objectKeyString as relationsText, so the tests hold whatever
// form a key's text takes.
std::string keyText(ObjectType type, int id)
{
    return meta::objectKeyString(objectKey(type, id));
}

// Waits for the dispatch to finish, so the next availability check already sees the new value. The
// setting is not held by the fixture, so whoever turns it on has to turn it off again.
void setRequestMode(bool on)
{
    testing_support::runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableRequestMode()->update(on))).wait());
}

// The lock holds this one status. It is returned as pointer to const because a record state takes
// it as a shared, read-only value.
std::shared_ptr<const miravolt_api::Lock> lockOf(std::string status)
{
    auto lock = std::make_shared<miravolt_api::Lock>();
    lock->add_status(std::move(status));
    return lock;
}

// A caller of `type` and `id` with these stored fields.
record::CallerParameters caller(ObjectType type, int id, std::vector<meta::RecordFieldMap::Entry> fields = {})
{
    // The caller's key is read back from the loaded record rather than built a second time, so the
    // key and the record it travels with agree.
    meta::Record record = record_testing::loadedRecord(objectKey(type, id), std::move(fields));
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

// Adds a Permission of 11, which the commands under test accept for editing; the tests use 1 for a
// record that may not be edited. The value is appended after the fields in more, so a Permission
// passed there would end up in the list twice.
record::CallerParameters editable(ObjectType type, int id, std::vector<meta::RecordFieldMap::Entry> more = {})
{
    more.emplace_back("Permission", record_testing::integer(11));
    return caller(type, id, std::move(more));
}

// The selection of a related-objects tab: its type and the keys ticked, in order.
class TabSelection final : public record::SelectionSource {
public:
    ObjectType tabType = miravolt_api::ObjectType_None;
    // May mix types: the unrelate test puts a request among defects to see that the command
    // filters by the tab's type.
    std::vector<miravolt_api::ObjectKey> keys;

    miravolt_api::ObjectType initializeObjectType() const override { return tabType; }
    // Stays "[]" whatever keys holds. The unrelate test still expects the ticked objects, so the
    // command has to take them from selectedObjectKeys.
    std::string stringContainingSelectedObjectIDs() const override { return "[]"; }
    miravolt_api::ObjectType currentPageObjectType() const override { return tabType; }
    std::vector<miravolt_api::ObjectKey> selectedObjectKeys() const override { return keys; }
};

// Runs a command's steps without a window or a server. The object selector is replaced by one that
// answers from picks and logs the question in asked; the send passed by prepare keeps the form in
// sent; and the fake store logs what the command does to its records. A test sets picks and the
// offline switch, calls prepare, then reads sent, store and failure.
class RelationCommandsTest : public ::testing::Test {
protected:
    // The selector answers the first entry of picks, or nothing when picks is empty, which the
    // command sees as a cancelled choice. Several chosen objects are therefore one key with a list
    // of ids in its string value, not several entries in picks.
    RelationCommandsTest()
        : m_dependencies({.selectObjectWithSearch = [this](QObject *, const query::ContextQuery &query, std::string title)
                              -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> {
                              // Title and query context are joined with a space, so one string
                              // shows both what the user is asked and which objects are searched.
                              asked.push_back(title + " " + query.findQuery().context());
                              co_return picks.empty() ? std::nullopt : std::optional(picks.front());
                          }})
    {
        // This only sets up a session model with the given API version. Whether the commands take
        // themselves to be offline is decided by the offline switch below, so "online" cases use
        // connectOffline too.
        session.connectOffline({.apiVersion = "4.4.3"});
    }
    // Turns request mode off even when a failed assertion ended the test early; otherwise the
    // commands of later tests would be judged in request mode.
    ~RelationCommandsTest() override { setRequestMode(false); }

    // Runs the command's prepare step for the caller with a send that records the form.
    void prepare(const RecordCommandPtr &command, const record::CallerParameters &parameters, QObject *context = nullptr)
    {
        // The form that init builds goes straight on to prepareCommand together with the recording
        // send. The callback refers to the locals of prepare, which is sound because runTask below
        // finishes the task before they go out of scope.
        auto run = command->init(parameters, [&](FormState form) {
            return command->prepareCommand(context, std::move(form), [this](FormState sent) -> QCoro::Task<SendResult> {
                this->sent.push_back(commands::commandOf<RelateCommand>(sent));
                // The send is logged in the store's own event list, so a test can check its order
                // against the store's events, such as the clear that has to follow it.
                store.events.push_back("send");
                co_return SendResult::empty();
            });
        });
        // Runs the task to its end, so sent, store and failure can be read as soon as prepare
        // returns.
        const meta::Result<> outcome = testing_support::runTask(std::move(run));
        // Keeps the error's message, or "failed" when there is none. A later success does not
        // empty it, so an empty failure means that no prepare call of the test has failed so far.
        if (outcome.isFailure())
            failure = outcome.error() && outcome.error()->message() ? *outcome.error()->message() : "failed";
    }

    query_testing::ConnectedSession session;
    FakeCommandStore store;
    testing_support::FakeRecordStore records;
    OfflineSwitch offline;
    // Empty stands for a cancelled selector; only the first entry is used.
    std::vector<miravolt_api::ObjectKey> picks;
    std::vector<std::string> asked;
    std::vector<RelateCommand> sent;
    std::string failure;

private:
    // Declared last, so it is built after picks and asked and destroyed before them. The selector
    // it installs reaches both through the fixture pointer.
    commands::ScopedCommandDependencies m_dependencies;
};

// Goes through the offer rules as a table of small checks, then compares the unrelate commands at
// two API versions. Settings, session and locks carry over from one check to the next, so the
// order of the table matters.
TEST_F(RelationCommandsTest, EachCommandIsOfferedByItsOwnRule)
{
    const RecordCommandPtr actionToRequest = commands::newRelateActionToRequestCommand();
    const RecordCommandPtr requestToAction = commands::newRelateRequestToActionCommand();
    const RecordCommandPtr defectToAction = commands::newRelateDefectToActionCommand();
    const RecordCommandPtr actionToDefect = commands::newRelateActionToDefectCommand();
    const RecordCommandPtr requestToInspection = commands::newRelateRequestToAssetInspection();
    const RecordCommandPtr unrelateActionToRequest = commands::newUnrelateActionToRequestCommand();
    const auto request = editable(miravolt_api::ObjectType_Request, 1);
    // Gives the request's active state a "Completed" lock and returns the request unchanged. The
    // record's own fields say nothing of completion, so a command can only learn of it by looking
    // up the state in the record store.
    const auto completedRequest = [&] {
        records.setActive(std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 1}, request.record)
                              ->setRecordLock(lockOf("Completed")));
        return request;
    };

    // The check is a function rather than a ready value, because its setup must run in the loop
    // below, just before its own result is taken, and not while the table is being built.
    struct Case {
        std::string what;
        std::function<bool()> test;
        bool expected;
    };
    // A check that changes the session, the settings or the offline switch and does not restore
    // them sets the ground for those after it. For example, the check of a completed request's
    // unrelate being offered runs with the empty system settings left by the one before it.
    const std::vector<Case> cases{
        {"relate action to request", [&] { return actionToRequest->commandAvailable(request); }, true},
        {"... not in request mode", [&] { setRequestMode(true); const bool on = actionToRequest->commandAvailable(request); setRequestMode(false); return on; }, false},
        {"... a completed request without completed-request editing", [&] { systemSettings({}); return actionToRequest->commandAvailable(completedRequest()); }, false},
        {"... with editing but no request permission", [&] { systemSettings({{"CompletedRequestEditing", "true"}}); return actionToRequest->commandAvailable(completedRequest()); }, false},
        {"... with editing and request permission Edit", [&] {
             // Editing of completed requests and the session's request permission are both needed;
             // the two cases before this one each lack at least one of them.
             systemSettings({{"CompletedRequestEditing", "true"}});
             session.connectOffline({.requestPermission = "Edit"});
             // The result is kept in a local so that the session can go back to its default fields
             // before the check returns. Returning the call directly would leave the Edit
             // permission in place for the following checks.
             const bool on = actionToRequest->commandAvailable(completedRequest());
             session.connectOffline();
             return on; }, true},
        {"unrelate action to request: enabled by the same rule", [&] { systemSettings({}); return unrelateActionToRequest->commandEnabled(completedRequest()); }, false},
        {"... offered on a completed request", [&] { return unrelateActionToRequest->commandAvailable(completedRequest()); }, true},
        {"relate request to action: edit permission", [&] { return requestToAction->commandAvailable(editable(miravolt_api::ObjectType_Action, 1)); }, true},
        {"... without it", [&] { return requestToAction->commandAvailable(caller(miravolt_api::ObjectType_Action, 1, {{"Permission", record_testing::integer(1)}})); }, false},
        {"... a record without a permission value", [&] { return requestToAction->commandAvailable(caller(miravolt_api::ObjectType_Action, 1)); }, true},
        {"relate defect to action: edit permission and no lock", [&] { return defectToAction->commandAvailable(editable(miravolt_api::ObjectType_Action, 2)); }, true},
        {"... with a lock on the caller's state", [&] {
             // The lock set here stays in the record store for the rest of the test. The later
             // checks on actions use id 1, which has no lock, so they are not affected; a new
             // check on action 2 would be.
             const auto action = editable(miravolt_api::ObjectType_Action, 2);
             records.setActive(std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 1}, action.record)
                                   ->setRecordLock(lockOf("AtIssue")));
             return defectToAction->commandAvailable(action); }, false},
        {"relate action to defect: open defect", [&] { return actionToDefect->commandAvailable(editable(miravolt_api::ObjectType_Defect, 1)); }, true},
        {"... a completed defect", [&] { return actionToDefect->commandAvailable(editable(miravolt_api::ObjectType_Defect, 1, {{"CompletionDate", record_testing::text("2026-01-02")}})); }, false},
        {"relate request to inspection: 4.3.1 online", [&] { session.connectOffline({.apiVersion = "4.3.1"}); return requestToInspection->commandAvailable(caller(miravolt_api::ObjectType_AssetInspection, 1)); }, true},
        {"... 4.3.1 offline", [&] { offline.offline = true; const bool on = requestToInspection->commandAvailable(caller(miravolt_api::ObjectType_AssetInspection, 1)); offline.offline = false; return on; }, false},
        {"... 4.3.7 offline", [&] { session.connectOffline({.apiVersion = "4.3.7"}); offline.offline = true; const bool on = requestToInspection->commandAvailable(caller(miravolt_api::ObjectType_AssetInspection, 1)); offline.offline = false; return on; }, true},
        {"... 4.3.0 online", [&] { session.connectOffline({.apiVersion = "4.3.0"}); return requestToInspection->commandAvailable(caller(miravolt_api::ObjectType_AssetInspection, 1)); }, false},
    };
    // EXPECT rather than ASSERT, so one wrong rule does not hide the others; the text names the
    // check that failed.
    for (const Case &c : cases)
        EXPECT_EQ(c.test(), c.expected) << c.what;

    // The unrelate commands: their own tests, from API 4.2.0.
    struct Unrelate {
        // One row for each command: the editable caller it is tried on, the expected offer at
        // 4.1.0 and at 4.2.0, and whether a caller with Permission 1 is still offered it.
        RecordCommandPtr command;
        record::CallerParameters parameters;
        bool at410;
        bool at420;
        bool withoutPermission;
    };
    session.connectOffline({.apiVersion = "4.1.0"});
    std::vector<Unrelate> unrelates{
        {commands::newUnrelateDefectToActionCommand(), editable(miravolt_api::ObjectType_Action, 1), true, true, false},
        {commands::newUnrelateRequestToActionCommand(), editable(miravolt_api::ObjectType_Action, 1), false, true, false},
        {commands::newUnrelateActionToDefectCommand(), editable(miravolt_api::ObjectType_Defect, 1), false, true, false},
        {commands::newUnrelateActionToRequestCommand(), editable(miravolt_api::ObjectType_Request, 1), false, true, true},
        {commands::newUnrelateRequestToAssetInspection(), editable(miravolt_api::ObjectType_AssetInspection, 1), false, false, true},
    };
    // Of the five, only the defect to action command is expected here; the others still wait for a
    // newer API.
    for (const Unrelate &u : unrelates)
        EXPECT_EQ(u.command->commandAvailable(u.parameters), u.at410) << u.command->id() << " at 4.1.0";
    session.connectOffline({.apiVersion = "4.2.0"});
    for (const Unrelate &u : unrelates) {
        EXPECT_EQ(u.command->commandAvailable(u.parameters), u.at420) << u.command->id() << " at 4.2.0";
        // Same type and id as the row's editable caller, but with Permission 1, so the permission
        // is the only thing that differs between this check and the one above.
        const auto readOnly = caller(u.parameters.recordKey.objectKey().objecttype(), 1,
                                     {{"Permission", record_testing::integer(1)}});
        // The permission column counts only where the version lets the command through. Action to
        // request gives true and true, so it is offered; defect to action gives true and false, so
        // it is not; request to asset inspection gives false and true, so the version alone
        // refuses it.
        EXPECT_EQ(u.command->commandAvailable(readOnly), u.at420 && u.withoutPermission) << u.command->id();
    }

    // On a record's tab: an unrelate command on its related type's tab from 4.2.0, a relate
    // command never.
    EXPECT_TRUE(commands::newUnrelateDefectToActionCommand()->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Defect));
    // The tab is matched against the type being unrelated, here defects, so the request tab of the
    // same action does not get the command.
    EXPECT_FALSE(commands::newUnrelateDefectToActionCommand()->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Request));
    EXPECT_FALSE(defectToAction->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Defect));
    // The tab rule has its own version limit: this command was offered on the record itself at
    // 4.1.0, yet on the tab it is refused at 4.1.9.
    session.connectOffline({.apiVersion = "4.1.9"});
    EXPECT_FALSE(commands::newUnrelateDefectToActionCommand()->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Defect));
}

// Runs the same command three times on one action: with a list of ids, with a single key and with
// a cancelled selector. The lists are emptied between the runs, so each check sees only its own
// run.
TEST_F(RelationCommandsTest, APickOnlineIsSentAndItsRecordCleared)
{
    const RecordCommandPtr command = commands::newRelateRequestToActionCommand();
    const auto action = editable(miravolt_api::ObjectType_Action, 1);

    // Several chosen: one relation each, all from the action.
    miravolt_api::ObjectKey several;
    several.set_objecttype(miravolt_api::ObjectType_Request);
    // A choice of several objects arrives as one key whose string value lists the ids. The command
    // has to split it: "[5, 9]" on action 1 becomes the relations 1>5 and 1>9, in that order.
    several.set_stringvalue("[5, 9]");
    picks = {several};
    prepare(command, action);
    EXPECT_EQ(asked, std::vector<std::string>{"Relate Request Requests"}) << "the selector of the related type";
    // ASSERT, because the next check reads sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(relationsText(sent[0].added()), keyText(miravolt_api::ObjectType_Action, 1) + ">" +
                                                   keyText(miravolt_api::ObjectType_Request, 5) + " " +
                                                   keyText(miravolt_api::ObjectType_Action, 1) + ">" +
                                                   keyText(miravolt_api::ObjectType_Request, 9));
    // The command keeps its form under a key of its own, made from the action's key and the
    // command's id, so clearing it leaves the action's record alone.
    const meta::RecordKey key = commandKeyOf(action.recordKey, "relate_request_to_action");
    // The whole list is compared, so the clear must come after the send and nothing else may
    // happen to the store. A clear before the send would lose the form if the send failed.
    EXPECT_EQ(store.events, (std::vector<std::string>{"send", "clear " + key.toString()}));

    // One chosen: the related object of the one relation.
    sent.clear();
    store.events.clear();
    // A plain key with an integer id, without a list to split, has to give one relation just the
    // same.
    picks = {objectKey(miravolt_api::ObjectType_Request, 1)};
    prepare(command, action);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(relationsText(sent[0].added()),
              keyText(miravolt_api::ObjectType_Action, 1) + ">" + keyText(miravolt_api::ObjectType_Request, 1));

    // Cancelled: nothing sent, nothing stored.
    sent.clear();
    store.events.clear();
    picks.clear();
    prepare(command, action);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(store.events.empty());
    // Cancelling is a normal end of the command and must not be reported as an error.
    EXPECT_TRUE(failure.empty()) << failure;
}

// Two picks made offline for the same action must end up in one stash entry, because both are
// saved under the same command key. The second save has to carry the relations of the first, or
// replacing the entry would lose them.
TEST_F(RelationCommandsTest, PicksOfflineGatherInOneStashedWorkingCopy)
{
    offline.offline = true;
    const RecordCommandPtr command = commands::newRelateDefectToActionCommand();
    const auto action = editable(miravolt_api::ObjectType_Action, 4);
    const meta::RecordKey key = commandKeyOf(action.recordKey, "relate_defect_to_action");

    // The first pick starts from an empty stash, so the saved form holds the relation 4>2 alone.
    picks = {objectKey(miravolt_api::ObjectType_Defect, 2)};
    prepare(command, action);
    ASSERT_EQ(store.states.size(), 1u);
    EXPECT_TRUE(sent.empty()) << "nothing is sent offline";
    // This status marks the entry as changed and saved for a later send, as opposed to one that
    // has been sent.
    EXPECT_EQ(store.states[0]->status(), meta::StashItemStatus::SavedModifiedForLater);
    EXPECT_EQ(store.states[0]->recordKey(), key);
    // The test itself moves the saved state into the stash, where the second pick has to find it.
    store.putInStash(store.states[0]);

    // The second pick (and the first again) join the stashed relation, the new ones first.
    miravolt_api::ObjectKey two;
    two.set_objecttype(miravolt_api::ObjectType_Defect);
    // The new relations 4>3 and 4>2 go before the stashed 4>2, which gives 4>3 4>2 4>2. Defect 2
    // stands there twice, since joining does not look for equal relations.
    two.set_stringvalue("[3, 2]");
    picks = {two};
    prepare(command, action);
    // states keeps every save, so it grows to two although both have the same key; the second is
    // the one that counts.
    ASSERT_EQ(store.states.size(), 2u);
    EXPECT_EQ(store.states[1]->recordKey(), key) << "the same entry, replaced";
    const auto stashed = record::CommandRecordState::cast(store.states[1]);
    const std::string a = keyText(miravolt_api::ObjectType_Action, 4) + ">";
    EXPECT_EQ(relationsText(commands::commandOf<RelateCommand>(stashed->record()).added()),
              a + keyText(miravolt_api::ObjectType_Defect, 3) + " " + a + keyText(miravolt_api::ObjectType_Defect, 2) + " " +
                  a + keyText(miravolt_api::ObjectType_Defect, 2))
        << "duplicates are kept";
    // Read from the end of the list, because the events of the first pick are still in front of
    // it.
    EXPECT_EQ(store.events[store.events.size() - 2], "related relate_defect_to_action " + keyText(miravolt_api::ObjectType_Action, 4));
}

// Makes two offline picks for one action, then runs the restored command against the fixture
// server, so the request is checked as the server received it and not through the recording send.
TEST_F(RelationCommandsTest, TheSyncSendsTheStashedPicksOnceTheNetworkIsBack)
{
    offline.offline = true;
    const RecordCommandPtr command = commands::newRelateRequestToActionCommand();
    const auto action = editable(miravolt_api::ObjectType_Action, 1);
    const meta::RecordKey key = commandKeyOf(action.recordKey, "relate_request_to_action");
    picks = {objectKey(miravolt_api::ObjectType_Request, 1)};
    prepare(command, action);
    // Without this the second pick would find nothing to join, and the request sent later would
    // hold only request 2.
    store.putInStash(store.states.back());
    miravolt_api::ObjectKey later;
    later.set_objecttype(miravolt_api::ObjectType_Request);
    // A list with one id takes the same path as a longer one and gives a single relation.
    later.set_stringvalue("[2]");
    picks = {later};
    prepare(command, action);
    // With the active states emptied, the stash is where the run below has to find the command.
    store.active.clear();
    store.putInStash(store.states.back());

    // Back online: the stashed command goes to the server once, both picks, the new one first,
    // and its entry is cleared.
    offline.offline = false;
    // The server is shared between tests, so it is reset and its journal deleted first; the count
    // of calls below would otherwise include those of other tests.
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    server.control("DELETE", QStringLiteral("journal"));
    // Takes the place of the fixture's serverless session while it lives, so that the command's
    // own send reaches the server.
    testing_support::FixtureSession fixture(server);
    // Only the key is passed, so the form must come from the stash. This local hides the fixture's
    // sent list, which stays out of use here because prepare's recording send is not involved.
    const std::optional<bool> sent = testing_support::runTask(command->runRestoredCommandFromStashList(key));
    EXPECT_EQ(sent, std::optional<bool>(true));
    const QJsonArray calls = server.journal(QStringLiteral("RelationsService/RelateObjects"));
    // One call for both picks, not one for each of them.
    ASSERT_EQ(calls.size(), 1);
    const QJsonArray added = calls[0].toObject()["request"].toObject()["Added"].toArray();
    ASSERT_EQ(added.size(), 2);
    // The later pick, request 2, comes before request 1, the same order in which the offline picks
    // were joined.
    EXPECT_EQ(added[0].toObject()["b"].toObject()["int32Value"].toInt(), 2);
    EXPECT_EQ(added[1].toObject()["b"].toObject()["int32Value"].toInt(), 1);
    EXPECT_EQ(added[1].toObject()["a"].toObject()["int32Value"].toInt(), 1);
    EXPECT_EQ(store.events.back(), "clear " + key.toString());
    // The entry must be gone after a successful send, or the next sync would send the same
    // relations again.
    EXPECT_TRUE(store.stash.empty());
}

// An unrelate opens no selector: it reads the ticked rows from the selection source provided on an
// object above its context.
TEST_F(RelationCommandsTest, AnUnrelateTakesTheTabsSelectionOfItsType)
{
    QObject tab;
    TabSelection selection;
    meta::provide<record::SelectionSource>(&tab, &selection);
    // A child of the tab, so the command finds the selection by going up through the parents, as
    // it would from a widget inside the tab.
    QObject context(&tab);
    selection.tabType = miravolt_api::ObjectType_Defect;
    // Request 1 stands between the two defects, so the check covers both the filter and the kept
    // order: 8 and then 2 remain.
    selection.keys = {objectKey(miravolt_api::ObjectType_Defect, 8), objectKey(miravolt_api::ObjectType_Request, 1),
                      objectKey(miravolt_api::ObjectType_Defect, 2)};
    const RecordCommandPtr command = commands::newUnrelateDefectToActionCommand();
    const auto action = editable(miravolt_api::ObjectType_Action, 4);

    // Has to exist before prepare runs, since it can only hold lines written while it is
    // listening.
    meta::ConsoleCapture console;
    prepare(command, action, &context);
    ASSERT_EQ(sent.size(), 1u);
    const std::string a = keyText(miravolt_api::ObjectType_Action, 4) + ">";
    EXPECT_EQ(relationsText(sent[0].removed()),
              a + keyText(miravolt_api::ObjectType_Defect, 8) + " " + a + keyText(miravolt_api::ObjectType_Defect, 2))
        << "the tab's type only, in selection order";
    // The same message carries added and removed relations; an unrelate must fill only the removed
    // ones.
    EXPECT_TRUE(sent[0].added().empty());
    EXPECT_TRUE(console.contains("Final Request to unrelate : " + wire::textForm(sent[0])));
    EXPECT_EQ(store.events.back(), "clear " + commandKeyOf(action.recordKey, "unrelate_defect_to_action").toString());

    // Nothing of the tab's type selected: nothing is sent.
    sent.clear();
    // The selection is not empty, but nothing is left of it once the tab's type has been applied,
    // and a request without relations must not go out.
    selection.keys = {objectKey(miravolt_api::ObjectType_Request, 1)};
    prepare(command, action, &context);
    EXPECT_TRUE(sent.empty());

    // Without a selection above the context the run fails, and run posts it for the caller.
    RecordedErrors errors;
    // Has no parent and no selection of its own, so the search upwards ends with nothing found.
    QObject alone;
    // Uses run instead of prepare, because posting the error is the work of run; prepare would
    // only hand back the failed result.
    testing_support::runTask(command->run(&alone, action, nullptr));
    ASSERT_EQ(errors.posted.size(), 1u);
    // The error is posted under the action's key and not under the command's own, so it belongs to
    // the record the user is looking at.
    EXPECT_EQ(errors.posted[0].key, action.recordKey);
    EXPECT_TRUE(sent.empty());
}

TEST_F(RelationCommandsTest, TheRelateCommandsAreInBothListsTheUnrelateCommandsOnline)
{
    // The search for "relate_" also finds the ids starting with "unrelate_", so this one filter
    // collects both families. Placeholders are left out, since they are no working commands.
    const auto ids = [](const commands::RecordCommandRegistry &registry) {
        std::vector<std::string> out;
        for (const RecordCommandPtr &command : registry.items())
            if (command->id().find("relate_") != std::string::npos && !command->isPlaceholder())
                out.push_back(command->id());
        return out;
    };
    // Five relate and five unrelate commands make the ten.
    EXPECT_EQ(ids(commands::recordCommandRegistry()).size(), 10u);
    offline.offline = true;
    // The registry is asked for again after the switch, because the list it gives depends on the
    // network state. Comparing the whole list checks the order too.
    EXPECT_EQ(ids(commands::recordCommandRegistry()),
              (std::vector<std::string>{"relate_action_to_request", "relate_request_to_action", "relate_defect_to_action",
                                        "relate_action_to_defect", "relate_request_to_asset_inspection"}));
}

} // namespace relation_command_tests
