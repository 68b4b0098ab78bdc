// The header's find box, the find panel and the context tool against the fixture server: the
// view fields they load, what a search stores and opens, what a stored query restores, the
// context table's sorting and the parameter dialog.
#include "pages/context_tool_page.h"
#include "pages/context_tool_rules.h"
#include "pages/find_tool.h"
#include "pages/find_tool_header_model.h"
#include "pages/find_tool_header_view.h"
#include "pages/find_tool_rules.h"

#include "form/text_editing_controller.h"
#include "lists/filter_search_apply.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/field_criterion_holder.h"
#include "query/views/criterion_input.h"
#include "support/fake_clock.h"
#include "widgets/buttons/buttons_bar.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"

#include "../lists/wait_until.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using lists_testing::waitUntil;
using testing_support::FixtureServer;

// One recorded call of the list-opening dependency. It holds its own values, so a test can inspect
// the query after the widget that asked for it has gone.
struct OpenedList {
    std::optional<QString> title;
    query::ContextQuery query;
    shell::Routes::ListOptions options;
};

// Each test builds its widgets against one shared server and a temporary data directory. Lists are
// not really opened: the showList dependency records the request in `opened`. Members are
// destroyed in reverse order, so the dependency that writes to `opened` goes before `opened` does,
// and the session goes before the value store it was created after.
class FindToolGuiTest : public testing::Test {
protected:
    // Member initialisers run before this body, so the session already exists when the shared
    // server is reset. Whatever an earlier test changed there has to be cleared here, because the
    // server object outlives the test.
    FindToolGuiTest() { server.reset(); }

    // The calls of `method` whose request names `context`.
    int callsFor(const char *method, const QString &context)
    {
        // Matches the Context text exactly. A journal entry without a request or a Context reads
        // as an empty string through Qt's JSON types, so it is skipped unless an empty context is
        // asked for.
        int count = 0;
        for (const QJsonValue &call : server.journal(QString::fromLatin1(method)))
            if (call.toObject()["request"].toObject()["Context"].toString() == context)
                ++count;
        return count;
    }

    // Runs the preference read to its end, so the caller gets the value and not a task. A stored
    // JSON null also comes back as no value, which the find panel test relies on to blank the key.
    std::optional<nlohmann::ordered_json> storedQuery()
    {
        return testing_support::runTask(
            session.store().getPreference<nlohmann::ordered_json>(query::lastFindQueryKey));
    }
    // Writes the key that the header and the panel read when they load, so it has to be called
    // before the widget under test is built.
    void storeQuery(const nlohmann::ordered_json &json)
    {
        testing_support::runTask(session.store().setPreference(query::lastFindQueryKey, json));
    }

    // An ASSERT in a helper returns from the helper alone, so after a timeout the calling test
    // still goes on to its own checks. The return type must be void for ASSERT to compile.
    static void waitLoaded(pages::FindToolHeaderView &view)
    {
        ASSERT_TRUE(waitUntil([&] { return !view.model()->loading(); }));
        // Loading may turn false before the widgets that follow from it are in place, so events
        // still queued get a turn before the caller looks at them.
        QCoreApplication::processEvents();
    }

    testing_support::TempAppData appData;
    // A reference to the shared server, declared ahead of `session` because the session is
    // constructed from it.
    FixtureServer &server = FixtureServer::shared();
    meta::ScopedFutureValueStore futures;
    testing_support::FixtureSession session{server};
    std::vector<OpenedList> opened;
    // QCoro tasks start running when called and this one never suspends, so the entry is already
    // in `opened` when the call returns. The arguments are taken by value and moved on, which
    // leaves nothing pointing back into the caller.
    pages::ScopedFindToolDependencies dependencies{{.showList = [this](QWidget *, std::optional<QString> title,
                                                                       query::ContextQuery found,
                                                                       shell::Routes::ListOptions options)
                                                        -> QCoro::Task<void> {
        opened.push_back({std::move(title), std::move(found), std::move(options)});
        co_return;
    }}};
};

TEST_F(FindToolGuiTest, TheHeaderSearchesTheIdentifierFieldAndClearsTheTextLater)
{
    // Created before the view so that the age of the cached fields and the delayed clearing of the
    // text both follow this clock. The test moves it by hand and does not sleep.
    testing_support::FakeClock clock;
    pages::FindToolHeaderView view;
    EXPECT_EQ(view.model()->label(), "Action | Action Id");
    // Read before the event loop has turned, while the load cannot yet have finished. The label
    // above is the placeholder shown until a field is known.
    EXPECT_TRUE(view.model()->loading());
    view.show();
    ASSERT_TRUE(view.loadingLabel());
    EXPECT_EQ(view.loadingLabel()->text(), "Loading...");
    EXPECT_EQ(view.loadingLabel()->font().pixelSize(), 12);
    EXPECT_EQ(view.size(), QSize(400, 32));
    waitLoaded(view);

    // This test stores no query beforehand, so the header falls back to assets and their
    // identifier field.
    EXPECT_EQ(view.model()->selectedType(), ObjectType_Asset);
    EXPECT_EQ(view.model()->label(), "Assets|Asset ID");
    ASSERT_TRUE(view.valueInput());
    EXPECT_FALSE(view.model()->showsRefresh());
    EXPECT_EQ(view.searchButton()->toolTip(), "Search");
    // The fields stay cached: another box within the maximum age asks nothing more.
    clock.advance(std::chrono::seconds(500));
    {
        pages::FindToolHeaderView again;
        waitLoaded(again);
        EXPECT_EQ(again.model()->label(), "Assets|Asset ID");
    }
    // Counted over both boxes: a second request from the inner one would make this 2.
    EXPECT_EQ(callsFor("KnowledgeBaseService/ListViewFields", "Assets"), 1);

    testing_support::saveScreenshot(&view, QStringLiteral("find_tool_header_empty"));
    view.model()->text()->setText(QStringLiteral("3"));
    // Polled, since the condition need not have taken the text over by the time setText returns,
    // and a search needs a complete condition.
    ASSERT_TRUE(waitUntil([&] { return view.model()->holder()->state().isFindEnabled(); }));
    testing_support::saveScreenshot(&view, QStringLiteral("find_tool_header"));
    view.searchButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));

    ASSERT_EQ(opened.size(), 1u);
    const OpenedList &list = opened[0];
    EXPECT_EQ(list.title, std::optional<QString>("Assets"));
    EXPECT_TRUE(list.options.filterMode);
    EXPECT_FALSE(list.options.showTotalCount);
    EXPECT_TRUE(list.query.withoutDefaultCriteria());
    const auto fields = list.query.fields();
    // Both the presence and the size are asserted, because the next lines index the first field
    // directly.
    ASSERT_TRUE(fields && fields->size() == 1);
    EXPECT_EQ((*fields)[0].fieldname(), "v_Assets.AssetID");
    EXPECT_EQ((*fields)[0].value().int32value(), 3);
    // Stored before the list opened.
    const auto stored = storedQuery();
    ASSERT_TRUE(stored);
    // Parsed back through fromJson and checked field by field, so the test does not depend on how
    // the JSON is laid out.
    const query::ContextQuery kept = query::ContextQuery::fromJson(*stored);
    EXPECT_TRUE(kept.withoutDefaultCriteria());
    ASSERT_TRUE(kept.fields());
    EXPECT_EQ(kept.fields()->at(0).value().int32value(), 3);

    // The text goes 2 s after the search.
    clock.advance(std::chrono::milliseconds(1900));
    // 1900 ms after the search the text is still there; the next 200 ms make 2100 ms and pass the
    // 2000 ms limit. The 500 s advanced earlier came before the search and do not count towards
    // it.
    EXPECT_EQ(view.model()->text()->text(), "3");
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(view.model()->text()->text().isEmpty());

    // The list opens with the search run through the fixture's Find: asset 3 only.
    const auto page = testing_support::runTask(list.query.fetchView());
    ASSERT_TRUE(page.isSuccess());
    ASSERT_EQ(page.value()->recordset().rows_size(), 1);
    EXPECT_EQ(page.value()->recordset().rows(0).columns(0).objectkeyvalue().int32value(), 3);
}

// The rows the fixture's Find answers for a list query.
std::vector<int> headerFoundIds(const query::ContextQuery &query)
{
    // A failed fetch and a search without matches both give an empty list. The id is taken from
    // the object key in the first column of each row.
    std::vector<int> ids;
    const auto page = testing_support::runTask(query.fetchView());
    if (page.isSuccess())
        for (const auto &row : page.value()->recordset().rows())
            ids.push_back(row.columns(0).objectkeyvalue().int32value());
    return ids;
}

// Types real keys into the box, then follows each search through to the rows the server finds, so
// the filtering of input and the comparison with the id are checked together.
TEST_F(FindToolGuiTest, TheAssetIdBoxAdmitsOnlyDigitsSoADescriptionIsNeverSearchedAsAnId)
{
    pages::FindToolHeaderView view;
    view.show();
    waitLoaded(view);
    ASSERT_EQ(view.model()->label(), "Assets|Asset ID");
    // `typed` is sent key by key, `shown` is what must remain in the box, and `found` lists the
    // asset ids the resulting search must return.
    struct Case {
        QString typed;
        QString shown;
        std::vector<int> found;
    };
    // Letters never enter the box: what stays is the number the search compares the id with;
    // a box left empty compares the id with the empty text, which no asset has.
    const std::vector<Case> cases = {
        {QStringLiteral("3"), QStringLiteral("3"), {3}},
        {QStringLiteral("Inlet Pump 1"), QStringLiteral("1"), {1}},
        {QStringLiteral("Inlet Pump"), QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The wait below ends as soon as `opened` holds something, so an entry left from the
        // previous case would satisfy it at once.
        opened.clear();
        QLineEdit *edit = nullptr;
        // The value input can contain line edits that are not showing. The visible one is taken,
        // and the last visible one if there are several.
        for (QLineEdit *each : view.valueInput()->findChildren<QLineEdit *>())
            if (each->isVisible())
                edit = each;
        ASSERT_TRUE(edit);
        edit->setFocus();
        // The digit of the previous case is still in the box, because the fake delay has not been
        // run. Selecting it and typing over it would not be enough for "Inlet Pump", where no key
        // is accepted and nothing would replace the selection, so Backspace removes it first.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, c.typed);
        QCoreApplication::processEvents();
        EXPECT_EQ(edit->text(), c.shown);
        EXPECT_EQ(view.model()->text()->text(), c.shown);
        if (c.typed == QStringLiteral("Inlet Pump 1"))
            testing_support::saveScreenshot(&view, QStringLiteral("find_tool_header_digits_only"));
        // Return starts the search just as the button does, and it does so for an empty box too:
        // the third case still has to open a list, one without rows.
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
        const auto fields = opened.back().query.fields();
        ASSERT_TRUE(fields && fields->size() == 1);
        EXPECT_EQ((*fields)[0].fieldname(), "v_Assets.AssetID");
        EXPECT_EQ(headerFoundIds(opened.back().query), c.found);
    }
}

TEST_F(FindToolGuiTest, ATypeWithoutViewFieldsShowsTheRefreshButton)
{
    // Set before the view is built, so the answer is already in force when the fields of requests
    // are first asked for.
    server.updateSettings({{QStringLiteral("contextsWithoutViewFields"), QJsonArray{QStringLiteral("Requests")}}});
    pages::FindToolHeaderView view;
    view.show();
    waitLoaded(view);
    view.openTypeList();
    ASSERT_TRUE(view.typeList());
    EXPECT_EQ(view.typeList()->parentWidget()->width(), 250);
    EXPECT_EQ(view.typeList()->count(), 6);
    testing_support::saveScreenshot(view.typeList()->window(), QStringLiteral("find_tool_header_types"));
    // Requests answer no view fields here.
    QListWidgetItem *requests = nullptr;
    // The row is found by the type kept in its user data, so neither the order nor the captions of
    // the list matter here.
    for (int row = 0; row < view.typeList()->count(); ++row)
        if (view.typeList()->item(row)->data(Qt::UserRole).toInt() == ObjectType_Request)
            requests = view.typeList()->item(row);
    ASSERT_TRUE(requests);
    // Emitting the signal stands for a click on the row. The choice closes the list, so the item
    // pointer is not used after this.
    Q_EMIT view.typeList()->itemClicked(requests);
    ASSERT_TRUE(waitUntil([&] { return view.model()->showsRefresh(); }));
    EXPECT_FALSE(view.typeList());
    EXPECT_EQ(view.model()->selectedType(), ObjectType_Request);
    EXPECT_FALSE(view.valueInput());
    EXPECT_EQ(view.searchButton()->toolTip(), "Refresh");
    EXPECT_TRUE(view.searchButton()->styleSheet().contains("rgba(255, 0, 0, 0.2)"));
    testing_support::saveScreenshot(&view, QStringLiteral("find_tool_header_refresh"));

    // The refresh loads the default field again; nothing is searched.
    const int before = callsFor("KnowledgeBaseService/ListViewFields", "Requests");
    view.searchButton()->click();
    ASSERT_TRUE(waitUntil([&] { return callsFor("KnowledgeBaseService/ListViewFields", "Requests") > before; }));
    // The refresh state was already true before the click, so waiting for it alone would prove
    // nothing. The new request is awaited first, and then the state is checked once more because
    // the answer is again without fields.
    ASSERT_TRUE(waitUntil([&] { return view.model()->showsRefresh(); }));
    EXPECT_TRUE(opened.empty());
}

TEST_F(FindToolGuiTest, TheHeaderRestoresTheStoredFieldButNeverItsValue)
{
    // The stored value is 1 on purpose: an unset protobuf integer reads as 0, so a stored 0 could
    // not be told from a value that was dropped.
    FieldCriterion criterion;
    criterion.set_fieldname("v_Actions.ActionID");
    criterion.set_compareoperator(CompareOperator_EqualTo);
    criterion.mutable_value()->set_int32value(1);
    storeQuery(pages::findToolQuery(ObjectType_Action, criterion).toJson());

    pages::FindToolHeaderView view;
    view.show();
    waitLoaded(view);
    EXPECT_EQ(view.model()->selectedType(), ObjectType_Action);
    EXPECT_EQ(view.model()->label(), "Actions|Action ID");
    EXPECT_EQ(view.model()->holder()->state().contextPath(), std::optional<std::string>("v_Actions.ActionID"));
    EXPECT_NE(view.model()->holder()->state().value()->int32value(), 1);
    EXPECT_TRUE(view.model()->text()->text().isEmpty());
    // The stored type is known before any fields are requested, so the default type is not loaded
    // first and then replaced.
    EXPECT_EQ(callsFor("KnowledgeBaseService/ListViewFields", "Assets"), 0);

    // The tool bar's shared field replaces it, labelled with its context.
    ViewField shared;
    shared.set_contextpath("v_Assets.AssetDescription");
    shared.mutable_objectattribute()->set_caption("Description");
    shared.mutable_objectattribute()->set_valuetype(ValueType_String);
    // Checked without a wait, so the view has to take the shared field over while set() runs. It
    // replaces both the type and the path restored above, and its label has spaces around the bar,
    // unlike that of a loaded field.
    lists::defaultViewFieldNotifier().set(shared);
    EXPECT_EQ(view.model()->label(), "Assets | Description");
    EXPECT_EQ(view.model()->holder()->state().contextPath(), std::optional<std::string>("v_Assets.AssetDescription"));
}

// Two shapes are tried: an object with no key the query knows, and a bare string that is not an
// object at all. Both must end in the asset default, as if nothing had been stored.
TEST_F(FindToolGuiTest, AnUnreadableStoredQueryLeavesTheEmptyConditionWithoutQuotingIt)
{
    for (const nlohmann::ordered_json &stored :
         {nlohmann::ordered_json{{"secretish", "do-not-print"}}, nlohmann::ordered_json("do-not-print")}) {
        storeQuery(stored);
        // Capturing starts before the view is built, because the stored text is read and rejected
        // while the view loads.
        meta::ConsoleCapture console;
        pages::FindToolHeaderView view;
        waitLoaded(view);
        EXPECT_EQ(view.model()->selectedType(), ObjectType_Asset);
        EXPECT_EQ(view.model()->label(), "Assets|Asset ID");
        EXPECT_FALSE(console.contains("do-not-print")) << console.text();
    }
}

TEST_F(FindToolGuiTest, TheFindPanelRestoresTheWholeConditionAndHandsOverItsQuery)
{
    FieldCriterion criterion;
    criterion.set_fieldname("v_Assets.AssetID");
    criterion.set_compareoperator(CompareOperator_EqualTo);
    criterion.mutable_value()->set_int32value(3);
    // As the condition writes it.
    criterion.set_not_(false);
    // Calling the mutable accessor is enough to mark the empty end value as present. The keys
    // compared below come from this criterion and from the one the condition rebuilds, so both
    // need the same fields set.
    criterion.mutable_endvalue();
    const query::ContextQuery last = pages::findToolQuery(ObjectType_Asset, criterion);
    storeQuery(last.toJson());

    // Declared before the tool, whose callback holds a reference to it.
    std::vector<query::ContextQuery> handed;
    pages::FindTool tool({.onShowList = [&](QWidget *context, const query::ContextQuery &found) {
        EXPECT_TRUE(context);
        handed.push_back(found);
    }});
    tool.resize(420, 420);
    tool.show();
    ASSERT_TRUE(tool.typeDropdown());
    // The condition and the button bar become ready separately, so each has its own wait. The
    // second checks that the bar exists and has buttons before it looks at the first one.
    ASSERT_TRUE(waitUntil([&] { return tool.findEnabled(); }));
    EXPECT_EQ(tool.holder()->state().value()->int32value(), 3);
    ASSERT_TRUE(waitUntil([&] {
        return tool.buttonsBar() && !tool.buttonsBar()->buttons().empty() && tool.buttonsBar()->buttons()[0]->isEnabled();
    }));
    testing_support::saveScreenshot(&tool, QStringLiteral("find_tool"));

    // A second query replaces the stored one only when the tool opens the list itself.
    storeQuery(nlohmann::ordered_json(nullptr));
    tool.find();
    ASSERT_EQ(handed.size(), 1u);
    // Equal keys show that the type, field, operator and value all survived the trip through
    // storage and the condition.
    EXPECT_EQ(handed[0].key(), last.key());
    EXPECT_TRUE(opened.empty());
    // The key was set to null just before find(), so a value here would mean the tool had written
    // the query although a callback took it.
    EXPECT_FALSE(storedQuery());

    // Built without a callback, so find() takes the other path: it stores the query and opens the
    // list through the dependency. Copying the state of the first tool gives both the same query,
    // and so the same key.
    pages::FindTool opening;
    opening.holder()->setState(tool.holder()->state());
    opening.find();
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0].query.key(), last.key());
    EXPECT_TRUE(opened[0].options.filterMode);
    EXPECT_FALSE(opened[0].options.showTotalCount);
    ASSERT_TRUE(storedQuery());
}

TEST_F(FindToolGuiTest, TheFindPanelOffersTheFixedTypeOrTheRequestsAlone)
{
    // A fixed type leaves nothing to choose, so there is no dropdown, and find stays disabled
    // while the condition has not been filled in.
    pages::FindTool fixed({.objectType = ObjectType_Defect});
    EXPECT_FALSE(fixed.typeDropdown());
    EXPECT_EQ(fixed.types(), std::vector<ObjectType>{ObjectType_Defect});
    EXPECT_FALSE(fixed.findEnabled());

    // Run to completion before the next tools are built, since they take their types from the
    // setting at that point.
    testing_support::runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableRequestMode()->update(true))).wait());
    pages::FindTool requests;
    ASSERT_TRUE(requests.typeDropdown());
    EXPECT_EQ(requests.types(), std::vector<ObjectType>{ObjectType_Request});
    EXPECT_EQ(requests.holder()->state().objectType(), ObjectType_Request);
    pages::FindToolHeaderView header;
    EXPECT_EQ(header.model()->types(), std::vector<ObjectType>{ObjectType_Request});
    // Switched back once the checks are done, so request mode does not stay on after them.
    testing_support::runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableRequestMode()->update(false))).wait());
}

// Reads the context names in the model's current order, so calling it before and after a click on
// a header shows what the sort did.
std::vector<std::string> contextColumn(const pages::ContextToolPage &page)
{
    std::vector<std::string> names;
    for (const ContextDescriptor &d : page.model()->descriptors())
        names.push_back(d.context());
    return names;
}

TEST_F(FindToolGuiTest, TheContextToolListsSortsAndOpensTheServersContexts)
{
    pages::ContextToolPage page;
    page.resize(760, 420);
    page.show();
    EXPECT_TRUE(page.waiting());
    // The table does not exist until the server has answered, so its presence is the sign that the
    // page is ready.
    ASSERT_TRUE(waitUntil([&] { return page.table(); }));
    const QJsonArray calls = server.journal(QStringLiteral("ViewService/ListFindContexts"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].toObject()["request"].toObject().isEmpty());

    QAbstractItemModel *model = page.table()->model();
    ASSERT_EQ(model->columnCount(), 5);
    QStringList headers;
    for (int column = 0; column < 5; ++column)
        headers << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Built-In", "Context", "Result Type", "Parameter Type", "Criteria"}));
    // In the server's order.
    EXPECT_EQ(contextColumn(page), (std::vector<std::string>{"Assets", "ChildAssets", "DefectsRelatedToAsset",
                                                             "Actions", "Cyclic Actions"}));
    // The built-in flag is shown as an icon and not as text: "Assets" in row 0 has one and
    // "Actions" in row 3 has none.
    EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).isNull());
    EXPECT_TRUE(model->index(3, 0).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(model->index(1, 3).data().toString(), "Asset");
    // "Cyclic Actions" has no result type, which is why it comes first when that column is sorted
    // below.
    EXPECT_EQ(model->index(4, 2).data().toString(), "");
    EXPECT_EQ(model->index(0, 4).data().toString(), "");
    testing_support::saveScreenshot(&page, QStringLiteral("context_tool"));

    // The arrow tells the order: a first click on the ascending "Context" runs Z to A.
    QHeaderView *header = page.table()->horizontalHeader();
    // Emitting the header's signal goes through the page's own click handling, which has to update
    // the model and the arrow together.
    Q_EMIT header->sectionClicked(1);
    EXPECT_FALSE(page.model()->sortAscending());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(contextColumn(page), (std::vector<std::string>{"DefectsRelatedToAsset", "Cyclic Actions", "ChildAssets",
                                                             "Assets", "Actions"}));
    Q_EMIT header->sectionClicked(1);
    EXPECT_EQ(contextColumn(page), (std::vector<std::string>{"Actions", "Assets", "ChildAssets", "Cyclic Actions",
                                                             "DefectsRelatedToAsset"}));
    // "Result Type" sorts ascending at its first click ("" < "Action" < "Asset" < "Defect").
    Q_EMIT header->sectionClicked(2);
    // A new column starts ascending, whereas the first click on "Context" reversed the order it
    // was already marked with. "Assets" and "ChildAssets" share a result type and stay in the
    // order the previous sort gave them.
    EXPECT_EQ(page.model()->sortColumn(), 2);
    EXPECT_TRUE(page.model()->sortAscending());
    EXPECT_EQ(contextColumn(page), (std::vector<std::string>{"Cyclic Actions", "Actions", "Assets", "ChildAssets",
                                                             "DefectsRelatedToAsset"}));
    // "Criteria" moves the indicator and keeps the order.
    const std::vector<std::string> before = contextColumn(page);
    Q_EMIT header->sectionClicked(4);
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    EXPECT_EQ(contextColumn(page), before);

    // Without a parameter the list opens at once.
    page.activateRow(2); // "Assets"
    // Rows are counted in the sorted order, so row 2 is "Assets". In the server's order it would
    // have been "DefectsRelatedToAsset", which makes this a check that activation follows the
    // sort.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, std::optional<QString>("Assets"));
    EXPECT_EQ(opened[0].query.context(), std::optional<std::string>("Assets"));
    EXPECT_FALSE(opened[0].query.parameterObjectKey());
    EXPECT_TRUE(page.model()->isRowSelected(2));

    // With one, the dialog asks for the id first.
    page.activateRow(3); // "ChildAssets"
    // Still one list: activating a context that takes a parameter opens nothing until the dialog
    // is submitted.
    EXPECT_EQ(opened.size(), 1u);
    auto *dialog = page.findChild<pages::ContextParametersDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("idLabel"))->text(), "Enter Asset ID");
    EXPECT_EQ(dialog->submitButton()->text(), "SUBMIT");
    EXPECT_EQ(dialog->submitButton()->font().pixelSize(), 16);
    // An id has to be a number above zero, so zero, letters and an empty box each keep the button
    // disabled.
    for (const char *text : {"0", "ab", ""}) {
        dialog->idInput()->setText(QString::fromLatin1(text));
        EXPECT_FALSE(dialog->submitButton()->isEnabled()) << text;
    }
    dialog->idInput()->setText(QStringLiteral("2"));
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    testing_support::saveScreenshot(dialog, QStringLiteral("context_tool_parameters"));
    dialog->submitButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].title, std::optional<QString>("ChildAssets"));
    ASSERT_TRUE(opened[1].query.parameterObjectKey());
    // The type comes from the context's parameter type and the number from the input, so 2 entered
    // for "ChildAssets" becomes Asset(2).
    EXPECT_EQ(meta::objectKeyString(*opened[1].query.parameterObjectKey()), "Asset(2)");
    // The fixture serves that context: the children of asset 2.
    const auto children = testing_support::runTask(opened[1].query.fetchView());
    ASSERT_TRUE(children.isSuccess()) << children.error()->toString();
    EXPECT_GT(children.value()->recordset().rows_size(), 0);
}

TEST_F(FindToolGuiTest, AFailedContextListShowsItsTextInPlaceOfTheTable)
{
    // Injected before the page is created, because showing the page is what sends the request.
    server.injectFault({{QStringLiteral("method"), QStringLiteral("ViewService/ListFindContexts")},
                        {QStringLiteral("kind"), QStringLiteral("status")},
                        {QStringLiteral("code"), QStringLiteral("internal")},
                        {QStringLiteral("message"), QStringLiteral("the server is busy")}});
    pages::ContextToolPage page;
    page.resize(500, 300);
    page.show();
    // Waits for the end of the waiting state and not for a table, since a failed load does not
    // produce one.
    ASSERT_TRUE(waitUntil([&] { return !page.waiting(); }));
    EXPECT_FALSE(page.table());
    EXPECT_TRUE(page.failureText().contains("the server is busy")) << page.failureText().toStdString();
    testing_support::saveScreenshot(&page, QStringLiteral("context_tool_failure"));
    // Built again, the page asks again.
    page.reload();
    // The fault is not withdrawn in between, so the table appearing now shows that it applied to
    // the first request alone. The journal counts the failed call as well, which makes two.
    ASSERT_TRUE(waitUntil([&] { return page.table(); }));
    EXPECT_EQ(server.journal(QStringLiteral("ViewService/ListFindContexts")).size(), 2);
}

} // namespace
