// The global view context and the pinning of a query's filter or map view.
#include "meta/future/clear_session_cache.h"
#include "meta/keys/object_key.h"
#include "meta/keys/pinned_item.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/global_view_context.h"
#include "query/set_query_as_active.h"

#include "support/fake_preference_store.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using query::ContextQuery;
using query::GlobalViewContext;
using testing_support::processPendingEvents;

class GlobalViewContextTest : public ::testing::Test {
protected:
    void SetUp() override { query::resetGlobalViewContext(); }
    void TearDown() override { query::resetGlobalViewContext(); }

    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
};

TEST_F(GlobalViewContextTest, TakesOnlyTypesWithAListContextAndSignalsChanges)
{
    GlobalViewContext &context = GlobalViewContext::current();
    EXPECT_EQ(context.value(), miravolt_api::ObjectType_Asset);
    QSignalSpy changed(&context, &GlobalViewContext::changed);

    query::setViewContextObjectType(miravolt_api::ObjectType_CyclicAction);
    EXPECT_EQ(context.value(), miravolt_api::ObjectType_CyclicAction);
    EXPECT_EQ(changed.count(), 1);

    query::setViewContextObjectType(miravolt_api::ObjectType_CyclicAction);
    query::setViewContextObjectType(miravolt_api::ObjectType_User);
    EXPECT_EQ(context.value(), miravolt_api::ObjectType_CyclicAction);
    EXPECT_EQ(changed.count(), 1);

    testing_support::runTask(meta::clearSessionCache.dispatch().wait());
    EXPECT_EQ(context.value(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(GlobalViewContextTest, RequestModeShowsRequestsWhateverWasSet)
{
    query::setViewContextObjectType(miravolt_api::ObjectType_Defect);
    testing_support::runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableRequestMode()->update(true))).wait());
    EXPECT_EQ(GlobalViewContext::current().value(), miravolt_api::ObjectType_Request);
    testing_support::runTask(
        meta::setSetting.dispatch(meta::ISettingPtr(meta::enableRequestMode()->update(false))).wait());
    EXPECT_EQ(GlobalViewContext::current().value(), miravolt_api::ObjectType_Defect);
}

// Records what the pinned-items store would be asked to do.
class PinRecorder : public meta::StoreBase {
public:
    PinRecorder()
    {
        on(meta::pinAsRecentlyViewed, [this](const meta::PinnedItemPtr &item) { record("recent", item); });
        on(meta::setItemAsActive, [this](const meta::PinnedItemPtr &item) { record("active", item); });
    }

    std::vector<std::string> calls;
    std::vector<meta::PinnedItemPtr> items;

private:
    void record(const std::string &what, const meta::PinnedItemPtr &item)
    {
        calls.push_back(what + " " + item->title.toStdString() + " " + meta::objectKeyString(item->objectKey));
        items.push_back(item);
    }
};

TEST(SetQueryAsActive, PinsTheFilterElseTheMapView)
{
    struct Case {
        ContextQuery query;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {ContextQuery({.mapViewID = 7}), {"recent Map View MapView(7)", "active Map View MapView(7)"}},
        {ContextQuery({.filterID = 12, .mapViewID = 7}), {"recent Map View Filter(12)", "active Map View Filter(12)"}},
        {ContextQuery::forContext("Assets"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.key());
        PinRecorder recorder;
        query::setQueryAsActive(QStringLiteral("Map View"), c.query);
        processPendingEvents();
        EXPECT_EQ(recorder.calls, c.calls);
        if (recorder.items.size() == 2) {
            EXPECT_EQ(recorder.items[0], recorder.items[1]);
        }
    }
}

} // namespace
