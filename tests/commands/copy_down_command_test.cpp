// "Copy Down" against the fixture server: when it is offered, the dialogs of an object without
// children and of a failed call, the names sent in the order they were ticked, and that
// nothing is sent when nothing is ticked and no command record is kept.
#include "command_test_support.h"
#include "query_session.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/copy_down_command.h"

#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <gtest/gtest.h>

namespace copy_down_command_tests {

using namespace command_testing;
using miravolt_api::CopyDownFieldDefinition;
using miravolt_api::ObjectType;

// Builds the parameters a command is run with. The key is read back from the loaded record rather
// than built a second time, so the key and the record cannot disagree.
record::CallerParameters caller(ObjectType type, int id, std::vector<meta::RecordFieldMap::Entry> fields = {})
{
    meta::Record record = record_testing::loadedRecord(meta::objectKeyFor(type, {.id = id}), std::move(fields));
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

// An asset for which the command is offered at a sufficient API version. The availability cases
// depend on both values: passing "Disposed" as the status, or building a record with Permission 1
// instead of 11, turns the offer off.
record::CallerParameters editableAsset(int id, std::string status = "In Service")
{
    return caller(miravolt_api::ObjectType_Asset, id,
                  {{"Permission", record_testing::integer(11)}, {"Status", record_testing::text(std::move(status))}});
}

class CopyDownCommandTest : public ::testing::Test {
protected:
    // Replaces both user-facing dialogs with lambdas that record what they were given and answer
    // at once, so no test waits for input.
    CopyDownCommandTest()
        : m_dependencies({
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  // Message and buttons are flattened into one string to compare: "No children
                  // found" with an Ok action becomes "No children found [Ok]".
                  std::string buttons;
                  for (const auto &action : request.actions)
                      buttons += " [" + action.first + "]";
                  dialogs.push_back(request.message + buttons);
                  co_return;
              },
              .selectCopyDownFields = [this](QObject *, std::string title, std::vector<CopyDownFieldDefinition> definitions)
                  -> QCoro::Task<std::optional<std::vector<CopyDownFieldDefinition>>> {
                  // The title goes in first, then the field names in the order received, so an
                  // empty list afterwards proves that the selection was never opened.
                  offered.push_back(title);
                  for (const CopyDownFieldDefinition &definition : definitions)
                      offered.push_back(definition.fieldname());
                  if (!tick)
                      co_return std::nullopt;
                  std::vector<CopyDownFieldDefinition> ticked;
                  // The outer loop runs over the ticks, so the result follows tick order and not
                  // list order: with Condition, DepartmentID, InstallDate listed and InstallDate,
                  // Condition ticked, it returns InstallDate, Condition. Ticked names that are not
                  // in the list are dropped.
                  for (const std::string &name : *tick)
                      for (const CopyDownFieldDefinition &definition : definitions)
                          if (definition.fieldname() == name)
                              ticked.push_back(definition);
                  co_return ticked;
              },
          })
    {
        server.reset();
        // sentNames() reads the whole journal, so calls left by an earlier test on the shared
        // server would be counted as this test's.
        server.control("DELETE", QStringLiteral("journal"));
    }

    void run(const record::CallerParameters &parameters)
    {
        testing_support::runTask(commands::newCopyDownCommand()->run(&context, parameters, nullptr));
    }
    // Gives one entry per SetCopyDownFieldNames call. An empty result therefore means no call was
    // made, while a call without names would still add an empty array.
    std::vector<QJsonArray> sentNames()
    {
        std::vector<QJsonArray> out;
        for (const QJsonValue &call : server.journal(QStringLiteral("KnowledgeBaseService/SetCopyDownFieldNames")))
            out.push_back(call.toObject()["request"].toObject()["FieldNames"].toArray());
        return out;
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    FakeCommandStore store;
    RecordedErrors errors;
    QObject context;
    std::vector<std::string> dialogs;
    std::vector<std::string> offered;
    // Scripts the user's answer: no value cancels the selection, an empty vector confirms it with
    // nothing ticked, and otherwise the names are ticked in this order.
    std::optional<std::vector<std::string>> tick;

private:
    // Declared last so that it is destroyed first: the lambdas it holds write to the members above
    // through this.
    commands::ScopedCommandDependencies m_dependencies;
};

TEST_F(CopyDownCommandTest, OfferedOnEditableAssetsAndOnAssetTypesFrom402)
{
    const commands::RecordCommandPtr command = commands::newCopyDownCommand();
    struct Case {
        std::string what;
        std::string version;
        record::CallerParameters caller;
        bool offered;
    };
    // 4.0.1 and 4.0.2 pin both sides of the version limit. The refusals that do not concern the
    // version use 4.4.3, so an old API cannot be what causes them.
    const std::vector<Case> cases{
        {"an editable asset", "4.0.2", editableAsset(2), true},
        {"a disposed asset", "4.4.3", editableAsset(2, "Disposed"), false},
        {"an asset without edit permission", "4.4.3",
         caller(miravolt_api::ObjectType_Asset, 2, {{"Permission", record_testing::integer(1)}}), false},
        {"an editable asset below 4.0.2", "4.0.1", editableAsset(2), false},
        {"an asset type", "4.0.2", caller(miravolt_api::ObjectType_AssetType, 3), true},
        {"an asset type below 4.0.2", "4.0.1", caller(miravolt_api::ObjectType_AssetType, 3), false},
        {"an action", "4.4.3", caller(miravolt_api::ObjectType_Action, 1), false},
    };
    for (const Case &c : cases) {
        // The command was created before any of these sessions, so it has to look up the version
        // when commandAvailable is called, not when it is constructed.
        testing_support::FixtureSession session(server, {.apiVersion = c.version});
        EXPECT_EQ(command->commandAvailable(c.caller), c.offered) << c.what;
    }
}

TEST_F(CopyDownCommandTest, TheTickedNamesAreSentInTickOrder)
{
    testing_support::FixtureSession session(server);
    tick = std::vector<std::string>{"InstallDate", "Condition"};
    run(editableAsset(2));
    EXPECT_EQ(offered, (std::vector<std::string>{"Copy Down", "Condition", "DepartmentID", "InstallDate"}))
        << "the server's order";
    const std::vector<QJsonArray> sent = sentNames();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (QJsonArray{"InstallDate", "Condition"}));
    EXPECT_EQ(dialogs, std::vector<std::string>{"Asset Copy Down completed [Ok]"});
    EXPECT_TRUE(store.events.empty()) << "no command record";

    // An asset type, where knowledge-base editing is allowed (always below API 4.3.8).
    dialogs.clear();
    // Opened while the first session is still alive. The sent names were checked before this
    // point, so the second call does not disturb the count of one.
    testing_support::FixtureSession older(server, {.apiVersion = "4.3.7"});
    run(caller(miravolt_api::ObjectType_AssetType, 3));
    EXPECT_EQ(dialogs, std::vector<std::string>{"AssetType Copy Down completed [Ok]"});
    EXPECT_TRUE(errors.posted.empty());
}

TEST_F(CopyDownCommandTest, NoChildrenNothingTickedAndFailures)
{
    testing_support::FixtureSession session(server);
    // Without children: the dialog, and no list.
    tick = std::vector<std::string>{"Condition"};
    run(editableAsset(3));
    EXPECT_EQ(dialogs, std::vector<std::string>{"No children found [Ok]"});
    EXPECT_TRUE(offered.empty());

    // Confirmed with nothing ticked, or cancelled: nothing sent, nothing shown.
    dialogs.clear();
    tick = std::vector<std::string>{};
    run(editableAsset(2));
    tick.reset();
    run(editableAsset(2));
    EXPECT_TRUE(sentNames().empty());
    EXPECT_TRUE(dialogs.empty());

    // A failed first call reads "No children found" with the server's reason.
    server.injectFault({{"method", "KnowledgeBaseService/GetCopyDownFieldNames"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "knowledge base offline"}});
    // The reset above left the answer at cancel. Without a tick here, the last run would stop at
    // the selection and never reach the refused second call.
    tick = std::vector<std::string>{"Condition"};
    run(editableAsset(2));
    ASSERT_EQ(dialogs.size(), 1u);
    // Finding the text at position 0 is a prefix test, since the server's reason is part of the
    // same message.
    EXPECT_EQ(dialogs[0].rfind("No children found", 0), 0u) << dialogs[0];
    EXPECT_NE(dialogs[0].find("knowledge base offline"), std::string::npos) << dialogs[0];

    // A refused second call is shown, not only logged.
    dialogs.clear();
    server.injectFault({{"method", "KnowledgeBaseService/SetCopyDownFieldNames"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "children are locked"}});
    // Gets as far as the second call only if the fault injected for GetCopyDownFieldNames no
    // longer applies.
    run(editableAsset(2));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find("children are locked"), std::string::npos) << dialogs[0];
    EXPECT_TRUE(store.events.empty());
}

} // namespace copy_down_command_tests
