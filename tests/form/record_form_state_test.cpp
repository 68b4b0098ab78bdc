// The record form's state over a fake controller: when it loads and refreshes, overlapping
// refreshes, the refresh action, the asset header of an action, collapsing and the stored
// collapsed groups.
#include "form/record_form_state.h"
#include "wire/json_text.h"

#include "meta/records/revision.h"
#include "meta/runtime/async.h"
#include "meta/values/key_value.h"
#include "meta/values/record_value.h"
#include "support/run_task.h"

#include "record_form_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace form_testing;
using form::RecordFormState;
using testing_support::processPendingEvents;

std::vector<std::string> headerNames(const std::vector<record::FormItemData> &items)
{
    std::vector<std::string> names;
    for (const auto &item : items)
        if (const auto *header = std::get_if<record::FormHeaderData>(&item); header && !header->isSubGroup)
            names.push_back(header->name);
    return names;
}

RecordFormState::Services servicesOn(const std::string &version, form::AssetHeaderFetch fetch = {})
{
    RecordFormState::Services services;
    services.sessionFacts = [version] { return serverOf(version); };
    services.fetchAssetHeader = fetch ? std::move(fetch) : [](std::int32_t) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
        co_return std::nullopt;
    };
    return services;
}

class RecordFormStateTest : public ::testing::Test {
protected:
    ScopedFormPreferences preferences;
};

TEST_F(RecordFormStateTest, LoadsAtTheFirstLoadedNotificationAndTellsALaterOneOnlyWhenTheItemsChange)
{
    auto controller = assetController(false);
    RecordFormState state(controller, {}, {}, servicesOn("4.4.3"));
    QSignalSpy changes(&state, &RecordFormState::visibleItemsChanged);
    state.start();
    processPendingEvents();
    EXPECT_FALSE(state.isLoaded());
    EXPECT_FALSE(state.visibleItems());

    controller->isLoaded = true;
    controller->records->notifySubscribers();
    processPendingEvents();
    ASSERT_TRUE(state.visibleItems());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(controller->preferenceReads, 1);
    const auto names = headerNames(*state.visibleItems());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "Identity");
    // The valuation and inspection groups belong to their own tabs.
    EXPECT_EQ(names.back(), "System User Fields");
    EXPECT_EQ(std::find(names.begin(), names.end(), "Valuation"), names.end());

    // A notice that leaves the items as the form draws them computes them again and tells the
    // form no change; one that collapses a group tells it.
    QSignalSpy renewals(&state, &RecordFormState::visibleItemsRenewed);
    const auto before = state.visibleItems();
    controller->records->notifySubscribers();
    processPendingEvents();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(renewals.count(), 1);
    EXPECT_EQ(headerNames(*state.visibleItems()), names);
    EXPECT_EQ(state.visibleItems()->size(), before->size());
    // The preference is read again only when the controller has none.
    EXPECT_EQ(controller->preferenceReads, 1);
    controller->items->collapsedGroups.insert("Identity");
    controller->records->notifySubscribers();
    processPendingEvents();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(renewals.count(), 1);
    controller->items->collapsedGroups.clear();

    // The tab narrows the items to its own field lists.
    RecordFormState inspection(controller, {.tabID = std::string("inspection_form")}, {}, servicesOn("4.4.3"));
    inspection.start();
    processPendingEvents();
    ASSERT_TRUE(inspection.visibleItems());
    EXPECT_EQ(headerNames(*inspection.visibleItems()), std::vector<std::string>{"Inspection"});
}

// An action form whose "AssetID" names an asset; the header of each asset is answered when
// the test completes its completion.
struct ActionRecord {
    explicit ActionRecord(std::shared_ptr<testing_support::FakeFormController> controller) : controller(controller) {}
    void setAsset(int id)
    {
        meta::RecordFieldMap fields{{"AssetID", std::make_shared<meta::KeyValue>(std::make_shared<miravolt_api::ObjectKey>(
                                                    objectKey(miravolt_api::ObjectType_Asset, id)))}};
        controller->setRecord(meta::Record(
            meta::RecordKey(meta::RecordType::Object, objectKey(miravolt_api::ObjectType_Action, 9)),
            std::make_shared<const meta::RecordValue>(std::move(fields), ""), meta::Revision()));
    }
    std::shared_ptr<testing_support::FakeFormController> controller;
};

struct HeaderAnswers {
    form::AssetHeaderFetch fetch()
    {
        return [this](std::int32_t id) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
            ++asked[id];
            meta::Completion<bool> answer = pending[id];
            const bool valuation = co_await answer;
            miravolt_api::ObjectHeader header;
            header.set_isvaluation(valuation);
            co_return header;
        };
    }
    std::map<int, int> asked;
    std::map<int, meta::Completion<bool>> pending;
};

TEST_F(RecordFormStateTest, OnlyTheNewestOfOverlappingRefreshesSetsTheItems)
{
    auto controller = assetController();
    ActionRecord action(controller);
    HeaderAnswers headers;
    headers.pending[5] = {};
    headers.pending[6] = {};
    RecordFormState state(controller, {}, {}, servicesOn("4.4.3", headers.fetch()));
    action.setAsset(5);
    state.start();
    processPendingEvents();
    EXPECT_EQ(headers.asked[5], 1);
    EXPECT_FALSE(state.visibleItems());

    // A reload builds new form items while the first refresh still waits.
    const auto older = controller->items;
    controller->rebuildItems();
    action.setAsset(6);
    processPendingEvents();
    const auto newer = controller->items;
    ASSERT_NE(older, newer);

    headers.pending[6].complete(true);
    processPendingEvents();
    EXPECT_EQ(state.formItems(), newer);
    EXPECT_TRUE(state.valuationAssetOfAction());
    headers.pending[5].complete(false);
    processPendingEvents();
    EXPECT_EQ(state.formItems(), newer);
    EXPECT_TRUE(state.valuationAssetOfAction());
}

TEST_F(RecordFormStateTest, TheAssetHeaderIsAskedOncePerAssetAndAgainOnRefresh)
{
    auto controller = assetController();
    ActionRecord action(controller);
    HeaderAnswers headers;
    headers.pending[5].complete(false);
    RecordFormState state(controller, {}, {}, servicesOn("4.4.3", headers.fetch()));
    action.setAsset(5);
    state.start();
    for (int keystroke = 0; keystroke < 3; ++keystroke)
        controller->records->notifySubscribers();
    processPendingEvents();
    EXPECT_EQ(headers.asked[5], 1);
    EXPECT_TRUE(state.formItems()->hiddenFields.contains("NewWorks"));

    state.onRefresh();
    EXPECT_EQ(controller->records->refreshes, 1);
    controller->records->notifySubscribers();
    processPendingEvents();
    EXPECT_EQ(headers.asked[5], 2);
}

TEST_F(RecordFormStateTest, RefreshWithoutValuesAsksTheOwnerToRebuild)
{
    auto controller = assetController();
    controller->setRecord(meta::Record::empty(meta::RecordKey(meta::RecordType::Object, controller->key)));
    int rebuilds = 0;
    RecordFormState owned(controller, {}, [&rebuilds] { ++rebuilds; }, servicesOn("4.4.3"));
    owned.onRefresh();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(controller->records->refreshes, 0);
    // A pull does the same, and no refresh runs after it.
    EXPECT_FALSE(owned.pullToRefresh());
    EXPECT_EQ(rebuilds, 2);
    EXPECT_FALSE(owned.pullRefreshing());
    RecordFormState alone(controller, {}, {}, servicesOn("4.4.3"));
    alone.onRefresh();
    EXPECT_EQ(controller->records->refreshes, 0);
}

// Over a controller that cannot tell when its reload ends, a pull's refresh runs through the
// controller's notification of its load's own state (an operation running) and ends at the
// next one without; a pull meanwhile starts nothing.
TEST_F(RecordFormStateTest, APullRefreshesOnceUntilTheControllerTellsOfAStateWithNoOperation)
{
    auto controller = assetController();
    RecordFormState state(controller, {}, {}, servicesOn("4.4.3"));
    state.start();
    processPendingEvents();
    QSignalSpy changes(&state, &RecordFormState::pullRefreshingChanged);
    EXPECT_TRUE(state.pullToRefresh());
    EXPECT_TRUE(state.pullRefreshing());
    EXPECT_EQ(controller->records->refreshes, 1);
    EXPECT_FALSE(state.pullToRefresh());
    EXPECT_EQ(controller->records->refreshes, 1);

    meta::RecordStateFields loading;
    loading.op = meta::OpState{meta::StashItemOperationStatus::Retrieving, "LOAD"};
    auto load = std::make_shared<testing_support::TestRecordState>(loading);
    load->record = controller->records->state->objectRecord();
    controller->records->setState(load);
    processPendingEvents();
    EXPECT_TRUE(state.pullRefreshing());
    EXPECT_FALSE(state.pullToRefresh());

    controller->rebuildItems();
    processPendingEvents();
    EXPECT_FALSE(state.pullRefreshing());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toBool(), true);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
    EXPECT_TRUE(state.pullToRefresh());
    EXPECT_EQ(controller->records->refreshes, 2);
}

// A form controller that tells when its reload ends: a pull made while a reload runs gets one
// more reload queued behind it, and the running one's end is not the pull's.
class QueuedReloadController final : public form::FormController {
public:
    explicit QueuedReloadController(std::shared_ptr<testing_support::FakeFormController> fake) : fake(std::move(fake)) {}
    std::shared_ptr<meta::RecordController> recordController() const override { return fake->records; }
    bool loaded() const override { return fake->loaded(); }
    std::shared_ptr<record::FormItemCollection> formItemCollection() const override { return fake->items; }
    QCoro::Task<void> setPreferencesForExcludeCollapseGroups() override { return fake->setPreferencesForExcludeCollapseGroups(); }
    std::optional<std::set<std::string>> hiddenGroups() const override { return fake->hidden; }
    std::string formHiddenGroupsKey() const override { return fake->formHiddenGroupsKey(); }
    std::optional<meta::Completion<>> refreshDone() const override { return reloads; }

    std::shared_ptr<testing_support::FakeFormController> fake;
    meta::Completion<> reloads;
};

TEST_F(RecordFormStateTest, APullWhileAReloadRunsTurnsUntilItsOwnQueuedReloadHasEnded)
{
    auto fake = assetController();
    auto controller = std::make_shared<QueuedReloadController>(fake);
    RecordFormState state(controller, {}, {}, servicesOn("4.4.3"));
    state.start();
    processPendingEvents();
    const meta::Record record = fake->records->state->objectRecord();
    const auto publish = [&](bool loading) {
        meta::RecordStateFields fields;
        if (loading)
            fields.op = meta::OpState{meta::StashItemOperationStatus::Retrieving, "LOAD"};
        auto next = std::make_shared<testing_support::TestRecordState>(fields);
        next->record = record;
        fake->records->setState(next);
        processPendingEvents();
    };
    publish(true);
    QSignalSpy changes(&state, &RecordFormState::pullRefreshingChanged);
    EXPECT_TRUE(state.pullToRefresh());
    EXPECT_EQ(fake->records->refreshes, 1);

    // The running reload ends; the pull's own runs after it.
    publish(false);
    EXPECT_TRUE(state.pullRefreshing());
    publish(true);
    publish(false);
    EXPECT_TRUE(state.pullRefreshing());
    EXPECT_FALSE(state.pullToRefresh());
    controller->reloads.complete();
    processPendingEvents();
    EXPECT_FALSE(state.pullRefreshing());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);

    // Its reload ends while the state still has an operation (a save started): the circle
    // turns until a state without one.
    controller->reloads = {};
    EXPECT_TRUE(state.pullToRefresh());
    publish(true);
    controller->reloads.complete();
    processPendingEvents();
    EXPECT_TRUE(state.pullRefreshing());
    publish(false);
    EXPECT_FALSE(state.pullRefreshing());
    EXPECT_EQ(fake->records->refreshes, 2);
}

// The failure of a reload is told while the record's states after it carry that failure (an
// edit keeps it); a state without one ends it, and a save's own failure is left to its dialog.
TEST_F(RecordFormStateTest, AReloadsFailureIsToldUntilAStateWithoutOneAndASavesIsNot)
{
    auto controller = assetController();
    RecordFormState state(controller, {}, {}, servicesOn("4.4.3"));
    state.start();
    processPendingEvents();
    QSignalSpy changes(&state, &RecordFormState::refreshFailureChanged);
    const meta::Record record = controller->records->state->objectRecord();
    using Op = meta::StashItemOperationStatus;
    const auto publish = [&](std::optional<Op> op, const char *failure = nullptr) {
        meta::RecordStateFields fields;
        if (op)
            fields.op = meta::OpState{*op, "op"};
        if (failure)
            fields.result = meta::StateResult(meta::Err(meta::ErrStatusCode::unhandled, failure));
        auto next = std::make_shared<testing_support::TestRecordState>(fields);
        next->record = record;
        controller->records->setState(next);
        processPendingEvents();
        return state.refreshFailureText().value_or("<none>");
    };
    const std::string down = "Asset service is down for maintenance";
    EXPECT_EQ(publish(Op::Retrieving), "<none>");
    EXPECT_EQ(publish(std::nullopt, down.c_str()), down);
    EXPECT_EQ(publish(std::nullopt, down.c_str()), down) << "an edit after the failed reload";
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(publish(std::nullopt), "<none>");

    EXPECT_EQ(publish(Op::Retrieving), "<none>");
    EXPECT_EQ(publish(std::nullopt, "locked"), "locked");
    EXPECT_EQ(publish(Op::Submitting), "<none>") << "a save starts";
    EXPECT_EQ(publish(std::nullopt, "Business rule violated"), "<none>");
    EXPECT_EQ(publish(Op::Retrieving), "<none>");
    EXPECT_EQ(publish(std::nullopt), "<none>");
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(RecordFormStateTest, ARefreshEndingAfterDisposeChangesNothing)
{
    auto controller = assetController();
    ActionRecord action(controller);
    HeaderAnswers headers;
    headers.pending[5] = {};
    RecordFormState state(controller, {}, {}, servicesOn("4.4.3", headers.fetch()));
    QSignalSpy changes(&state, &RecordFormState::visibleItemsChanged);
    action.setAsset(5);
    state.start();
    processPendingEvents();
    state.dispose();
    EXPECT_EQ(controller->records->unsubscribed, 1);
    headers.pending[5].complete(true);
    processPendingEvents();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(state.visibleItems());
}

TEST_F(RecordFormStateTest, CollapsingIsStoredPerObjectTypeAndReadByTheNextForm)
{
    auto controller = assetController();
    RecordFormState state(controller, {}, {}, servicesOn("4.4.3"));
    state.start();
    processPendingEvents();
    const auto groups = controller->items->allGroups();

    state.toggleCollapsedStateForFormGroup("asset_identity", "Identity");
    processPendingEvents();
    EXPECT_EQ(controller->items->collapsedGroups, (std::unordered_set<std::string>{"Identity"}));
    EXPECT_EQ(preferences.store.text("Asset_form_hidden_groups"), std::optional<std::string>(R"(["Identity"])"));
    EXPECT_EQ(controller->hidden, (std::set<std::string>{"Identity"}));

    // Long press with some collapsed collapses all; with all collapsed it expands all.
    state.toggleCollapsedStateForEntireForm();
    EXPECT_EQ(controller->items->collapsedGroups.size(), groups.size());
    state.toggleCollapsedStateForEntireForm();
    EXPECT_TRUE(controller->items->collapsedGroups.empty());
    state.collapseAllGroups();
    processPendingEvents();
    const auto stored = wire::parseJsonText(*preferences.store.text("Asset_form_hidden_groups"));
    EXPECT_EQ(stored.size(), groups.size());

    // A collapsed group shows its header only.
    std::size_t fields = 0;
    for (const auto &item : *state.visibleItems())
        fields += std::holds_alternative<record::FormFieldData>(item);
    EXPECT_EQ(fields, 0u);

    // A second asset form starts with the stored groups collapsed.
    auto second = assetController();
    RecordFormState next(second, {}, {}, servicesOn("4.4.3"));
    next.start();
    processPendingEvents();
    EXPECT_EQ(second->items->collapsedGroups.size(), groups.size());
    state.expandAllGroups();
    processPendingEvents();
    EXPECT_EQ(preferences.store.text("Asset_form_hidden_groups"), std::optional<std::string>("[]"));
}

// The forms of a record's tabs share its form items: "Expand All" and "Collapse All" on one
// tab show that tab's items, whichever tab's form built them last.
TEST_F(RecordFormStateTest, ExpandingAndCollapsingAllShowTheFormsOwnTab)
{
    auto controller = assetController();
    RecordFormState asset(controller, {}, {}, servicesOn("4.4.3"));
    asset.start();
    processPendingEvents();
    RecordFormState inspection(controller, {.tabID = std::string("inspection_form")}, {}, servicesOn("4.4.3"));
    inspection.start();
    processPendingEvents();
    ASSERT_TRUE(inspection.visibleItems());
    ASSERT_FALSE(headerNames(*inspection.visibleItems()).empty());
    EXPECT_NE(headerNames(*inspection.visibleItems()).front(), "Identity");

    for (const bool expand : {true, false}) {
        SCOPED_TRACE(expand ? "expand all" : "collapse all");
        inspection.expandAllGroups(); // the items were last built for the inspection tab
        if (expand)
            asset.expandAllGroups();
        else
            asset.collapseAllGroups();
        ASSERT_TRUE(asset.visibleItems());
        const auto names = headerNames(*asset.visibleItems());
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), "Identity");
    }
}

} // namespace
