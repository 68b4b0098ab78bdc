// Manage Sub Actions, against the fixture server: who may run it, the dialog it asks for, the
// queries of the dialog's lists, the saved action filters, adding and removing sub-actions
// with their texts and the refresh counter, and the upper pane's height.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/sub_action_commands.h"

#include "api/helpers/info_notification.h"
#include "query/context_query.h"
#include "record/object_state.h"

#include "meta/keys/object_key.h"
#include "meta/records/record.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/integer_value.h"
#include "support/fake_record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/util/json_util.h>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sub_action_tests {

using namespace command_testing;
using commands::ManageSubActionDialogRequest;
using commands::ManageSubActionModel;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType_Action;
using miravolt_api::ObjectType_Asset;
using testing_support::FixtureServer;

// Builds the expected keys as well as the inputs, so both sides of a comparison are formed in the
// same way.
ObjectKey keyOf(miravolt_api::ObjectType type, std::int32_t id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// The optional parts stay unset, which makes this the key of a whole stored object. A command form
// uses RecordType::Command instead, as the dialog test shows.
meta::RecordKey objectRecordKey(const ObjectKey &key)
{
    return meta::RecordKey(meta::RecordType::Object, key, std::nullopt, std::nullopt, "");
}

// Protobuf messages have no equality operator, so the tests compare their JSON text. Fields at
// their default are left out of it, and a difference shows up readably in the failure output.
std::string json(const google::protobuf::Message &message)
{
    std::string out;
    (void)google::protobuf::util::MessageToJsonString(message, &out);
    return out;
}

// Each test gets a reset server and a new session, and replaces the dialog, the layout query and
// both notification posters by recorders. Commands and model therefore run against the server
// while their visible effects end up in vectors.
class SubActionCommandsTest : public ::testing::Test {
protected:
    // The layout callback reads `desktop` at the time of the call, so a test can switch layouts
    // without building the command again. The dialog callback records its request and returns at
    // once, which lets `runTask` finish.
    SubActionCommandsTest()
        : m_dependencies({
              .isDesktop = [this] { return desktop; },
              .manageSubActionDialog = [this](QObject *, ManageSubActionDialogRequest request) -> QCoro::Task<void> {
                  dialogs.push_back(request);
                  co_return;
              },
          }),
          m_infos(api::setInfoNotificationPoster(
              [this](const api::InfoNotification &info) { infos.push_back(info.message.toStdString()); })),
          m_unknown(meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) { unknown.push_back(n); }))
    {
        // The shared server is reset before the session is opened, so the session starts from the
        // reset state. That order is why the session is an optional filled here and not a plain
        // member.
        server.reset();
        session.emplace(server, testing_support::SessionOptions{});
    }
    // Puts back the posters that the constructor displaced; the installed ones capture this
    // fixture.
    ~SubActionCommandsTest() override
    {
        api::setInfoNotificationPoster(std::move(m_infos));
        meta::setNotificationPoster(std::move(m_unknown));
    }

    // The stored record of action `id`: its "ActionType", "AssetID" and lock.
    record::CallerParameters storedAction(std::int32_t id, std::int64_t actionType, std::int32_t assetId,
                                          std::vector<std::string> lock = {})
    {
        const meta::RecordKey key = objectRecordKey(keyOf(ObjectType_Action, id));
        // "AssetID" is stored as a plain integer, not as a key. The dialog test expects an asset
        // key, so the command has to build one from this number.
        const meta::Record record(
            key,
            std::make_shared<const meta::RecordValue>(
                meta::RecordFieldMap({{"ActionType", std::make_shared<const meta::IntegerValue>(actionType)},
                                      {"AssetID", std::make_shared<const meta::IntegerValue>(assetId)}}),
                key.storageKey()),
            meta::Revision());
        record::ObjectRecordState::ObjectFields fields;
        // With no statuses the lock stays unset, which is how an unlocked action is presented, as
        // opposed to a lock object with an empty list.
        if (!lock.empty()) {
            auto wire = std::make_shared<miravolt_api::Lock>();
            for (const std::string &status : lock)
                wire->add_status(status);
            fields.recordLock = wire;
        }
        // The lock goes into the active state in the store and not into the returned parameters,
        // so a command can see it only through the store. Each call makes its action the active
        // one, so the parameters should be used before the next call.
        recordStore.setActive(std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 1}, record, fields));
        return record::CallerParameters{.recordKey = key, .record = record};
    }

    // Collects the ids over all journalled calls of the method, in call order and then in key
    // order. Two calls with {5, 4} and {2} would give {5, 4, 2}, so a check made after several
    // calls sees their ids joined together.
    std::vector<std::int32_t> sentIds(const QString &method)
    {
        std::vector<std::int32_t> out;
        for (const QJsonValue &call : server.journal(method))
            for (const QJsonValue &key : call.toObject()["request"].toObject()["SubActionObjectKeys"].toArray())
                out.push_back(key.toObject()["int32Value"].toInt());
        return out;
    }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    FakeCommandStore store;
    testing_support::FakeRecordStore recordStore;
    QObject context;
    // The constructor's callback hands this to the commands; true is the starting layout of every
    // test.
    bool desktop = true;
    std::vector<ManageSubActionDialogRequest> dialogs;
    std::vector<std::string> infos;
    std::vector<meta::UnknownErrorNotification> unknown;

private:
    // These come after the vectors, so the vectors exist before a callback that writes to them is
    // installed, and the dependencies are withdrawn before the vectors go.
    commands::ScopedCommandDependencies m_dependencies;
    api::InfoNotificationPoster m_infos;
    meta::NotificationPoster m_unknown;
};

TEST_F(SubActionCommandsTest, ManageSubActionsIsOfferedForAnUnlockedMasterActionOnTheDesktopOnly)
{
    const commands::RecordCommandPtr command = commands::manageSubActionsForMasterAction();
    EXPECT_EQ(command->caption(), "Manage Sub Actions");
    EXPECT_EQ(command->id(), "manage_sub_actions_for_master_action");
    struct Case {
        const char *name;
        std::int64_t actionType;
        std::vector<std::string> lock;
        bool desktop;
        bool available;
    };
    // Each refused row differs from the first in a single value: the action type, the lock or the
    // layout. A failure therefore points at one condition.
    const std::vector<Case> cases{
        {"master", 11, {}, true, true},
        {"plain action", 1, {}, true, false},
        {"locked master", 11, {"Completed"}, true, false},
        {"master outside the desktop layout", 11, {}, false, false},
    };
    for (const Case &c : cases) {
        // Has to precede the availability check, which asks for the layout at that moment.
        desktop = c.desktop;
        EXPECT_EQ(command->commandAvailable(storedAction(1, c.actionType, 3, c.lock)), c.available) << c.name;
    }
    // The last case left the layout off the desktop, which alone refuses the command. Switching it
    // back makes the asset itself the reason for the refusal below.
    desktop = true;
    EXPECT_FALSE(command->commandAvailable(assetCaller(3))) << "an asset";
}

TEST_F(SubActionCommandsTest, ManageSubActionsOpensTheDialogOfTheMasterAndItsStoredAsset)
{
    const commands::RecordCommandPtr command = commands::manageSubActionsForMasterAction();
    // The caller carries the record of action 1, whose "AssetID" is 3; both numbers have to turn
    // up in the dialog request.
    testing_support::runTask(command->run(&context, storedAction(1, 11, 3), nullptr));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].masterActionId, 1);
    EXPECT_EQ(json(dialogs[0].assetKey), json(keyOf(ObjectType_Asset, 3)));
    EXPECT_TRUE(dialogs[0].asDialog);
    EXPECT_STREQ(ManageSubActionDialogRequest::title, "Manage Master Action - Master Action");
    EXPECT_TRUE(server.journal().isEmpty() || server.journal(QStringLiteral("ActionService/AddSubAction")).isEmpty())
        << "the command itself sends nothing";

    // Outside the desktop layout the dialog is a page route; a master action without a stored
    // record has no asset.
    desktop = false;
    // The form names action 7 and has no record behind it, while the store still holds action 1
    // with asset 3 as active. The empty asset key expected below thus also shows that the other
    // action's asset is not borrowed.
    const commands::FormState form = commands::FormState::fresh(
        meta::RecordKey(meta::RecordType::Command, keyOf(ObjectType_Action, 7), std::nullopt, std::nullopt,
                        command->id()));
    // Takes the form's route into the command instead of `run`; it ends in the same dialog
    // request, now with `asDialog` false.
    testing_support::runTask(command->prepareCommand(&context, form, command->recordingSend()));
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_FALSE(dialogs[1].asDialog);
    EXPECT_EQ(dialogs[1].masterActionId, 7);
    EXPECT_EQ(json(dialogs[1].assetKey), json(ObjectKey()));
    EXPECT_STREQ(ManageSubActionDialogRequest::routeName, "Manage Sub Actions");
}

TEST_F(SubActionCommandsTest, TheListsQueriesAndTheirCriteria)
{
    namespace sub = commands::sub_actions;
    // The list of current sub-actions is defined by the master's key alone: it has no criteria of
    // its own and switches the default ones off, whereas the lists to choose from below keep the
    // defaults.
    const query::ContextQuery current = sub::currentActionsQuery(1);
    EXPECT_EQ(current.context(), "SubActions");
    EXPECT_EQ(json(*current.parameterObjectKey()), json(keyOf(ObjectType_Action, 1)));
    EXPECT_TRUE(current.withoutDefaultCriteria());
    EXPECT_EQ(current.criteria().items_size(), 0);

    // Three conditions describe an action that can still be added: it has no parent, its type is
    // not "Master" and it is not completed. The comparison is on the exact text, so a new
    // condition or a different order of the conditions means changing this string too.
    const std::string openOnly =
        R"({"And":true,"Items":[{"Fields":{"Items":[{"FieldName":"v_Actions.ParentID","CompareOperator":"CompareOperator_NotSet"},)"
        R"({"Not":true,"FieldName":"v_Actions.ActionType","CompareOperator":"CompareOperator_EqualTo","Value":{"stringValue":"Master"}},)"
        R"({"FieldName":"v_Actions.Completed","CompareOperator":"CompareOperator_EqualTo","Value":{"booleanValue":false}}]}}]})";
    const query::ContextQuery related = sub::actionsRelatedToAssetQuery(keyOf(ObjectType_Asset, 3));
    EXPECT_EQ(related.context(), "ActionsRelatedToAsset");
    EXPECT_EQ(json(*related.parameterObjectKey()), json(keyOf(ObjectType_Asset, 3)));
    EXPECT_FALSE(related.withoutDefaultCriteria());
    EXPECT_EQ(json(related.criteria()), openOnly);
    // Without an asset the second tab asks for the root.
    const query::ContextQuery children = sub::actionsRelatedToAssetAndChildrenQuery(ObjectKey());
    EXPECT_EQ(children.context(), "ActionsRelatedToAssetAndItsChildren");
    // An empty key does not go out as it is: it becomes an asset key with id 0.
    EXPECT_EQ(json(*children.parameterObjectKey()), json(keyOf(ObjectType_Asset, 0)));
    EXPECT_EQ(json(children.criteria()), openOnly);

    miravolt_api::Filter open;
    open.set_filterid(21);
    open.set_filtername("Open actions");
    const query::ContextQuery filtered = sub::filterActionsQuery(open);
    EXPECT_EQ(filtered.filterID(), 21);
    EXPECT_FALSE(filtered.withoutDefaultCriteria());
    // A saved filter may itself ask for completed actions, so the condition on "Completed" is
    // dropped here. The one on the parent stays, as an action that already has a parent is still
    // no candidate.
    EXPECT_EQ(json(filtered.criteria()).find("Completed"), std::string::npos) << "completed actions may show";
    EXPECT_NE(json(filtered.criteria()).find("v_Actions.ParentID"), std::string::npos);
    EXPECT_EQ(sub::filterActionsTitle(open), "Filtered Actions - Open actions");

    std::vector<std::string> tabs;
    for (const sub::SelectionTab &tab : sub::selectionTabs())
        tabs.push_back(std::string(tab.key) + " " + tab.title);
    // Key and title are joined with a space, so one comparison covers both as well as the order of
    // the tabs.
    EXPECT_EQ(tabs, (std::vector<std::string>{"action_tab Actions related to this Asset",
                                              "action_Selection_tab Actions related to this Asset and any of its children",
                                              "filter_tab Filter"}));
}

TEST_F(SubActionCommandsTest, TheSavedActionFiltersAndTheChooserTexts)
{
    ManageSubActionModel model(ManageSubActionDialogRequest{.masterActionId = 1});
    // The text depends on the loaded list: with nothing loaded it says that there are no filters,
    // and with one filter loaded it is empty.
    EXPECT_EQ(model.filterChooserText(), "No filters available") << "before they have loaded";
    testing_support::runTask(model.loadFilters());
    ASSERT_TRUE(model.filters().has_value());
    ASSERT_EQ(model.filters()->size(), 1u);
    EXPECT_EQ(model.filters()->front().filtername(), "Open actions");
    EXPECT_EQ(model.filterChooserText(), "");
    const QJsonArray asked = server.journal(QStringLiteral("ViewService/ListFilters"));
    ASSERT_FALSE(asked.isEmpty());
    // The latest call is the one to look at, since `loadFilters` has just made it; its context
    // limits the list to filters on actions.
    EXPECT_EQ(asked.last().toObject()["request"].toObject()["Context"].toString(), "Actions");
    // Loading does not pick a filter, even when there is just one to pick.
    EXPECT_FALSE(model.chosenFilter().has_value());
    model.chooseFilter(model.filters()->front());
    EXPECT_EQ(model.chosenFilter()->filterid(), 21);
}

TEST_F(SubActionCommandsTest, AddingAndRemovingSendTheSelectedActionsAndReloadTheListsOnSuccessOnly)
{
    // Sending needs the master's id; the model starts with its refresh counter at 0.
    ManageSubActionModel model(ManageSubActionDialogRequest{.masterActionId = 1, .assetKey = keyOf(ObjectType_Asset, 3)});
    int raised = 0;
    // Counts the signal apart from the counter's value, so the check for 2 further down shows one
    // signal for each successful change and none for the refused or empty attempts before it.
    QObject::connect(&model, &ManageSubActionModel::refreshCounterChanged, [&raised](int) { ++raised; });

    // Nothing selected but an asset: the texts and no call.
    EXPECT_FALSE(testing_support::runTask(model.addSubActions({keyOf(ObjectType_Asset, 5)})));
    EXPECT_FALSE(testing_support::runTask(model.removeSubActions({})));
    EXPECT_EQ(infos, (std::vector<std::string>{"Please select at least one action to add.",
                                               "Please select at least one sub-action to remove."}));
    EXPECT_TRUE(server.journal(QStringLiteral("ActionService/AddSubAction")).isEmpty());
    EXPECT_TRUE(server.journal(QStringLiteral("ActionService/RemoveSubAction")).isEmpty());

    // The action keys in selection order, the asset left out.
    infos.clear();
    // Action 5 and asset 5 share a number, so leaving out the asset must go by type and not by id.
    // The order 5, 4 also shows that the keys are not sorted.
    EXPECT_TRUE(testing_support::runTask(
        model.addSubActions({keyOf(ObjectType_Action, 5), keyOf(ObjectType_Asset, 5), keyOf(ObjectType_Action, 4)})));
    EXPECT_EQ(sentIds(QStringLiteral("ActionService/AddSubAction")), (std::vector<std::int32_t>{5, 4}));
    const QJsonObject master =
        server.journal(QStringLiteral("ActionService/AddSubAction"))[0].toObject()["request"].toObject()["ActionObjectKey"].toObject();
    // The master travels in its own field, apart from the list of sub-actions.
    EXPECT_EQ(master["int32Value"].toInt(), 1);
    EXPECT_EQ(model.refreshCounter(), 1);
    EXPECT_EQ(infos, (std::vector<std::string>{"Sub-actions added successfully."}));

    infos.clear();
    // The counter goes on from 1 to 2: adding and removing share it, so either change reloads the
    // same lists.
    EXPECT_TRUE(testing_support::runTask(model.removeSubActions({keyOf(ObjectType_Action, 2)})));
    EXPECT_EQ(sentIds(QStringLiteral("ActionService/RemoveSubAction")), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(model.refreshCounter(), 2);
    EXPECT_EQ(infos, (std::vector<std::string>{"Sub-actions removed successfully."}));
    EXPECT_EQ(raised, 2);
    EXPECT_TRUE(unknown.empty());

    // A refused call: the unknown-error notification, no success text, the lists kept.
    infos.clear();
    // The selection is valid this time, so the call really goes out and the failure comes from the
    // server, not from the check for an empty selection.
    server.injectFault({{"method", "ActionService/RemoveSubAction"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "the action service is down"}});
    EXPECT_FALSE(testing_support::runTask(model.removeSubActions({keyOf(ObjectType_Action, 3)})));
    // Stops the test here if nothing was posted, because the next line reads the first entry.
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_NE(unknown[0].error->message().value_or("").find("the action service is down"), std::string::npos);
    EXPECT_TRUE(infos.empty());
    // The counter still stands at its value from before the refused call, so the lists are not
    // reloaded for a change that did not happen.
    EXPECT_EQ(model.refreshCounter(), 2);
    // An unknown action is refused by the server in the same way.
    EXPECT_FALSE(testing_support::runTask(model.addSubActions({keyOf(ObjectType_Action, 99)})));
    EXPECT_EQ(unknown.size(), 2u);
    EXPECT_EQ(model.refreshCounter(), 2);
}

TEST_F(SubActionCommandsTest, TheUpperPaneKeepsWithinItsBoundsWhileTheRequestFollowsTheDrag)
{
    struct Case {
        double requested;
        double available;
        double upper;
    };
    // The upper pane gets at least 150 and at most the available height less 162, which is the
    // divider's 12 and 150 for the lower pane. With 800 available the limit is 638, so a request
    // for 700 is cut to that; with 312 both bounds meet at 150.
    const std::vector<Case> cases{
        {300, 800, 300}, {100, 800, 150}, {700, 800, 638}, {150, 312, 150}, {400, 312, 150},
        // Under 312 the lower pane gives way: the upper pane keeps its 150.
        {300, 250, 150}, {100, 0, 150},
    };
    for (const Case &c : cases)
        EXPECT_EQ(commands::sub_actions::upperPaneHeight(c.requested, c.available), c.upper)
            << c.requested << " in " << c.available;

    ManageSubActionModel model(ManageSubActionDialogRequest{.masterActionId = 1});
    EXPECT_EQ(model.requestedUpperHeight(), 300);
    // Drags add up on the request, starting from 300: 300 - 400 = -100. Clamping happens when the
    // height is asked for, so the request remembers how far the pointer went past the bound.
    model.dragDivider(-400);
    EXPECT_EQ(model.requestedUpperHeight(), -100) << "the request itself is not clamped";
    EXPECT_EQ(model.upperPaneHeight(800), 150);
    // -100 + 200 = 100, which is still under the minimum, so the pane does not move yet.
    model.dragDivider(200);
    EXPECT_EQ(model.upperPaneHeight(800), 150) << "dragging back acts only once inside the bounds";
    // 100 + 300 = 400 lies within 150 to 638 and is used unchanged. Had the request been clamped
    // at each step, the result would be 150 + 200 + 300 = 650, cut to 638.
    model.dragDivider(300);
    EXPECT_EQ(model.upperPaneHeight(800), 400);
    // The bounds above depend on this height: a different divider would move the upper limit of
    // 638 and the meeting point of 312.
    EXPECT_EQ(commands::sub_actions::dividerHeight, 12);
}

} // namespace sub_action_tests
