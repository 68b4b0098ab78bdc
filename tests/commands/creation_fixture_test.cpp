// The creation commands against the fixture server: the call each sends for the server's
// version, what follows a success, the e-mail question of a request's new action, and a run
// reopened with its stored outcome.
#include "creation_test_support.h"

#include "commands/new_action_record_command.h"
#include "commands/new_defect_record_command.h"
#include "support/fixture_server.h"
#include "../record/fake_offline_data.h"

#include "record/object_record_service.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace creation_fixture_test {

using namespace creation_testing;
using command_testing::FakeCommandStore;
using command_testing::RecordedErrors;
using miravolt_api::ObjectType_Action;
using miravolt_api::ObjectType_Asset;
using miravolt_api::ObjectType_Defect;
using miravolt_api::ObjectType_Request;
using miravolt_api::ObjectType_StandardAction;
using miravolt_api::ObjectType_StandardDefect;
using testing_support::FixtureServer;
using testing_support::FixtureSession;

// Each test must call connect() before it runs a command, because the constructor opens no
// session: the version under test decides which call is sent. The tests then read two sides of a
// run: the server's journal for what was sent, and fixture, store and errors for what the client
// did with the answer.
class CreationOnTheServer : public ::testing::Test {
protected:
    CreationOnTheServer()
    {
        // The server is one shared instance, so calls journalled by an earlier test would
        // otherwise still count here; the tests that expect an empty journal depend on this.
        server.reset();
        fixture.addHeader(objectHeader(ObjectType_Asset, 3, "Inlet Pump 1", 3));
        // The defect and the action below both name asset 3 as parent, so runs started from them
        // hang off the same asset that the asset cases use directly.
        miravolt_api::ObjectHeader defect = objectHeader(ObjectType_Defect, 1, "Bearing noise");
        *defect.mutable_parentkey() = idKey(ObjectType_Asset, 3);
        fixture.addHeader(defect);
        miravolt_api::ObjectHeader action = objectHeader(ObjectType_Action, 1, "Quarterly pump service");
        *action.mutable_parentkey() = idKey(ObjectType_Asset, 3);
        fixture.addHeader(action);
        fixture.addHeader(objectHeader(ObjectType_StandardAction, 22, "Pump bearing check"));
    }

    // emplace destroys the session already held before it builds the next one, so a loop can
    // change version from case to case without two sessions existing at once.
    void connect(const std::string &version) { session.emplace(server, testing_support::SessionOptions{.apiVersion = version}); }

    // Gives the request body of the newest call to the method, or an empty object if there was
    // none. A field read from an empty object comes back as 0, false or an empty string, so a test
    // that expects such a value has to check for emptiness first.
    QJsonObject lastRequest(const QString &method)
    {
        const QJsonArray calls = server.journal(method);
        return calls.isEmpty() ? QJsonObject() : calls.last().toObject()["request"].toObject();
    }

    FixtureServer &server = FixtureServer::shared();
    // Optional because the version is known only inside the test, and it may change several times
    // in one test.
    std::optional<FixtureSession> session;
    FakeCommandStore store;
    RecordedErrors errors;
    SystemSettings settings;
    CreationFixture fixture;
};

TEST_F(CreationOnTheServer, EachMemberSendsItsCallAndOpensTheNewObject)
{
    // One row is one run: the version and factory select the expected method, caller is the record
    // the command starts from, and choice is what the selector returns. The type in opens also
    // decides the expected isNewAction.
    struct Case {
        const char *version;
        std::function<commands::RecordCommandPtr()> factory;
        ObjectKey caller;
        ObjectKey choice;
        QString method;
        miravolt_api::ObjectType opens;
    };
    const ObjectKey asset = idKey(ObjectType_Asset, 3);
    const ObjectKey standardAction = idKey(ObjectType_StandardAction, 21);
    const ObjectKey standardDefect = idKey(ObjectType_StandardDefect, 32);
    // The asset and defect factories that appear twice show the version split:
    // newActionForAssetRecordCommand must send CreateActionForAsset at 4.4.3 but CreateAction at
    // 4.0.1. No method name repeats, so a call under the wrong name leaves the expected journal
    // empty and the case fails.
    const std::vector<Case> cases{
        {"4.4.3", commands::newActionForAssetRecordCommand, asset, standardAction, "AssetService/CreateActionForAsset", ObjectType_Action},
        {"4.0.1", commands::newActionForAssetRecordCommand, asset, standardAction, "AssetService/CreateAction", ObjectType_Action},
        {"4.4.3", commands::newActionSucceedingActionRecordCommand, idKey(ObjectType_Action, 1), standardAction,
         "ActionService/CreateSucceedingAction", ObjectType_Action},
        {"4.4.3", commands::newActionForRequestRecordCommand, idKey(ObjectType_Request, 1), standardAction,
         "RequestService/CreateRequestAction", ObjectType_Action},
        {"4.4.3", commands::newActionForDefectRecordCommand, idKey(ObjectType_Defect, 1), standardAction,
         "DefectService/CreateActionForDefect", ObjectType_Action},
        {"4.0.1", commands::newActionForDefectRecordCommand, idKey(ObjectType_Defect, 1), standardAction,
         "DefectService/CreateAction", ObjectType_Action},
        {"4.4.3", commands::newDefectForAssetRecordCommand, asset, standardDefect, "AssetService/CreateDefectForAsset", ObjectType_Defect},
        {"4.0.1", commands::newDefectForAssetRecordCommand, asset, standardDefect, "AssetService/CreateDefect", ObjectType_Defect},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " at " + c.version);
        connect(c.version);
        // Fixture and store live through the whole loop. Without these two clears the second case
        // would count two opened pages, and a clear event from the first case would satisfy the
        // search below.
        fixture.opened.clear();
        store.events.clear();
        fixture.choose = c.choice;
        // Both permission fields are supplied in every case so that one caller shape serves the
        // action and the defect commands alike.
        fixture.run(c.factory(), callerWith(objectRecord(c.caller),
                                            {{"Permission", intField(11)}, {"DefectPermission", intField(11)}}));
        // Checked first so that a failed run reports its own message; the streamed text is
        // evaluated only on failure, when posted has an element to index.
        ASSERT_TRUE(errors.posted.empty()) << errors.posted[0].message();
        ASSERT_EQ(server.journal(c.method).size(), 1);
        ASSERT_EQ(fixture.opened.size(), 1u);
        const commands::ObjectRouteRequest &page = fixture.opened[0];
        EXPECT_EQ(page.key.objectKey().objecttype(), c.opens);
        // The ids used as callers and choices here run from 1 to 32, so a value of 100 or more
        // cannot be one of them passed through by mistake.
        EXPECT_GE(page.key.objectKey().int32value(), 100) << "the new object's id";
        EXPECT_EQ(page.isNewAction, c.opens == ObjectType_Action);
        EXPECT_TRUE(page.title.empty());
        // rfind with position 0 can match only at the start of the string, which makes this a
        // prefix test: an event counts if it begins with "clear ", whatever follows.
        EXPECT_NE(std::find_if(store.events.begin(), store.events.end(),
                               [](const std::string &event) { return event.rfind("clear ", 0) == 0; }),
                  store.events.end())
            << "the command record is cleared";
        server.reset();
    }
}

TEST_F(CreationOnTheServer, AnsweringYesOpensTheDefectAskingForTheActionsEmail)
{
    connect("4.4.3");
    fixture.choose = idKey(ObjectType_StandardDefect, 31);
    // Stands in for the row the user picks: one column with the alias __StandardActionID at index
    // 0, and one row whose first cell holds 22, the standard action given a header in the
    // constructor.
    miravolt_api::RecordSet rows;
    auto *column = rows.add_columns();
    column->set_alias("__StandardActionID");
    column->set_index(0);
    rows.add_rows()->add_columns()->set_int32value(22);
    fixture.rowsSelected = {{rows, 0}};
    fixture.press = "YES";
    fixture.run(commands::newDefectForAssetRecordCommand(),
                callerWith(objectRecord(idKey(ObjectType_Asset, 3)), {{"DefectPermission", intField(11)}}));
    ASSERT_EQ(fixture.opened.size(), 1u);
    // The yes shows up in two places: as a flag on the route to the new defect's page, and as
    // CreateDefaultStandardAction in the request already sent.
    EXPECT_TRUE(fixture.opened[0].shouldSendEmailWhenActionIsCreatedFromNewDefect);
    EXPECT_TRUE(lastRequest("AssetService/CreateDefectForAsset")["CreateDefaultStandardAction"].toBool());
}

TEST_F(CreationOnTheServer, TheEmailQuestionOnlyInItsVersionWindowAndForAnAssignedAction)
{
    struct Case {
        const char *name;
        const char *version;
        std::int32_t standardAction;
        std::int32_t request;
        std::string press;
        bool autoSend;
        bool asked;
        // Three outcomes: true or false is the value expected in the request, while nullopt means
        // the field must not be there at all.
        std::optional<bool> sendEmail;
    };
    // The rows separate the two sources of a recipient. Standard action 21 leads to the question
    // even with request 2, and request 1 does so even with standard action 22; 22 with request 2
    // has neither, so nothing is asked. The last row repeats 21 with request 1 one version later,
    // at 4.1.22, and expects no question.
    const std::vector<Case> cases{
        {"department on the standard action, confirmed", "4.1.21", 21, 2, "Confirm", false, true, true},
        {"department on the standard action, cancelled", "4.1.21", 21, 2, "Cancel", false, true, false},
        {"organisation unit on the request", "4.1.21", 22, 1, "Confirm", false, true, true},
        {"neither, the request's look-up failing", "4.1.21", 22, 2, "Confirm", false, false, false},
        {"AutoSend answers yes", "4.1.21", 21, 1, "", true, false, true},
        {"outside the window", "4.1.22", 21, 1, "Confirm", false, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        connect(c.version);
        // Written in every case, also when false, because settings outlives the iteration: the
        // "true" of the AutoSend row would otherwise carry over into the row after it.
        settings.set("AutoSend", c.autoSend ? "true" : "false");
        fixture.dialogs.clear();
        fixture.choose = idKey(ObjectType_StandardAction, c.standardAction);
        fixture.press = c.press;
        fixture.run(commands::newActionForRequestRecordCommand(), callerWith(objectRecord(idKey(ObjectType_Request, c.request))));
        ASSERT_EQ(fixture.dialogs.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(fixture.dialogs[0], "Do you want to email the recipient?");
            EXPECT_EQ(fixture.dialogButtons[0], (std::vector<std::string>{"Cancel", "Confirm"}));
        }
        const QJsonObject sent = lastRequest("RequestService/CreateRequestAction");
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent["RequestID"].toInt(), c.request) << "below 4.3.0 the request goes by its id";
        if (c.sendEmail)
            EXPECT_EQ(sent["SendEmail"].toBool(), *c.sendEmail);
        else
            EXPECT_FALSE(sent.contains("SendEmail"));
        // Empties the journal so that lastRequest cannot return this case's call if the next case
        // sends none.
        server.reset();
    }
}

TEST_F(CreationOnTheServer, AReopenedRunFollowsItsStoredOutcome)
{
    connect("4.4.3");
    const meta::RecordKey key(meta::RecordType::Command, idKey(ObjectType_Asset, 3), std::nullopt, std::nullopt,
                              "new_action_for_asset");
    miravolt_api::CreateActionForAssetCommand message;
    *message.mutable_assetobjectkey() = idKey(ObjectType_Asset, 3);
    const auto command = std::make_shared<const miravolt_api::CreateActionForAssetCommand>(message);
    // 55 is the id in the stored result. The page opening with 55, together with the empty
    // journal, shows that the id came from the store and not from a new call.
    google::protobuf::Int32Value created;
    created.set_value(55);
    // The active copy as the recording send leaves a success.
    store.active[key.storageKey()] = record::CommandRecordState::cast(
        commands::FormState(key, command)
            .toRecordState()
            ->withResultValue(std::make_shared<const google::protobuf::Int32Value>(created)));
    testing_support::runTask(commands::newActionForAssetRecordCommand()->runRestored(&fixture.context, key));
    ASSERT_EQ(fixture.opened.size(), 1u) << (errors.posted.empty() ? "" : errors.posted[0].message());
    EXPECT_EQ(fixture.opened[0].key.objectKey().int32value(), 55);
    EXPECT_TRUE(fixture.opened[0].isNewAction);
    EXPECT_TRUE(fixture.selectors.empty());
    EXPECT_TRUE(server.journal("AssetService/CreateActionForAsset").isEmpty());

    // The second half stores a failure instead. The opened page and the active copy of the success
    // are both removed, so the run finds only the stashed state and the empty checks speak for
    // this run alone.
    fixture.opened.clear();
    store.putInStash(commands::FormState(key, command).toRecordState()->stashWorkingCopy()->businessRuleViolation(
        command_testing::serverFailure()));
    store.active.clear();
    testing_support::runTask(commands::newActionForAssetRecordCommand()->runRestored(&fixture.context, key));
    EXPECT_TRUE(fixture.opened.empty());
    EXPECT_TRUE(fixture.selectors.empty());
    EXPECT_TRUE(server.journal("AssetService/CreateActionForAsset").isEmpty());
}

// Offline the action opens unsaved; once saved and back online, its creation goes to the server
// under the parent its record key names, with the command's id choosing the call.
TEST_F(CreationOnTheServer, AnActionMadeOfflineIsCreatedUnderItsParentWhenSent)
{
    connect("4.4.3");
    command_testing::OfflineSwitch offline;
    offline.offline = true;
    // The constructor registers only standard action 22, so the one chosen here needs its own
    // header.
    fixture.addHeader(objectHeader(ObjectType_StandardAction, 21, "Pump overhaul"));
    fixture.choose = idKey(ObjectType_StandardAction, 21);
    miravolt_api::AssetEntity asset;
    asset.set_assetid(3);
    fixture.run(commands::newActionForAssetRecordCommand(),
                callerWith(objectRecord(idKey(ObjectType_Asset, 3)), {{"Permission", intField(11)}}, &asset));
    ASSERT_EQ(fixture.opened.size(), 1u) << (errors.posted.empty() ? "" : errors.posted[0].message());
    EXPECT_TRUE(server.journal("AssetService/CreateActionForAsset").isEmpty()) << "nothing is sent offline";
    const meta::RecordKey saved = fixture.opened[0].key;
    // A reference into the item held by fixture.opened[0], so opened must stay untouched until the
    // record below is built. The cast throws if the new item is not an action.
    const auto &entity = dynamic_cast<const miravolt_api::ActionEntity &>(*fixture.opened[0].newItem);

    // Its page stashed it: the stash entry keeps the page's record key.
    offline.offline = false;
    record_testing::FakeOfflineData stash;
    stash.stashEntries.insert_or_assign(meta::objectKeyString(saved.objectKey()), store::StashEntryInfo{saved});
    // Carries the standard action across the gap: 21 is chosen offline, read back from the unsaved
    // entity, placed in StdActionID, and expected again in the request at the end.
    const meta::Record record(saved,
                              std::make_shared<const meta::RecordValue>(
                                  meta::RecordFieldMap{{"StdActionID", intField(entity.record().stdactionid().value())}}, ""),
                              meta::Revision());
    const auto created = testing_support::runTask(
        record::ObjectRecordService::submitOfflineCreatedAction(saved.objectKey(), record, miravolt_api::ActionRecordChangeSet()));
    ASSERT_TRUE(created.isSuccess()) << created.error()->toString();
    const QJsonObject sent = lastRequest("AssetService/CreateActionForAsset");
    // The parent is checked by id and type together; the type is compared as text because the
    // journalled JSON holds the enum by name.
    EXPECT_EQ(sent["AssetObjectKey"].toObject()["int32Value"].toInt(), 3);
    EXPECT_EQ(sent["AssetObjectKey"].toObject()["objectType"].toString(), QStringLiteral("ObjectType_Asset"));
    EXPECT_EQ(sent["StdActionID"].toInt(), 21);
}

} // namespace creation_fixture_test
