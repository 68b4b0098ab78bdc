// The rules of the filter builder page and its query editor: the SQL formatter, which controls
// show, the owner, the save request and its outcome, the tabs and the SQL text sync.
#include "query/filter_builder_rules.h"
#include "query/filter_builder_helper.h"

#include "criterion_tree_text.h"
#include "query_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using query::ViewEditorController;

// A new user view filter sends nothing on creation; tests turn it into what they need.
std::unique_ptr<ViewEditorController> controllerFor(const std::string &context,
                                                    miravolt_api::FilterType type = miravolt_api::FilterType_UserView,
                                                    int filterId = 0)
{
    auto controller = std::make_unique<ViewEditorController>(context, 0, miravolt_api::FilterType_UserView);
    controller->updateFilter({.filterId = filterId, .filterType = type});
    return controller;
}

miravolt_api::ViewContext view(const std::string &name)
{
    miravolt_api::ViewContext v;
    v.set_context(name);
    return v;
}

miravolt_api::ViewField builderField(const std::string &qView, int id)
{
    miravolt_api::ViewField f;
    f.set_qview(qView);
    f.set_fieldid(id);
    f.set_label("F" + std::to_string(id));
    return f;
}

TEST(SimpleFormatSql, PutsKeywordsOnTheirOwnLines)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"select a, b from t where x = 1 and y = 2", "SELECT a,\n     b \nFROM t \nWHERE x = 1 \nAND y = 2"},
        {"a inner join b", "a \nINNER JOIN b"},
        {"a LEFT JOIN b join c", "a \nLEFT JOIN b \nJOIN c"},
        {"order_no", "order_no"},
        {"select x from t order by y", "SELECT x \nFROM t \nORDER BY y"},
        {"where n = 'a, b'", "WHERE n = 'a,\n     b'"},
        {"x or y group by z having w", "x \nOR y \nGROUP BY z \nHAVING w"},
        // The blank inside a two-word keyword is exactly one blank.
        {"a inner  join b", "a inner  \nJOIN b"},
        // Word boundaries are ASCII: a letter outside ASCII is not part of a word.
        {"éand x", "é\nAND x"},
        {"  select 1  ", "SELECT 1"},
    };
    for (const auto &[text, formatted] : cases)
        EXPECT_EQ(query::simpleFormatSql(text), formatted) << text;
}

TEST(FilterDetailsRules, AttributeSetsAndCategoryFollowTheContextAndTheSelectedViews)
{
    struct Case {
        std::string context;
        miravolt_api::FilterType type;
        std::vector<std::string> views;
        bool asset;
        bool inspection;
        bool category;
    };
    const auto query = miravolt_api::QueryBuilderFilter;
    const auto user = miravolt_api::FilterType_UserView;
    const std::vector<Case> cases = {
        {"Assets", user, {}, true, false, false},
        {"Actions", user, {}, true, false, true},
        {"Defects", user, {}, true, false, false},
        {"Asset Inspections", user, {}, true, true, false},
        {"Contractors", user, {"Assets", "Asset Types", "Asset Inspections", "Actions"}, false, false, true},
        {"Queries", query, {"Assets"}, false, false, false},
        {"Queries", query, {"Assets", "Asset Types"}, true, false, false},
        {"Queries", query, {"Assets", "Assets"}, true, false, false},
        {"Queries", query, {"Asset Inspections"}, false, true, false},
        {"Queries", query, {"Actions"}, false, false, true},
    };
    for (const Case &c : cases) {
        auto controller = controllerFor(c.context, c.type);
        for (const std::string &name : c.views)
            controller->selectedViews.push_back(view(name));
        EXPECT_EQ(query::shouldShowAssetAttributes(*controller), c.asset) << c.context << " " << c.views.size();
        EXPECT_EQ(query::shouldShowInspectionsAttributes(*controller), c.inspection) << c.context;
        EXPECT_EQ(query::isActionViewSelected(*controller), c.category) << c.context;
    }
}

TEST(FilterDetailsRules, OwnerShownAndStored)
{
    query_testing::ConnectedSession session;
    session.connect(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("t"), {.applicationUsername = "jane"});
    auto fresh = controllerFor("Assets");
    EXPECT_EQ(query::shownOwner(*fresh, "route owner"), "route owner");
    EXPECT_EQ(query::shownOwner(*fresh, ""), "jane");
    EXPECT_EQ(query::ownerToStore(*fresh, ""), "jane");
    EXPECT_TRUE(query::filterDetailsStartOpen(*fresh));

    auto stored = controllerFor("Assets", miravolt_api::FilterType_UserView, 12);
    EXPECT_EQ(query::shownOwner(*stored, "route owner"), "<Empty>");
    EXPECT_EQ(query::ownerToStore(*stored, "route owner"), "");
    EXPECT_FALSE(query::filterDetailsStartOpen(*stored));
    stored->updateFilter({.owner = "bob"});
    EXPECT_EQ(query::shownOwner(*stored, ""), "bob");

    // Another user's query filter is read-only, so its details start open.
    auto foreign = controllerFor("Queries", miravolt_api::QueryBuilderFilter, 30);
    foreign->updateFilter({.owner = "bob"});
    EXPECT_TRUE(query::filterDetailsStartOpen(*foreign));
}

TEST(FilterDetailsRules, TextChangesMarkEditedOnlyWhenTheTextsDiffer)
{
    EXPECT_FALSE(query::textChangeMarksEdited(false, "New Filter", "", "New Filter", ""));
    EXPECT_TRUE(query::textChangeMarksEdited(false, "New Filter!", "", "New Filter", ""));
    EXPECT_TRUE(query::textChangeMarksEdited(false, "New Filter", "d", "New Filter", ""));
    EXPECT_FALSE(query::textChangeMarksEdited(true, "x", "y", "New Filter", ""));
}

TEST(FilterDetailsRules, UseFieldNamesOnlyForAQueryFilterWithoutSql)
{
    auto controller = controllerFor("Queries", miravolt_api::QueryBuilderFilter);
    EXPECT_TRUE(query::showsUseFieldNames(*controller));
    controller->updateFilter({.sql = "  "});
    EXPECT_TRUE(query::showsUseFieldNames(*controller));
    controller->updateFilter({.sql = "select 1"});
    EXPECT_FALSE(query::showsUseFieldNames(*controller));
    EXPECT_FALSE(query::showsUseFieldNames(*controllerFor("Assets")));
}

TEST(SaveRequest, SqlIsStoredOnlyWithoutOutputFields)
{
    auto controller = controllerFor("Queries", miravolt_api::QueryBuilderFilter, 32);
    controller->setQuerySQL("select * from v_Assets");
    EXPECT_EQ(query::buildSaveRequest(*controller).filter().sql(), "select * from v_Assets");

    controller->selectedViews = {view("Assets"), view("Actions")};
    controller->selectedViewFields = {builderField("v_Assets", 57), builderField("v_Actions", 9)};
    const miravolt_api::CriterionFilter request = query::buildSaveRequest(*controller);
    EXPECT_EQ(request.filter().sql(), "");
    ASSERT_EQ(request.queryselectedviews_size(), 2);
    EXPECT_EQ(request.queryselectedviews(1).qview(), "Actions");
    ASSERT_EQ(request.queryselectedfields_size(), 2);
    EXPECT_EQ(request.queryselectedfields(0).qview(), "v_Assets");
    EXPECT_EQ(request.queryselectedfields(0).order(), 1);
    EXPECT_EQ(request.queryselectedfields(1).order(), 2);
    EXPECT_EQ(request.queryselectedfields(1).fieldid(), 9);
    EXPECT_FALSE(request.has_usefieldnamesinsql());
    EXPECT_FALSE(request.has_isfromrunsql());

    // A user view filter never stores SQL text.
    auto user = controllerFor("Assets");
    user->setQuerySQL("select 1");
    EXPECT_EQ(query::buildSaveRequest(*user).filter().sql(), "");
}

TEST(SaveRequest, CriteriaComeFromTheTreeAfterTheJoinStep)
{
    auto controller = controllerFor("Assets");
    query_testing::Tree tree("A or (B and C) and D");
    for (const query::CriterionItemPtr &item : tree.root->subItems) {
        item->parent = controller->root();
        controller->root()->subItems.push_back(item);
    }
    controller->root()->update();
    const miravolt_api::CriterionFilter request = query::buildSaveRequest(*controller);
    const std::vector<miravolt_api::Criterion> expected = query::FilterBuilderHelper::criteriaToSend(controller->root());
    ASSERT_EQ(request.criterions_size(), int(expected.size()));
    ASSERT_EQ(request.criterions_size(), 4);
    for (int i = 0; i < request.criterions_size(); ++i)
        EXPECT_EQ(request.criterions(i).SerializeAsString(), expected[std::size_t(i)].SerializeAsString());
    EXPECT_EQ(request.criterions(0).order_(), 0);
    EXPECT_EQ(request.criterions(3).join(), "");
}

TEST(SaveOutcome, ListForUserViewsOutsideTheFinancialUtilities)
{
    EXPECT_EQ(query::saveOutcome(0, true, "Assets"), query::SaveOutcome::Failed);
    EXPECT_EQ(query::saveOutcome(12, true, "Assets"), query::SaveOutcome::OpenList);
    EXPECT_EQ(query::saveOutcome(12, false, "Queries"), query::SaveOutcome::CloseLater);
    const query::ContextQuery list = query::savedFilterListQuery(12);
    EXPECT_EQ(list.filterID(), 12);
    EXPECT_TRUE(list.withoutDefaultCriteria());
    EXPECT_EQ(list.criteria().items_size(), 0);
    EXPECT_NE(query::savedFilterTabLabel(12), QStringLiteral("12"));
    EXPECT_TRUE(query::savedFilterTabLabel(12).contains(QStringLiteral("12")));
}

TEST(QueryEditorTabs, SqlFiltersOfferOnlyTheSqlTab)
{
    using V = std::vector<QString>;
    EXPECT_EQ(query::queryEditorTabs(true, false), (V{"view_and_fields", "criteria", "SQL"}));
    EXPECT_EQ(query::queryEditorTabs(false, true), (V{"SQL", "Result"}));

    auto controller = controllerFor("Queries", miravolt_api::QueryBuilderFilter);
    EXPECT_TRUE(query::isEditorsVisible(*controller));
    controller->setQuerySQL("select 1");
    EXPECT_FALSE(query::isEditorsVisible(*controller));
    controller->selectedViewFields = {builderField("v_Assets", 1)};
    EXPECT_TRUE(query::isEditorsVisible(*controller));
    // A stored selection the field lists have not resolved yet counts as well.
    controller->selectedViewFields.clear();
    controller->querySelectedFields.emplace_back().set_fieldid(1);
    EXPECT_TRUE(query::isEditorsVisible(*controller));
}

// The editor's side of the sync: a text and a record of what the sync asked for.
struct SyncedText {
    QString text;
    std::vector<std::string> events;
    query::QuerySqlSync::View view()
    {
        return {
            .text = [this] { return text; },
            .replaceText = [this](const QString &t) { events.push_back("replace " + t.toStdString()); text = t; },
            .rebuildTabs = [this] { events.push_back("tabs"); },
            .recordSetChanged =
                [this](const std::optional<miravolt_api::RecordSet> &r) {
                    events.push_back(r ? "rows " + std::to_string(r->rows_size()) : std::string("no rows"));
                },
        };
    }
};

TEST(QuerySqlSync, TheStoredSqlIsShownFormattedAndKeptExact)
{
    auto controller = controllerFor("Queries", miravolt_api::QueryBuilderFilter, 32);
    controller->updateFilter({.sql = "select a, b from t"});
    SyncedText editor;
    query::QuerySqlSync sync(controller.get(), editor.view());
    QObject::connect(controller.get(), &ViewEditorController::changed, &sync, &query::QuerySqlSync::onControllerChanged);
    editor.text = sync.initialText();
    EXPECT_EQ(editor.text, QStringLiteral("SELECT a,\n     b \nFROM t"));

    // After the first frame: querySQL and the text are the stored SQL exactly; not edited.
    sync.applyStoredSql();
    EXPECT_EQ(controller->querySQL(), "select a, b from t");
    EXPECT_EQ(editor.text, QStringLiteral("select a, b from t"));
    sync.onSqlTextChanged(); // the editor hears its own replacement
    EXPECT_FALSE(controller->isFilterEdited());

    // A keystroke marks the filter edited and becomes querySQL.
    editor.text = QStringLiteral("select a from t");
    sync.onSqlTextChanged();
    EXPECT_TRUE(controller->isFilterEdited());
    EXPECT_EQ(controller->querySQL(), "select a from t");

    // Cleared: the tabs are worked out again at once.
    editor.events.clear();
    editor.text.clear();
    sync.onSqlTextChanged();
    EXPECT_EQ(editor.events, (std::vector<std::string>{"tabs"}));

    // New SQL from the server replaces the text.
    controller->setQuerySQL("select 2");
    EXPECT_EQ(editor.text, QStringLiteral("select 2"));
}

TEST(QuerySqlSync, RecordSetsAddTheResultAndARemovedOneLeavesIt)
{
    auto controller = controllerFor("Queries", miravolt_api::QueryBuilderFilter, 32);
    SyncedText editor;
    query::QuerySqlSync sync(controller.get(), editor.view());
    QObject::connect(controller.get(), &ViewEditorController::changed, &sync, &query::QuerySqlSync::onControllerChanged);
    EXPECT_FALSE(sync.resultSeen());
    miravolt_api::RecordSet records;
    for (int i = 0; i < 3; ++i)
        records.add_rows();
    controller->setRecordSet(records);
    EXPECT_TRUE(sync.resultSeen());
    EXPECT_EQ(editor.events, (std::vector<std::string>{"rows 3", "tabs"}));
    editor.events.clear();
    controller->setRecordSet(std::nullopt);
    EXPECT_EQ(editor.events, (std::vector<std::string>{"no rows"}));
    EXPECT_TRUE(sync.resultSeen());
    // Other notifications do not repeat the rows.
    editor.events.clear();
    controller->setFilterEdited(true);
    EXPECT_TRUE(editor.events.empty());
}

} // namespace
