// The cyclic actions of an asset against the fixture server: who is offered "Cyclic Actions",
// the dialog it opens, the pane sizes, the selection mapped to server keys, Start Cycle,
// Remove, Create and Edit Details with their texts; the details dialog's state and its save
// one cycle after another with the summary; and the list commands Create and Edit Details.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/cyclic_action_commands.h"
#include "commands/record_command_registry.h"

#include "api/helpers/info_notification.h"
#include "api/signin/session_store.h"
#include "query/context_query.h"
#include "record/controller_seams.h"

#include "meta/keys/object_key.h"
#include "meta/records/record.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/integer_value.h"
#include "meta/values/string_value.h"
#include "support/fake_clock.h"
#include "support/fake_record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/local_zone.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cyclic_action_tests {

using namespace command_testing;
using commands::CyclicActionDetailsDialogRequest;
using commands::CyclicActionDetailsModel;
using commands::CyclicActionDialogRequest;
using commands::CyclicActionModel;
using commands::CyclicActionSelection;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType_Asset;
using miravolt_api::ObjectType_CyclicAction;
using testing_support::FixtureServer;

ObjectKey keyOf(miravolt_api::ObjectType type, std::int32_t id)
{
    return meta::objectKeyFor(type, {.id = id});
}

ObjectKey cycle(std::int32_t id)
{
    return keyOf(ObjectType_CyclicAction, id);
}

// A row of cycle `id`, ticked under a selection key that differs from its server key (the
// wide list's "cycle:asset" text).
ObjectKey selectionKeyOf(std::int32_t id, std::int32_t asset)
{
    // For cycle 1 on asset 3 the text is "1:3". The integer is left unset, so a selection key sent
    // in place of a server key shows up in the request.
    ObjectKey key;
    key.set_objecttype(ObjectType_CyclicAction);
    key.set_stringvalue(std::to_string(id) + ":" + std::to_string(asset));
    return key;
}

// Both lists are filled in the same order, so an index means the same row in each. ticked({1, 4})
// selects "1:3" and "4:3" with the server keys 1 and 4.
CyclicActionSelection ticked(std::vector<std::int32_t> ids, std::int32_t asset = 3)
{
    CyclicActionSelection out;
    for (std::int32_t id : ids) {
        out.selected.push_back(selectionKeyOf(id, asset));
        out.apiKeys.push_back(cycle(id));
    }
    return out;
}

using testing_support::LocalZone;

// The selection above a list, as the task panel of the selection provides it.
class FakeSelection final : public record::SelectionSource {
public:
    miravolt_api::ObjectType initializeObjectType() const override { return ObjectType_CyclicAction; }
    std::string stringContainingSelectedObjectIDs() const override { return "[]"; }
    std::vector<ObjectKey> selectedObjectKeys() const override { return keys.selected; }
    std::vector<ObjectKey> apiKeysForSelection() const override { return keys.apiKeys; }
    // Counts the call as well as emptying the keys, so a test can tell a cleared selection from
    // one that was empty before.
    void clearSelection() override
    {
        keys = {};
        ++cleared;
    }

    CyclicActionSelection keys;
    int cleared = 0;
};

// Sends the commands' calls to the shared fixture server and records what they show: questions,
// pages, dialogs and notifications. No dialog really opens, so a test plays the user by calling
// the recorded callbacks.
class CyclicActionCommandsTest : public ::testing::Test {
protected:
    CyclicActionCommandsTest()
        : m_dependencies({
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  questions.push_back(request.message);
                  // Presses the button whose caption equals the answer. An answer that matches no
                  // caption leaves the question without effect.
                  for (auto &[caption, action] : request.actions)
                      if (caption == answer)
                          action();
                  co_return;
              },
              .showObject = [this](QObject *context, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
                  opened.push_back(request);
                  // Kept in step with opened, so the same index gives the page and the object it
                  // was opened from.
                  openedFrom.push_back(context);
                  co_return;
              },
              .popRoute =
                  [this](QObject *context) -> QObject * {
                      ++pops;
                      poppedFrom = context;
                      // A different object from the context, which lets a test tell whether a page
                      // was opened from the closed dialog or from what lay beneath it.
                      return &navigator;
                  },
              .isDesktop = [this] { return desktop; },
              .cyclicActionDialog = [this](QObject *, CyclicActionDialogRequest request) -> QCoro::Task<void> {
                  dialogs.push_back(request);
                  co_return;
              },
              .cyclicActionDetailsDialog = [this](QObject *, CyclicActionDetailsDialogRequest request)
                  -> QCoro::Task<void> {
                  details.push_back(request);
                  co_return;
              },
          }),
          m_infos(api::setInfoNotificationPoster(
              [this](const api::InfoNotification &info) { infos.push_back(info.message.toStdString()); })),
          m_unknown(meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) { unknown.push_back(n); }))
    {
        // The server is shared between tests, so it is reset before this test's session is made on
        // it.
        server.reset();
        session.emplace(server, testing_support::SessionOptions{});
        // The list commands find the selection through the context they are run with, so it has to
        // be provided on that same object.
        meta::provide<record::SelectionSource>(&context, &selection);
    }
    ~CyclicActionCommandsTest() override
    {
        // The installed posters capture this fixture and must not stay in place after it. The
        // members hold the posters that were there before.
        api::setInfoNotificationPoster(std::move(m_infos));
        meta::setNotificationPoster(std::move(m_unknown));
    }

    QJsonArray sent(const char *method) { return server.journal(QString::fromLatin1(method)); }
    // The position counts the calls of this one method from 0, whatever other methods were called
    // between them.
    QJsonObject request(const char *method, int at = 0) { return sent(method)[at].toObject()["request"].toObject(); }
    // Reads the integer of each key in order. A key that has none gives 0, which matches no cycle
    // used in these tests.
    static std::vector<int> ids(const QJsonValue &keys)
    {
        std::vector<int> out;
        for (const QJsonValue &key : keys.toArray())
            out.push_back(key.toObject()["int32Value"].toInt());
        return out;
    }
    // Makes one call of the method fail with an internal error. Calling this twice for a method
    // makes two of its calls fail.
    void failOnce(const char *method)
    {
        server.injectFault({{"method", QString::fromLatin1(method)}, {"kind", "status"}, {"code", "internal"},
                            {"message", "refused"}});
    }
    // Starts the cycles on asset 3 as a precondition, then drops the notification and the journal
    // entries this caused. A test that calls it sees only its own calls, counted from 0.
    void start(std::vector<std::int32_t> cycles)
    {
        CyclicActionModel model({.assetKey = keyOf(ObjectType_Asset, 3)});
        ASSERT_TRUE(testing_support::runTask(model.startCycles(ticked(std::move(cycles)))));
        infos.clear();
        server.control("DELETE", QStringLiteral("journal"));
    }

    FixtureServer &server = FixtureServer::shared();
    // Optional because it can be made only after the constructor body has reset the server.
    std::optional<testing_support::FixtureSession> session;
    FakeCommandStore store;
    testing_support::FakeRecordStore recordStore;
    QObject context;
    QObject navigator;
    FakeSelection selection;
    bool desktop = true;
    std::string answer = "Yes";
    // Counts how often a command closed its dialog. The count runs over the whole test, so a
    // second run is checked against the total.
    int pops = 0;
    QObject *poppedFrom = nullptr;
    std::vector<std::string> questions;
    std::vector<commands::ObjectRouteRequest> opened;
    std::vector<QObject *> openedFrom;
    std::vector<CyclicActionDialogRequest> dialogs;
    std::vector<CyclicActionDetailsDialogRequest> details;
    std::vector<std::string> infos;
    std::vector<meta::UnknownErrorNotification> unknown;

private:
    // Declared after the members its lambdas write to, so it is destroyed before them.
    commands::ScopedCommandDependencies m_dependencies;
    api::InfoNotificationPoster m_infos;
    meta::NotificationPoster m_unknown;
};

// Without a permission the field is left out altogether, which is a case of its own and not the
// same as a low permission.
record::CallerParameters assetRecord(std::optional<std::int64_t> permission, std::string status)
{
    const meta::RecordKey key = assetCallerKey(3);
    std::vector<meta::RecordFieldMap::Entry> fields{{"Status", std::make_shared<const meta::StringValue>(status)}};
    if (permission)
        fields.push_back({"Permission", std::make_shared<const meta::IntegerValue>(*permission)});
    const meta::RecordFieldMap map(std::move(fields));
    const meta::Record record(key, std::make_shared<const meta::RecordValue>(map, key.storageKey()), meta::Revision());
    return record::CallerParameters{.recordKey = key, .record = record};
}

TEST_F(CyclicActionCommandsTest, CyclicActionsIsOfferedToEditorsOfAssetsNotDisposedAndOpensTheDialog)
{
    const commands::RecordCommandPtr command = commands::cyclicActionsForAssetForm();
    EXPECT_EQ(command->id(), "cyclic_actions_on_asset_form");
    EXPECT_EQ(command->caption(), "Cyclic Actions");
    EXPECT_EQ(command->icon().imageAsset, "images/icons/action_cyclic.png");
    // Online only: the offline registry holds none of the three.
    OfflineSwitch mode;
    // Looks each command up in both modes, so an id that is missing everywhere fails the online
    // check instead of passing the offline one.
    for (const char *id : {"cyclic_actions_on_asset_form", "cyclic_action_create", "edit_cyclic_action_details"}) {
        mode.offline = false;
        EXPECT_TRUE(commands::findCommand(id)) << id;
        mode.offline = true;
        EXPECT_FALSE(commands::findCommand(id)) << id << " offline";
    }
    // Back to online before the command is run below.
    mode.offline = false;
    struct Case {
        const char *name;
        std::optional<std::int64_t> permission;
        const char *status;
        bool available;
    };
    // A record without a permission field still gets the command. Either a read permission or the
    // disposed status is enough to withhold it.
    const std::vector<Case> cases{
        {"no permission field", std::nullopt, "Active", true},
        {"edit permission", 11, "Active", true},
        {"read permission", 1, "Active", false},
        {"disposed", 11, "Disposed", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(command->commandAvailable(assetRecord(c.permission, c.status)), c.available) << c.name;

    testing_support::runTask(command->run(&context, assetRecord(11, "Active"), nullptr));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].assetKey.int32value(), 3);
    EXPECT_TRUE(dialogs[0].asDialog);
    // The platform is read at each run, so the same command now asks for a page instead of a
    // dialog.
    desktop = false;
    testing_support::runTask(command->run(&context, assetRecord(11, "Active"), nullptr));
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_FALSE(dialogs[1].asDialog);
    EXPECT_STREQ(CyclicActionDialogRequest::routeName, "Cyclic Actions");
    EXPECT_TRUE(sent("ActionService/StartCyclicAction").isEmpty()) << "opening sends nothing";

    // The two lists differ in more than their context: the active one drops the default criteria
    // and the available one keeps them.
    const query::ContextQuery active = commands::cyclic_actions::activeQuery(keyOf(ObjectType_Asset, 3));
    EXPECT_EQ(active.context(), "CyclicActionsForAsset");
    EXPECT_TRUE(active.withoutDefaultCriteria());
    EXPECT_EQ(active.parameterObjectKey()->int32value(), 3);
    const query::ContextQuery available = commands::cyclic_actions::availableQuery(keyOf(ObjectType_Asset, 3));
    EXPECT_EQ(available.context(), "UnscheduledCyclicActionsForAsset");
    EXPECT_FALSE(available.withoutDefaultCriteria());
}

TEST(CyclicActionPanesTest, TheUpperPaneIsClampedAndADragMovesItWithinTheBounds)
{
    struct Case {
        const char *name;
        double body;
        std::vector<double> drags;
        double shown;
    };
    // The height is clamped after each drag, so movement past a bound is not saved up. In a body
    // of 800, 300 - 400 stops at 150 and a further 20 gives 170. At the other end, 300 + 1000
    // stops at 800 - 162 = 638, and 38 back gives 600.
    const std::vector<Case> cases{
        {"starts at 300", 800, {}, 300},
        {"a drag adds its movement", 800, {40, -10}, 330},
        {"no lower than 150", 800, {-400}, 150},
        {"past the lower bound and back moves at once", 800, {-400, 20}, 170},
        {"no higher than body - 162", 800, {1000}, 638},
        {"past the upper bound and back moves at once", 800, {1000, -38}, 600},
        {"a body of exactly 312 leaves one height", 312, {60}, 150},
        {"a lower body: the upper pane keeps 150", 200, {}, 150},
        {"a lower body ignores drags", 200, {-50, 80}, 150},
    };
    // At a body of 312 the two bounds meet, since 312 - 162 = 150. In a body of 200 the upper
    // bound would be 38, below the lower one, and the lower one wins.
    for (const Case &c : cases) {
        CyclicActionModel model({});
        for (double dy : c.drags)
            model.dragDivider(dy, c.body);
        EXPECT_EQ(model.upperPaneHeight(c.body), c.shown) << c.name;
    }
    // The free function clamps a height it is given: 100 is raised to 150 and 700 lowered to 638.
    EXPECT_EQ(commands::cyclic_actions::upperPaneHeight(100, 800), 150);
    EXPECT_EQ(commands::cyclic_actions::upperPaneHeight(700, 800), 638);
}

TEST_F(CyclicActionCommandsTest, NothingOfTypeCyclicActionSelectedIsRefusedBeforeAnyCall)
{
    CyclicActionModel model({.assetKey = keyOf(ObjectType_Asset, 3)});
    // An action ticked: a key of another type counts as nothing.
    const CyclicActionSelection other{.selected = {keyOf(miravolt_api::ObjectType_Action, 1)},
                                      .apiKeys = {keyOf(miravolt_api::ObjectType_Action, 1)}};
    // Each call filters the selection by type first, so a list that is not empty can still count
    // as empty.
    EXPECT_FALSE(testing_support::runTask(model.startCycles(other)));
    EXPECT_FALSE(testing_support::runTask(model.removeCycles(other)));
    EXPECT_FALSE(testing_support::runTask(model.createActions(&context, other)));
    testing_support::runTask(model.editDetails(&context, other));
    // The messages come in the order of the four calls. The last one spells "cyclic action"
    // without the hyphen, and the comparison is exact.
    EXPECT_EQ(infos, (std::vector<std::string>{"Please select at least one cyclic-action to start.",
                                               "Please select at least one cyclic-action to remove.",
                                               "Please select at least one cyclic-action to create.",
                                               "Please select at least one cyclic action to edit."}));
    EXPECT_TRUE(sent("ActionService/StartCyclicAction").isEmpty());
    EXPECT_TRUE(sent("ActionService/GetCyclicActionDetails").isEmpty());
    EXPECT_TRUE(sent("ActionService/CreateCyclicAction").isEmpty());
    // A refusal must not reload the lists, since nothing has changed.
    EXPECT_EQ(model.refreshCounter(), 0);
}

TEST_F(CyclicActionCommandsTest, StartCycleSendsTheServerKeysOfEveryTickedRowAndReloads)
{
    CyclicActionModel model({.assetKey = keyOf(ObjectType_Asset, 3)});
    // One row of each list: cycle 1 is active, cycle 3 available.
    EXPECT_TRUE(testing_support::runTask(model.startCycles(ticked({1, 3}))));
    // Both rows travel in one call, unlike creation, which makes one call per cycle.
    ASSERT_EQ(sent("ActionService/StartCyclicAction").size(), 1);
    const QJsonObject started = request("ActionService/StartCyclicAction");
    EXPECT_EQ(started["AssetObjectKey"].toObject()["int32Value"].toInt(), 3);
    EXPECT_EQ(ids(started["cyclicActionObjectKeys"]), (std::vector<int>{1, 3}));
    // The ticked selection keys hold text alone, so any text in the request would show that the
    // wrong one of the two lists was sent.
    for (const QJsonValue &key : started["cyclicActionObjectKeys"].toArray())
        EXPECT_FALSE(key.toObject().contains("stringValue")) << "never a selection key";
    EXPECT_EQ(model.refreshCounter(), 1);
    EXPECT_EQ(infos, (std::vector<std::string>{"Cyclic-actions Added successfully."}));

    // A refused call goes to the unknown error poster rather than the information one. The counter
    // stays at 1 from the successful start, so the lists are not reloaded.
    failOnce("ActionService/StartCyclicAction");
    infos.clear();
    EXPECT_FALSE(testing_support::runTask(model.startCycles(ticked({4}))));
    EXPECT_EQ(unknown.size(), 1u);
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(model.refreshCounter(), 1);
}

TEST_F(CyclicActionCommandsTest, RemoveTakesTheAssetOfTheFirstCyclesDetailsAndStopsSilentlyWithoutThem)
{
    // Cycle 3 has to run on the asset first, because the details of a cycle that does not run
    // there do not load.
    start({3});
    CyclicActionModel model({.assetKey = keyOf(ObjectType_Asset, 3)});
    EXPECT_TRUE(testing_support::runTask(model.removeCycles(ticked({3, 1}))));
    const QJsonObject load = request("ActionService/GetCyclicActionDetails");
    // Cycle 3 is ticked first, so its details are the ones asked for. Cycle 1 appears only in the
    // removal request.
    EXPECT_EQ(load["CyclicActionObjectKey"].toObject()["int32Value"].toInt(), 3);
    EXPECT_EQ(load["AssetID"].toInt(), 3);
    ASSERT_EQ(sent("ActionService/RemoveCyclicAction").size(), 1);
    const QJsonObject removed = request("ActionService/RemoveCyclicAction");
    EXPECT_EQ(removed["AssetID"].toInt(), 3);
    // The ticked order is kept: 3 comes before 1, not sorted.
    EXPECT_EQ(ids(removed["cyclicActionObjectKeys"]), (std::vector<int>{3, 1}));
    EXPECT_EQ(infos, (std::vector<std::string>{"Cyclic-actions removed successfully."}));
    EXPECT_EQ(model.refreshCounter(), 1);

    // Cycle 2 does not run on asset 3: its details do not load, nothing is said or sent.
    infos.clear();
    EXPECT_FALSE(testing_support::runTask(model.removeCycles(ticked({2}))));
    // The one call is the earlier removal, so the second attempt sent none.
    EXPECT_EQ(sent("ActionService/RemoveCyclicAction").size(), 1);
    EXPECT_TRUE(infos.empty());
    // A failed load of the details is not reported as an unknown error here either.
    EXPECT_TRUE(unknown.empty());
}

TEST_F(CyclicActionCommandsTest, CreateMakesOneActionPerCycleClosesTheDialogOnceAndPostsOneSummary)
{
    CyclicActionModel model({.assetKey = keyOf(ObjectType_Asset, 3)});
    EXPECT_TRUE(testing_support::runTask(model.createActions(&context, ticked({1, 4}))));
    const QJsonArray creations = sent("ActionService/CreateCyclicAction");
    ASSERT_EQ(creations.size(), 2);
    // Each request carries a single cycle, in ticked order.
    EXPECT_EQ(ids(creations[0].toObject()["request"].toObject()["cyclicActionObjectKeys"]), (std::vector<int>{1}));
    EXPECT_EQ(ids(creations[1].toObject()["request"].toObject()["cyclicActionObjectKeys"]), (std::vector<int>{4}));
    EXPECT_EQ(creations[1].toObject()["request"].toObject()["AssetObjectKey"].toObject()["int32Value"].toInt(), 3);
    // Each new action is read once after its creation; the titles checked below come from that
    // read.
    EXPECT_EQ(sent("ActionService/GetAction").size(), 2);
    EXPECT_EQ(pops, 1) << "the dialog closes once";
    EXPECT_EQ(poppedFrom, &context);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].title, "Monthly pump inspection");
    EXPECT_EQ(opened[1].title, "Yearly motor overhaul");
    for (std::size_t i = 0; i < opened.size(); ++i) {
        EXPECT_TRUE(opened[i].isNewAction);
        EXPECT_EQ(opened[i].key.objectKey().objecttype(), miravolt_api::ObjectType_Action);
        EXPECT_EQ(opened[i].key.typeParameter(), "");
        EXPECT_EQ(openedFrom[i], &navigator) << "opened where the dialog was";
    }
    // Two cycles must lead to two separate actions, not to the same one opened twice.
    EXPECT_NE(opened[0].key.objectKey().int32value(), opened[1].key.objectKey().int32value());
    EXPECT_EQ(infos, (std::vector<std::string>{"2 Cyclic-action(s) created successfully."}));
    EXPECT_EQ(model.refreshCounter(), 1);
}

TEST_F(CyclicActionCommandsTest, CreateCountsOnlyTheCreationsThatSucceededAndAFailedGetActionOpensWithoutCaption)
{
    CyclicActionModel model({.assetKey = keyOf(ObjectType_Asset, 3)});
    // Each fault hits the first call of its method. The creation for cycle 1 is refused. Cycle 4
    // is created, but reading its action fails, so its page opens with an empty title and the
    // summary counts 1.
    failOnce("ActionService/CreateCyclicAction");
    failOnce("ActionService/GetAction");
    EXPECT_TRUE(testing_support::runTask(model.createActions(&context, ticked({1, 4}))));
    // The failed read of the action is not reported; the refused creation accounts for the single
    // error.
    EXPECT_EQ(unknown.size(), 1u) << "the refused creation";
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, "");
    EXPECT_EQ(pops, 1);
    EXPECT_EQ(infos, (std::vector<std::string>{"1 Cyclic-action(s) created successfully."}));

    // Nothing created: the dialog stays, no summary.
    infos.clear();
    failOnce("ActionService/CreateCyclicAction");
    EXPECT_FALSE(testing_support::runTask(model.createActions(&context, ticked({1}))));
    // Still the one close from the first run. The error count below also adds up over both runs.
    EXPECT_EQ(pops, 1);
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(unknown.size(), 2u);
}

TEST_F(CyclicActionCommandsTest, EditDetailsOpensTheDetailsDialogOverEverySelectedCycleOrSaysTheyDidNotLoad)
{
    // Needed so that the details of cycle 3, the first one ticked, can be loaded for asset 3.
    start({3});
    CyclicActionModel model({.assetKey = keyOf(ObjectType_Asset, 3)});
    testing_support::runTask(model.editDetails(&context, ticked({3, 1})));
    ASSERT_EQ(details.size(), 1u);
    // The request covers both cycles, while the details it carries are those of the first one
    // only.
    EXPECT_EQ(details[0].count, 2);
    EXPECT_EQ(details[0].assetKey.int32value(), 3);
    ASSERT_EQ(details[0].cyclicActionKeys.size(), 2u);
    EXPECT_EQ(details[0].cyclicActionKeys[0].int32value(), 3);
    EXPECT_EQ(details[0].details->details().stdactiondescription(), "Quarterly filter change");
    // The fake dialog only records its request, so the test calls the completion in place of a
    // real save.
    details[0].onDone();
    EXPECT_EQ(model.refreshCounter(), 1) << "a save reloads the lists";

    // Cycle 2 does not run on asset 3, so no second dialog opens and only the message tells the
    // user.
    testing_support::runTask(model.editDetails(&context, ticked({2})));
    EXPECT_EQ(details.size(), 1u);
    EXPECT_EQ(infos, (std::vector<std::string>{"Failed to load details"}));
}

// The details of cycle `id` as the fixture holds them, through a model of the dialog.
miravolt_api::GetCyclicActionDetailsResponse responseWith(double duration, const std::string &unit, bool stopped,
                                                          std::int64_t nextDue)
{
    miravolt_api::GetCyclicActionDetailsResponse response;
    miravolt_api::CyclicActionDetails *d = response.mutable_details();
    d->mutable_standardactionduration()->set_value(duration);
    d->set_std_action_cycle_unit(unit);
    d->set_cyclestopped(stopped);
    d->set_woformat("Standard");
    d->set_stdactiondescription("Quarterly filter change");
    // Whole seconds since the epoch in UTC. The model turns them into a date of the local zone.
    d->mutable_nextdue()->set_seconds(nextDue);
    return response;
}

TEST(CyclicActionDetailsModelTest, ShowsTheFirstCyclesValuesAndPicksDatesWithinItsBounds)
{
    // The zone must be set before the model is made, since the date shown depends on it.
    LocalZone zone("Pacific/Auckland");
    // 2027-02-10 23:30 UTC is 11 February in Auckland.
    const std::int64_t lateEvening = QDateTime(QDate(2027, 2, 10), QTime(23, 30), Qt::UTC).toSecsSinceEpoch();
    CyclicActionDetailsModel model(
        {.details = std::make_shared<const miravolt_api::GetCyclicActionDetailsResponse>(responseWith(12, "Months", true, lateEvening)),
         .count = 3});
    EXPECT_EQ(model.heading(), QStringLiteral("Editing 3 action cycles."));
    // A whole number of units is still shown with one decimal, so 12 reads "12.0", while 2.5
    // further down stays as it is.
    EXPECT_EQ(model.standardDurationText(), QStringLiteral("12.0 Months"));
    // Auckland is 13 hours ahead of UTC in February, so 23:30 on the 10th is 12:30 on the 11th.
    EXPECT_EQ(model.dateText(), QStringLiteral("2027-02-11"));
    EXPECT_EQ(model.cycleStopped(), QStringLiteral("Yes"));
    EXPECT_EQ(model.modifyDuration(), QString());
    // The argument is today's date, which serves only when the date text is empty. Here the shown
    // date wins.
    EXPECT_EQ(model.initialPickerDate(QDate(2026, 5, 5)), QDate(2027, 2, 11));
    EXPECT_EQ(CyclicActionDetailsModel::firstPickerDate(), QDate(1500, 1, 1));
    EXPECT_EQ(CyclicActionDetailsModel::lastPickerDate(), QDate(2100, 1, 1));
    // Picking a date rewrites the date text, so the picker and the text field share one state.
    model.pickDate(QDate(2028, 7, 4));
    EXPECT_EQ(model.dateText(), QStringLiteral("2028-07-04"));

    CyclicActionDetailsModel fractional(
        {.details = std::make_shared<const miravolt_api::GetCyclicActionDetailsResponse>(responseWith(2.5, "Weeks", false, 0)),
         .count = 1});
    EXPECT_EQ(fractional.standardDurationText(), QStringLiteral("2.5 Weeks"));
    EXPECT_EQ(fractional.cycleStopped(), QStringLiteral("No"));
    // An empty date text starts the picker today.
    fractional.setDateText(QString());
    EXPECT_EQ(fractional.initialPickerDate(QDate(2026, 5, 5)), QDate(2026, 5, 5));
}

// Runs whole saves. The server calls need real time, while the pause between the two completions
// needs a clock the test controls, so the fake clock comes in only part way through a save.
class CyclicActionSaveTest : public CyclicActionCommandsTest {
protected:
    // The dialog's state over `cycles` of asset 3, showing the loaded details of the first.
    std::unique_ptr<CyclicActionDetailsModel> detailsModel(std::vector<std::int32_t> cycles)
    {
        // A test may call this again after a save, which leaves the fake clock in place. The calls
        // below need the real one, and save relies on the completion count starting at 0.
        clock.reset();
        done = 0;
        CyclicActionModel opener({.assetKey = keyOf(ObjectType_Asset, 3)});
        testing_support::runTask(opener.editDetails(&context, ticked(cycles)));
        // Exactly one dialog must be recorded, so a test that calls this a second time clears the
        // details first.
        EXPECT_EQ(details.size(), 1u);
        CyclicActionDetailsDialogRequest request = details.back();
        // The fake clock takes over at the first completion, before the pause.
        request.onDone = [this] {
            // Only the first completion starts the fake clock. The second comes after the pause
            // and must leave the clock alone.
            if (++done == 1)
                clock.emplace();
        };
        // Drops the call that loaded the details for opening, so the journal starts with the save
        // itself.
        server.control("DELETE", QStringLiteral("journal"));
        return std::make_unique<CyclicActionDetailsModel>(std::move(request));
    }

    // Runs the save to its end: the calls on the real clock, the pause after the first
    // completion on the fake one.
    bool save(CyclicActionDetailsModel &model)
    {
        testing_support::StartedTask<bool> saving(model.save([this] { ++closed; }));
        // Waits for whichever comes first. A save that is refused ends without any completion, and
        // waiting for the completion alone would not return.
        testing_support::waitFor([&] { return saving.isDone() || done > 0; });
        // A save that is still running here has completed once and sits in its pause, so the fake
        // clock exists and 50 ms release it.
        if (!saving.isDone())
            clock->advance(std::chrono::milliseconds(50));
        testing_support::waitFor([&] { return saving.isDone(); });
        return saving.value();
    }

    // Empty until the first completion of a save, then in place until the next model is made.
    std::optional<testing_support::FakeClock> clock;
    LocalZone zone{"Pacific/Auckland"};
    int done = 0;
    int closed = 0;
};

TEST_F(CyclicActionSaveTest, EachCycleIsLoadedThenUpdatedWithTheShownLocalDateAtNoonUtc)
{
    start({3});
    // Cycle 3 comes first, so its date is the one shown and the one written to both cycles.
    const std::unique_ptr<CyclicActionDetailsModel> model = detailsModel({3, 1});
    EXPECT_EQ(model->dateText(), QStringLiteral("2027-02-11")) << "the local date of 2027-02-10 23:30 UTC";
    model->setModifyDuration(QStringLiteral("1.5"));
    model->setCycleStopped(QStringLiteral("Yes"));
    EXPECT_TRUE(save(*model));

    const QJsonArray calls = server.journal();
    QStringList order;
    for (const QJsonValue &call : calls)
        order << call.toObject()["method"].toString();
    // The calls strictly alternate: the second cycle is not loaded until the first has been
    // updated.
    EXPECT_EQ(order, (QStringList{"ActionService/GetCyclicActionDetails", "ActionService/UpdateCyclicAction",
                                  "ActionService/GetCyclicActionDetails", "ActionService/UpdateCyclicAction"}));
    struct Expected {
        int id;
        const char *lastEdit;
        double duration;
        const char *description;
    };
    // These are each cycle's own loaded values. They must survive the save although the dialog
    // shows only those of the first cycle.
    const std::vector<Expected> expected{{3, "2027-02-10T23:30:00Z", 3, "Quarterly filter change"},
                                         {1, "2027-01-15T00:00:00Z", 2.5, "Monthly pump inspection"}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject changeSet = request("ActionService/UpdateCyclicAction", i);
        const Expected &e = expected[std::size_t(i)];
        EXPECT_EQ(changeSet["StdActionID"].toInt(), e.id);
        // The request names the cycle by its plain id, and these two fields must be absent from it
        // rather than empty.
        EXPECT_FALSE(changeSet.contains("CyclicActionObjectKey"));
        EXPECT_FALSE(changeSet.contains("Changes"));
        // The last edit repeats the next due date as it was loaded, so it differs between the two
        // cycles although the new date is the same.
        EXPECT_EQ(changeSet["LastEdit"].toString(), QString::fromLatin1(e.lastEdit));
        EXPECT_EQ(changeSet["Original"].toObject()["NextDue"].toString(), QString::fromLatin1(e.lastEdit));
        EXPECT_EQ(changeSet["Original"].toObject()["StdActionDescription"].toString(), QString::fromLatin1(e.description));
        const QJsonObject updated = changeSet["Updated"].toObject();
        // The shown date is written at 12:00 UTC and not at local noon, so 2027-02-11 keeps its
        // day in the UTC text.
        EXPECT_EQ(updated["NextDue"].toString(), QStringLiteral("2027-02-11T12:00:00Z"));
        EXPECT_EQ(updated["modDuration"].toDouble(), 1.5);
        EXPECT_EQ(updated["CycleStopped"].toBool(), true);
        EXPECT_EQ(updated["StandardActionDuration"].toDouble(), e.duration);
        EXPECT_EQ(updated["stdActionCycleUnit"].toString(), QStringLiteral("Months"));
        EXPECT_EQ(updated["WoFormat"].toString(), QStringLiteral("Standard"));
        EXPECT_EQ(updated["StdActionDescription"].toString(), QString::fromLatin1(e.description));
        EXPECT_EQ(updated["AssetID"].toInt(), 3);
    }
    EXPECT_EQ(closed, 1);
    // Two completions belong to one save and not one to each cycle, as a save of three cycles
    // gives two as well.
    EXPECT_EQ(done, 2);
    EXPECT_EQ(infos.back(), "2 cyclic action(s) updated successfully.");
}

TEST_F(CyclicActionSaveTest, SavingUntouchedWritesEachCyclesOwnValuesWithTheFirstDateAndNoChange)
{
    // Cycle 1 already runs on asset 3 in the fixture, so it does not have to be started first.
    const std::unique_ptr<CyclicActionDetailsModel> model = detailsModel({1});
    model->setModifyDuration(QStringLiteral("not a number"));
    EXPECT_TRUE(save(*model));
    const QJsonObject updated = request("ActionService/UpdateCyclicAction")["Updated"].toObject();
    // The loaded value is midnight UTC, which is 13:00 in Auckland on the same day. The date stays
    // the 15th and only the time moves to noon.
    EXPECT_EQ(updated["NextDue"].toString(), QStringLiteral("2027-01-15T12:00:00Z"));
    // The default of -1 makes a missing field fail here instead of passing as 0. The default of
    // true on the next line does the same for the flag.
    EXPECT_EQ(updated["modDuration"].toDouble(-1), 0) << "a change that is not a number is 0";
    EXPECT_EQ(updated["CycleStopped"].toBool(true), false);
}

TEST_F(CyclicActionSaveTest, TheCompletionRunsOnceBeforeTheDialogClosesAndAgain50msLater)
{
    start({3});
    std::unique_ptr<CyclicActionDetailsModel> model = detailsModel({1, 3});
    // Starts the task directly instead of through the save helper, because the helper would step
    // over the pause that is measured here.
    testing_support::StartedTask<bool> saving(model->save([this] { ++closed; }));
    testing_support::waitFor([&] { return done > 0; });
    EXPECT_EQ(done, 1);
    // The dialog is closed at the first completion already and does not wait for the pause to end.
    EXPECT_EQ(closed, 1);
    // One millisecond short of the pause, the second completion must not have run. The next
    // millisecond brings the total to 50.
    clock->advance(std::chrono::milliseconds(49));
    EXPECT_EQ(done, 1);
    clock->advance(std::chrono::milliseconds(1));
    testing_support::waitFor([&] { return saving.isDone(); });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(infos, (std::vector<std::string>{"2 cyclic action(s) updated successfully."}));
}

TEST_F(CyclicActionSaveTest, TheSummaryCountsUpdatedAndFailedCyclesAndNamesEachFailureByPosition)
{
    start({3});
    // Cycle 2 does not run on asset 3: its details fail to load.
    std::unique_ptr<CyclicActionDetailsModel> model = detailsModel({1, 2, 3});
    EXPECT_EQ(model->heading(), QStringLiteral("Editing 3 action cycles."));
    EXPECT_TRUE(save(*model));
    EXPECT_EQ(done, 2);
    // A cycle that fails does not stop the ones after it: cycle 3 is still updated, which makes
    // two updates and one failure.
    EXPECT_EQ(infos, (std::vector<std::string>{"Failed to load details for cyclic action 2", "2 updated, 1 failed."}));

    infos.clear();
    details.clear();
    model = detailsModel({1, 3});
    // One fault for each of the two cycles, so that neither update succeeds.
    failOnce("ActionService/UpdateCyclicAction");
    failOnce("ActionService/UpdateCyclicAction");
    EXPECT_TRUE(save(*model));
    // The number is the position in the selection and not the id: "cyclic action 2" is cycle 3
    // here. When no cycle was updated, the summary gives no counts.
    EXPECT_EQ(infos, (std::vector<std::string>{"Failed to update cyclic action 1", "Failed to update cyclic action 2",
                                               "Failed to update cyclic actions."}));

    infos.clear();
    details.clear();
    model = detailsModel({1, 2, 3});
    EXPECT_TRUE(save(*model));
    // Only the last message is checked, so this covers the summary and not the failure message
    // before it.
    EXPECT_EQ(infos.back(), "2 updated, 1 failed.");
    details.clear();
    // Cycle 1 is given twice and is not merged: it is loaded and updated twice, and the summary
    // counts three.
    model = detailsModel({1, 3, 1});
    infos.clear();
    EXPECT_TRUE(save(*model));
    EXPECT_EQ(infos, (std::vector<std::string>{"3 cyclic action(s) updated successfully."}));
}

TEST_F(CyclicActionSaveTest, ADateTextThatDoesNotReadPostsAnErrorCallsNothingAndKeepsTheDialogOpen)
{
    // An empty text, a month that is not a number, a missing day and a day that February does not
    // have. The last one has the right form but is no date.
    for (const char *bad : {"", "2027-xx-01", "2027-02", "2027-02-30"}) {
        details.clear();
        const std::unique_ptr<CyclicActionDetailsModel> model = detailsModel({1});
        model->setDateText(QString::fromLatin1(bad));
        // Emptied after the dialog was opened, so the count below belongs to the save alone.
        unknown.clear();
        testing_support::StartedTask<bool> saving(model->save([this] { ++closed; }));
        testing_support::waitFor([&] { return saving.isDone(); });
        EXPECT_FALSE(saving.value()) << bad;
        EXPECT_EQ(unknown.size(), 1u) << bad;
        EXPECT_TRUE(sent("ActionService/UpdateCyclicAction").isEmpty()) << bad;
    }
    EXPECT_EQ(done, 0);
    // This count is not reset between the rounds, so 0 covers all four texts.
    EXPECT_EQ(closed, 0);
}

// The session with the flag of features in development set, for its lifetime.
class DevelopmentFeatures {
public:
    explicit DevelopmentFeatures(bool on) : m_session(withFlag(on)) {}

private:
    // Copies the fields of the current session and changes the one flag, so the commands go on
    // using the same session data. It is static because it runs before the member it fills exists.
    static api::SessionModel withFlag(bool on)
    {
        api::SessionModel::Fields fields = api::sessionStore().model().fields();
        fields.enableFeaturesInDevelopment = on;
        return api::SessionModel(std::move(fields));
    }
    testing_support::ScopedSession m_session;
};

// The list commands, run from the task panel of a list of cyclic actions whose record key is
// the list's cyclic action under its asset.
record::CallerParameters listCaller(std::optional<std::int32_t> parentAsset)
{
    // Without a parent asset the key names the cyclic action alone, which is the last case that
    // finding the asset has to handle.
    return callerOf(meta::RecordKey(meta::RecordType::Object, cycle(1), std::nullopt,
                                    parentAsset ? std::optional<ObjectKey>(keyOf(ObjectType_Asset, *parentAsset))
                                                : std::nullopt,
                                    ""));
}

TEST_F(CyclicActionCommandsTest, ListCommandsAreOfferedOnCyclicActionListsCreateOnlyWithFeaturesInDevelopment)
{
    const commands::RecordCommandPtr create = commands::createCyclicActionsCommand();
    const commands::RecordCommandPtr edit = commands::editDetailsCyclicActionsCommand();
    EXPECT_EQ(create->id(), "cyclic_action_create");
    EXPECT_EQ(create->caption(), "Create");
    EXPECT_EQ(edit->id(), "edit_cyclic_action_details");
    EXPECT_EQ(edit->caption(), "Edit Details");
    EXPECT_EQ(create->icon().glyph->glyph->codePoint, 0xE494);
    EXPECT_EQ(edit->icon().glyph->glyph->codePoint, 0xF044);
    for (bool development : {false, true}) {
        // Lives for one round of the loop, so each round sets the flag anew.
        const DevelopmentFeatures features(development);
        // Creation follows the flag both on a record and on a tab, while editing is offered in
        // both rounds.
        EXPECT_EQ(create->commandAvailable(listCaller(3)), development);
        EXPECT_EQ(create->isCommandAvailableOnRecordTab(ObjectType_CyclicAction), development);
        EXPECT_TRUE(edit->commandAvailable(listCaller(3)));
        EXPECT_TRUE(edit->isCommandAvailableOnRecordTab(ObjectType_CyclicAction));
        // The tab's own type counts too: a list of plain actions does not get the command.
        EXPECT_FALSE(edit->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Action));
        // Support for several rows does not depend on the flag, even where the command itself is
        // not offered.
        EXPECT_TRUE(create->commandSupportsMultipleSelection(listCaller(3)));
        EXPECT_TRUE(edit->commandSupportsMultipleSelection(listCaller(3)));
    }

    namespace cyclic = commands::cyclic_actions;
    // The asset is sought in three places in turn: the integer of the first selected key, the
    // parent of the record key, and the record key's own object key.
    const meta::RecordKey underAsset = listCaller(4).recordKey;
    const meta::RecordKey alone = listCaller(std::nullopt).recordKey;
    // The integer 3 of the cycle key is read as an asset id and wins over the parent, which is
    // asset 4.
    EXPECT_EQ(cyclic::assetOfSelection({cycle(3)}, underAsset).int32value(), 3) << "the row's asset";
    EXPECT_EQ(cyclic::assetOfSelection({cycle(3)}, underAsset).objecttype(), ObjectType_Asset);
    // The key "1:3" has no integer, and its text is not taken apart, so the result is the parent 4
    // and not the 3 in the text.
    EXPECT_EQ(cyclic::assetOfSelection({selectionKeyOf(1, 3)}, underAsset).int32value(), 4) << "the parent key";
    EXPECT_EQ(cyclic::assetOfSelection({selectionKeyOf(1, 3)}, alone).objecttype(), ObjectType_CyclicAction)
        << "the record key's own object key";
}

TEST_F(CyclicActionCommandsTest, ListCreateAsksAboutAMasterActionForSeveralCyclesAndOpensTheNewAction)
{
    // The command is offered only with this flag set, so the test runs it as a user could reach
    // it.
    const DevelopmentFeatures features(true);
    const commands::RecordCommandPtr create = commands::createCyclicActionsCommand();

    // Nothing is ticked yet. The caller's own record key is a cyclic action, but it does not stand
    // in for a selection.
    testing_support::runTask(create->run(&context, listCaller(3), nullptr));
    EXPECT_EQ(infos, (std::vector<std::string>{"Please select at least one cyclic action to create."}));

    infos.clear();
    selection.keys = ticked({1, 4});
    // Read when the question is shown. Declining must leave things as they were: no call is made
    // and the ticks remain.
    answer = "No";
    testing_support::runTask(create->run(&context, listCaller(3), nullptr));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "You have selected more than one cyclic actions.\nDo you wish to create a master action?");
    EXPECT_TRUE(sent("ActionService/CreateCyclicAction").isEmpty());
    EXPECT_EQ(selection.keys.selected.size(), 2u) << "the selection stays";

    // One cycle: sent at once.
    selection.keys = {.selected = {cycle(1)}, .apiKeys = {cycle(1)}};
    testing_support::runTask(create->run(&context, listCaller(5), nullptr));
    // Still the question from before, as a single cycle does not raise one.
    EXPECT_EQ(questions.size(), 1u);
    ASSERT_EQ(sent("ActionService/CreateCyclicAction").size(), 1);
    const QJsonObject created = request("ActionService/CreateCyclicAction");
    EXPECT_EQ(ids(created["cyclicActionObjectKeys"]), (std::vector<int>{1}));
    // The list sits under asset 5, yet the request carries 1, since the integer of the first key
    // is used before the parent.
    EXPECT_EQ(created["AssetObjectKey"].toObject()["int32Value"].toInt(), 1) << "the first key's integer value";
    // The selection is cleared once the action is created; declining the question earlier did not
    // add to this count.
    EXPECT_EQ(selection.cleared, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isNewAction);
    EXPECT_EQ(opened[0].title, "Monthly pump inspection");
    EXPECT_EQ(infos, (std::vector<std::string>{"Cyclic action(s) created successfully"}));
}

TEST_F(CyclicActionCommandsTest, ListEditDetailsOpensTheDialogWhoseCompletionClearsTheSelection)
{
    const commands::RecordCommandPtr edit = commands::editDetailsCyclicActionsCommand();
    // Both keys hold text alone, so their "1:3" and "2:3" do not lead to asset 3.
    selection.keys = ticked({1, 2});
    // Selection keys of the wide list carry no integer: the asset is the record key's parent.
    testing_support::runTask(edit->run(&context, listCaller(4), nullptr));
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(request("ActionService/GetCyclicActionDetails")["AssetID"].toInt(), 4);
    EXPECT_EQ(details[0].count, 2);
    EXPECT_EQ(details[0].assetKey.int32value(), 4);
    EXPECT_EQ(details[0].cyclicActionKeys.size(), 2u);
    // Until this completion the selection stays, so closing the dialog without a save would keep
    // the ticks.
    details[0].onDone();
    EXPECT_EQ(selection.cleared, 1);

    selection.keys = ticked({3});
    testing_support::runTask(edit->run(&context, listCaller(4), nullptr));
    // The one request is from the first run. The details of cycle 3 do not load for asset 4, so no
    // dialog opens and the message is posted instead.
    EXPECT_EQ(details.size(), 1u);
    EXPECT_EQ(infos.back(), "Failed to load details");
}

} // namespace cyclic_action_tests
