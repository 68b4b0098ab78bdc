// The view fields of the list contexts against the fixture server: loading, display texts,
// order and the fields each selector form offers.
#include "meta/future/clear_session_cache.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/view_fields.h"

#include "query_session.h"
#include "support/fake_preference_store.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing_support::FixtureServer;
using testing_support::runTask;

// Keeps the order and any duplicates of the message, so comparing the result with a whole expected
// list checks order and count as well as content.
std::vector<std::string> paths(const google::protobuf::RepeatedPtrField<miravolt_api::ViewField> &fields)
{
    std::vector<std::string> out;
    for (const miravolt_api::ViewField &field : fields)
        out.push_back(field.contextpath());
    return out;
}

bool has(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Builds a field without a server. The path and the caption are the two parts from which the text,
// sort and search checks below work.
miravolt_api::ViewField viewFieldOf(const std::string &path, const std::string &caption)
{
    miravolt_api::ViewField field;
    field.set_contextpath(path);
    field.mutable_objectattribute()->set_caption(caption);
    return field;
}

// The server is one shared instance, so each test resets it and connects again before it starts. A
// test that needs another server version simply calls connect again on the same session.
class ViewFieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        session.connect(server.baseUrl().toString(), server.apiToken());
    }

    // EXPECT_TRUE does not stop the test, so a failed load goes on with an empty context instead
    // of reading a missing value. The failure is still reported once here, and later checks may
    // then fail as a consequence.
    miravolt_api::ViewContext load(const std::string &context)
    {
        const auto result = runTask(query::getViewFields(context));
        EXPECT_TRUE(result.isSuccess());
        return result.value().value_or(miravolt_api::ViewContext());
    }

    FixtureServer &server = FixtureServer::shared();
    query_testing::ConnectedSession session;
};

TEST(ViewFieldTexts, DisplayTextAndOrder)
{
    // The part before the bar comes from the table in the path, not from the caption: tblFunction
    // gives "Functions". An unknown table such as tblOther gives an empty name, but the separator
    // stays, hence " | X".
    EXPECT_EQ(query::fieldDisplayText(viewFieldOf("v_Assets.AssetID", "Asset ID")), "Assets | Asset ID");
    EXPECT_EQ(query::fieldDisplayText(viewFieldOf("tblFunction.FunctionID", "Function")), "Functions | Function");
    EXPECT_EQ(query::fieldDisplayText(viewFieldOf("tblOther.X", "X")), " | X");
    EXPECT_EQ(query::getContextName(std::nullopt), "");
    EXPECT_EQ(query::getContextName(std::string()), "");

    // The input has "b" before "B" and the result has them swapped, so fields that differ just in
    // case still get a fixed order, capital first, whatever order they arrived in.
    std::vector<miravolt_api::ViewField> fields{viewFieldOf("v_Assets.b", "b"), viewFieldOf("v_Assets.B", "B"),
                                                viewFieldOf("v_Actions.a", "a")};
    query::sortViewFields(fields);
    EXPECT_EQ(fields[0].contextpath(), "v_Actions.a");
    EXPECT_EQ(fields[1].contextpath(), "v_Assets.B");
    EXPECT_EQ(fields[2].contextpath(), "v_Assets.b");

    // The search ignores case and matches anywhere in the text. "ASSETS" is not in the caption
    // "Asset ID" and is found through the path's context, while "set id" matches from the middle
    // of a word in the caption.
    EXPECT_TRUE(query::liveSearchKeeps(viewFieldOf("v_Assets.AssetID", "Asset ID"), "ASSETS"));
    EXPECT_TRUE(query::liveSearchKeeps(viewFieldOf("v_Actions.X", "Asset ID"), "set id"));
    EXPECT_FALSE(query::liveSearchKeeps(viewFieldOf("v_Actions.X", "Priority"), "asset"));

    // An empty path counts as no choice and gives the first field. A path that is set but not in
    // the list gives nothing, so a stale choice is not silently replaced by the first field.
    EXPECT_EQ(query::shownField(fields, std::string())->contextpath(), "v_Actions.a");
    EXPECT_EQ(query::shownField(fields, std::nullopt)->contextpath(), "v_Actions.a");
    EXPECT_EQ(query::shownField(fields, std::string("v_Assets.b"))->contextpath(), "v_Assets.b");
    EXPECT_FALSE(query::shownField(fields, std::string("v_Gone.X")));
    EXPECT_FALSE(query::shownField({}, std::nullopt));
}

TEST(ViewFieldTexts, RowHeightFollowsTheDesktopLayout)
{
    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings(preferences);
    // The dispatch is waited for, because the row height on the next line is read from the stored
    // setting.
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableDesktopLayout()->update(true))).wait());
    EXPECT_EQ(query::viewFieldRowHeight(), 56);
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableDesktopLayout()->update(false))).wait());
    EXPECT_EQ(query::viewFieldRowHeight(), 64);
}

TEST_F(ViewFieldsTest, TheHiddenPathsAreNeverOffered)
{
    for (const std::string context : {"Assets", "Defects"}) {
        SCOPED_TRACE(context);
        const miravolt_api::ViewContext loaded = load(context);
        const std::vector<miravolt_api::ViewField> all(loaded.viewfields().begin(), loaded.viewfields().end());
        std::vector<std::string> live;
        for (const auto &field : query::filterLiveSearchViewFields(all))
            live.push_back(field.contextpath());
        const std::vector<std::string> browser = paths(query::filterViewContext(loaded).viewfields());
        // Each path is checked against both selector forms, the live search and the browser, since
        // each has its own filter and a path hidden in one could still appear in the other.
        for (const std::string hidden : {"v_Assets.Location", "tblStdDefectSI.SeverityID", "tblStdDefectSI.Severity",
                                         "tblStdDefectSI.Ordr", "tblStdDefectSI.StdDefectID"}) {
            EXPECT_FALSE(has(live, hidden)) << hidden;
            EXPECT_FALSE(has(browser, hidden)) << hidden;
        }
    }
}

TEST_F(ViewFieldsTest, OlderServersOfferOnlyTheEnabledPaths)
{
    // The version is taken from the session when the filter runs, not when the context was loaded.
    // The same loaded message therefore gives three paths under 4.1.20 and more after reconnecting
    // as 4.1.21, without a second load.
    session.connect(server.baseUrl().toString(), server.apiToken(), {.apiVersion = "4.1.20"});
    const miravolt_api::ViewContext actions = load("Actions");
    EXPECT_EQ(paths(query::filterViewContext(actions).viewfields()),
              (std::vector<std::string>{"v_Actions.ActionID", "v_Actions.ActionDescription", "v_Actions.PO"}));

    session.connect(server.baseUrl().toString(), server.apiToken(), {.apiVersion = "4.1.21"});
    const std::vector<std::string> all = paths(query::filterViewContext(actions).viewfields());
    EXPECT_TRUE(has(all, "v_Actions.Notes"));
    EXPECT_TRUE(has(all, "v_Actions.Priority"));
}

TEST_F(ViewFieldsTest, AnEmptyAnswerIsAFailure)
{
    // A context without fields is reported as an error, not as an empty success. The ASSERT guards
    // the next line, which dereferences the error.
    const auto result = runTask(query::getViewFields("Nowhere"));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error()->toString(), "failed to retrieve view fields");

    const miravolt_api::ViewContext defects = load("Defects");
    const auto restored = query::restoredField(defects, std::string("v_Defects.DefectID"));
    ASSERT_TRUE(restored);
    // The restored caption joins context and caption with a bare bar, unlike the display text,
    // which puts spaces around it.
    EXPECT_EQ(restored->objectattribute().caption(), "Defects|Defect ID");
}

TEST_F(ViewFieldsTest, TheCachedValueLoadsOnceWithinItsAge)
{
    const meta::FutureValue<miravolt_api::ViewContext> value = query::viewFieldsValue("Assets");
    EXPECT_EQ(value.key(), "ViewFields(Assets)");
    EXPECT_EQ(value.maxAge(), std::chrono::seconds(300));
    runTask(meta::clearSessionCache.dispatch().wait()); // forgets what earlier tests cached
    // The journal is emptied after the cache, right before the first load, so the count of 1 at
    // the end covers just the two loads below. The second load builds a new value for the same
    // context, which shows that the cache is shared by key and not by object.
    server.control("DELETE", QStringLiteral("journal"));
    ASSERT_TRUE(runTask(value.stateWithValue())->value());
    ASSERT_TRUE(runTask(query::viewFieldsValue("Assets").stateWithValue())->value());
    EXPECT_EQ(server.journal(QStringLiteral("KnowledgeBaseService/ListViewFields")).size(), 1);
}

} // namespace
