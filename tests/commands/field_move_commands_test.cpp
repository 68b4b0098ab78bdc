// The fields the server changes by a command of its own, against the fixture: a changed parent
// or asset is sent at once and the record reloaded (the asset and type trees follow), a refusal
// is shown for the record and the change discarded; a standard action is applied after the
// overwrite dialog, a cleared one only reloads.
#include "command_test_support.h"
#include "field_guard_test_support.h"
#include "recording_tree_store.h"

#include "commands/command_dependencies.h"
#include "commands/field_command.h"
#include "commands/field_command_dependencies.h"
#include "commands/field_guard_commands.h"

#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "record/current_object.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace field_move_commands_test {

using namespace command_testing;
using miravolt_api::ObjectType;
using testing_support::FixtureServer;

miravolt_api::ObjectKey objectKey(ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// An open record of `type` whose field `path` refers to an object of `target`.
struct MovedRecord {
    // The field starts out referring to object 1 of the target type. keyField picks the kind of
    // reference for both the stored value and the field's data type, Key or Hierarchy, so the two
    // agree.
    MovedRecord(ObjectType type, int id, const std::string &path, ObjectType target, bool keyField = false)
        : target(target), keyField(keyField),
          controller(testing_support::FakeRecordController::withFields({{path, reference(1)}}, objectKey(type, id))),
          feed(controller),
          state(std::make_shared<meta::FieldState>(fieldOf(type, path, keyField ? "Key" : "Hierarchy"), controller))
    {
    }

    meta::ValuePtr reference(int id) const
    {
        auto key = std::make_shared<const miravolt_api::ObjectKey>(objectKey(target, id));
        if (keyField)
            return std::make_shared<const meta::KeyValue>(key);
        return std::make_shared<const meta::HierarchyValue>(key);
    }
    // An entry of type none counts as unchanged, the same as no entry, so a discarded change
    // passes whichever way it is recorded.
    bool changed() const
    {
        const meta::ChangePtr change = controller->state->objectRecord().changes()[state->field().name()];
        return change && change->type() != meta::ChangeType::none;
    }

    // target and keyField stay above controller: its initialiser calls reference(1), which reads
    // both, and members are built in declaration order.
    ObjectType target;
    bool keyField;
    std::shared_ptr<testing_support::FakeRecordController> controller;
    testing_support::ScopedRecordStateFeed feed;
    std::shared_ptr<meta::FieldState> state;
};

// Fixture with a fake dialog, tree and error record around the shared server; change() drives a
// command and the tests then compare what each of them recorded.
class FieldMoveCommandsTest : public ::testing::Test {
protected:
    FieldMoveCommandsTest()
        : m_dependencies({.hierarchyStore = tree}),
          m_fieldDependencies({.applyStandardActionDialog =
                                   [this](QObject *, std::shared_ptr<const miravolt_api::ApplyStandardActionCommand> command)
                                       -> QCoro::Task<std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>> {
                                       // Recorded before the choice is looked at, so a dialog that
                                       // ends in a cancel still counts as offered.
                                       offered.push_back(*command);
                                       // No choice stands for a cancelled dialog, which answers
                                       // with a null command.
                                       if (!choice)
                                           co_return std::shared_ptr<const miravolt_api::ApplyStandardActionCommand>();
                                       // A copy of the offered command keeps its action and
                                       // standard action ids; just the overwrite options are
                                       // replaced.
                                       auto chosen = std::make_shared<miravolt_api::ApplyStandardActionCommand>(*command);
                                       *chosen->mutable_overwriteoptions() = *choice;
                                       co_return chosen;
                                   }})
    {
        // The server is shared by the tests, so its journal is emptied before the session starts
        // and again when the test ends.
        server.reset();
        connect("4.4.3");
    }
    ~FieldMoveCommandsTest() override { server.reset(); }

    void connect(std::string version)
    {
        session.reset();
        session.emplace(server, testing_support::SessionOptions{.apiVersion = std::move(version)});
    }

    // Changes the field to `to` (none: clears it) and runs the command's reaction to its end.
    void change(const commands::FieldCommand &command, MovedRecord &open, std::optional<int> to)
    {
        // The update has to be pending before react runs, since the reaction works on the state's
        // change. An id of 0 would be a reference to 0, not a clearing; that takes an empty
        // optional.
        open.state->performUpdate(to ? meta::makeUpdate(open.reference(*to)) : meta::makeCleared());
        testing_support::StartedTask<void> running(command.fields().react(&context, open.state));
        testing_support::waitFor([&] { return running.isDone(); });
        // A refusal by the server must be dealt with inside the reaction, so the task itself may
        // not fail even for object 999.
        EXPECT_FALSE(running.failed());
    }

    // The journal keeps the calls of earlier rows, hence the last one. Without a call the empty
    // object makes each expected field compare unequal, so a missing request fails the test.
    QJsonObject lastRequest(const QString &method)
    {
        const QJsonArray calls = server.journal(method);
        return calls.isEmpty() ? QJsonObject() : calls.last().toObject()["request"].toObject();
    }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    // events comes before tree, which takes it when built, and tree before m_dependencies, which
    // takes tree.
    std::vector<std::string> events;
    std::shared_ptr<TreeStore> tree = std::make_shared<TreeStore>(events, std::map<int, int>{});
    RecordedErrors errors;
    std::vector<miravolt_api::ApplyStandardActionCommand> offered;
    // Empty means that the dialog is cancelled; a test fills it to continue.
    std::optional<miravolt_api::ApplyStandardActionOverwriteOptions> choice;
    QObject context;

private:
    commands::ScopedCommandDependencies m_dependencies;
    commands::ScopedFieldCommandDependencies m_fieldDependencies;
};

// One move to try: the command, the field it changes, the new target's id, and the request
// expected at the given API version.
struct MovedFieldRow {
    std::string name;
    commands::FieldCommand (*factory)();
    ObjectType type;
    int id;
    std::string path;
    ObjectType target;
    int to;
    std::string version;
    QString method;
    // The request's fields as the fixture received them.
    QJsonObject request;
    // The client's tree of the record's type follows.
    bool tree;
};

QJsonObject objectKeyJson(const char *type, int id)
{
    return QJsonObject{{"objectType", type}, {"int32Value", id}};
}

TEST_F(FieldMoveCommandsTest, AMovedFieldIsSentAtOnceAndTheRecordReloaded)
{
    // The two asset rows differ in version and in request: 4.4.3 sends a list of object keys,
    // 4.4.2 a single AssetID. Defects and actions move to an asset and leave the trees alone.
    const std::vector<MovedFieldRow> rows{
        {"asset from 4.4.3", commands::newMoveAssetFieldCommand, miravolt_api::ObjectType_Asset, 4, "ParentID",
         miravolt_api::ObjectType_Asset, 1, "4.4.3", "AssetService/MoveAsset",
         {{"AssetObjectKeys", QJsonArray{objectKeyJson("ObjectType_Asset", 4)}}, {"ParentID", 1}}, true},
        {"asset before 4.4.3", commands::newMoveAssetFieldCommand, miravolt_api::ObjectType_Asset, 4, "ParentID",
         miravolt_api::ObjectType_Asset, 1, "4.4.2", "AssetService/MoveAsset", {{"AssetID", 4}, {"ParentID", 1}}, true},
        {"asset type", commands::newMoveAssetTypeFieldCommand, miravolt_api::ObjectType_AssetType, 5, "ParentID",
         miravolt_api::ObjectType_AssetType, 1, "4.4.3", "AssetTypeService/MoveAssetType", {{"AssetTypeID", 5}, {"ParentID", 1}},
         true},
        {"defect", commands::newMoveDefectCommand, miravolt_api::ObjectType_Defect, 1, "AssetID", miravolt_api::ObjectType_Asset, 3,
         "4.4.3", "DefectService/MoveDefect", {{"DefectID", 1}, {"AssetID", 3}}, false},
        {"action", commands::newMoveActionCommand, miravolt_api::ObjectType_Action, 1, "AssetID", miravolt_api::ObjectType_Asset, 4,
         "4.4.3", "ActionService/MoveAction", {{"ActionID", 1}, {"AssetID", 4}}, false},
    };
    for (const MovedFieldRow &row : rows) {
        SCOPED_TRACE(row.name);
        connect(row.version);
        events.clear();
        errors.posted.clear();
        MovedRecord open(row.type, row.id, row.path, row.target);
        change(row.factory(), open, row.to);
        const QJsonObject request = lastRequest(row.method);
        // Just the listed fields are compared, so extra ones in the request go unnoticed.
        for (auto field = row.request.begin(); field != row.request.end(); ++field)
            EXPECT_EQ(request[field.key()], field.value()) << field.key().toStdString();
        EXPECT_TRUE(errors.posted.empty());
        EXPECT_EQ(open.controller->refreshes, 1) << "the reloaded record shows the change; no save is needed";
        const meta::RecordKey recordKey(meta::RecordType::Object, objectKey(row.type, row.id));
        if (row.tree) {
            // For asset 4 moved to 1 this is one event, built from the keys of the moved object
            // and its new parent.
            EXPECT_EQ(events, std::vector<std::string>{"move " + keyText(objectKey(row.type, row.id)) + " under " +
                                                       keyText(objectKey(row.target, row.to))});
            EXPECT_EQ(record::currentHierarchyFocus().current(), recordKey) << "the moved record is focused in its tree";
        } else {
            EXPECT_TRUE(events.empty());
        }

        // An object the server does not know: the refusal shows for the record and the field
        // goes back to its stored value.
        errors.posted.clear();
        // The same move for id 999, with a new controller so that its refresh count starts at 0.
        MovedRecord unknown(row.type, 999, row.path, row.target);
        change(row.factory(), unknown, row.to);
        ASSERT_EQ(errors.posted.size(), 1u);
        EXPECT_EQ(errors.posted[0].key, meta::RecordKey(meta::RecordType::Object, objectKey(row.type, 999)));
        EXPECT_FALSE(unknown.changed());
        EXPECT_EQ(unknown.controller->refreshes, 0);
    }
}

// The blocks run in order and share offered, choice and the journal: the first two rely on nothing
// being sent yet, and the last on the choice made in the third.
TEST_F(FieldMoveCommandsTest, AStandardActionIsAppliedWithTheChosenOverwrites)
{
    const auto applied = [&] { return server.journal("ActionService/ApplyStandardAction").size(); };
    const commands::FieldCommand command = commands::newApplyStandardActionCommand();

    // Cleared: reloaded, no dialog, no call.
    {
        // The last argument makes this a key field, so the stored value is a KeyValue and not a
        // HierarchyValue.
        MovedRecord open(miravolt_api::ObjectType_Action, 1, "StdActionID", miravolt_api::ObjectType_StandardAction, true);
        change(command, open, std::nullopt);
        EXPECT_EQ(open.controller->refreshes, 1);
        EXPECT_TRUE(offered.empty());
        EXPECT_EQ(applied(), 0);
    }
    // Cancelled or dismissed: the previous standard action comes back, nothing is sent.
    {
        MovedRecord open(miravolt_api::ObjectType_Action, 1, "StdActionID", miravolt_api::ObjectType_StandardAction, true);
        // choice is still empty, so the dialog answers null after recording the command for action
        // 1 and standard action 21.
        change(command, open, 21);
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0].actionid(), 1);
        EXPECT_EQ(offered[0].stdactionid(), 21);
        EXPECT_FALSE(open.changed());
        EXPECT_EQ(applied(), 0);
        EXPECT_EQ(open.controller->refreshes, 0);
    }
    // Continue: the panel's choice goes out and the record is reloaded.
    {
        // From here on the dialog continues, with the description as the one overwrite asked for.
        choice.emplace();
        choice->set_actiondescription(true);
        MovedRecord open(miravolt_api::ObjectType_Action, 1, "StdActionID", miravolt_api::ObjectType_StandardAction, true);
        change(command, open, 21);
        const QJsonObject request = lastRequest("ActionService/ApplyStandardAction");
        EXPECT_EQ(request["ActionID"], 1);
        EXPECT_EQ(request["StdActionID"], 21);
        EXPECT_EQ(request["OverwriteOptions"].toObject()["ActionDescription"], true);
        EXPECT_EQ(open.controller->refreshes, 1);
        EXPECT_TRUE(errors.posted.empty());
    }
    // A standard action the server does not know: shown for the record, the change discarded.
    {
        MovedRecord open(miravolt_api::ObjectType_Action, 1, "StdActionID", miravolt_api::ObjectType_StandardAction, true);
        // The choice from the block above still stands, so 999 gets past the dialog and the server
        // is the one to refuse it.
        change(command, open, 999);
        ASSERT_EQ(errors.posted.size(), 1u);
        EXPECT_FALSE(open.changed());
        EXPECT_EQ(open.controller->refreshes, 0);
    }
}

} // namespace field_move_commands_test
