// The wide layout of "Assets" in workstation mode against the fixture server with 7,000
// generated assets: client pages, the footer, and the load-more of the next server page.
#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"
#include "lists/object_list_wide_layout.h"
#include "lists/query_filter_editor.h"
#include "lists/record_data_table_with_resizable_columns.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "support/fake_preference_store.h"

#include "meta/runtime/provider.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wait_until.h"
#include "support/screenshot.h"
#include "widgets/observable_values.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using lists_testing::waitUntil;
using testing_support::FixtureServer;

class ObjectListWideLayoutTest : public testing::Test {
protected:
    ObjectListWideLayoutTest() : big(FixtureServer::startWithAssets(7000)), session(*big)
    {
        meta::provide(&window, &selection);
    }

    // An object list view of "Assets" in the window, once its wide layout holds the first page.
    void open()
    {
        view = new lists::ObjectListView(query::ContextQuery::forContext("Assets"), "Assets", {}, &window);
        window.resize(900, 600);
        view->resize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([this] { return view->objectList() && view->objectList()->wideLayout(); }));
        wide = qobject_cast<lists::ObjectListWideLayout *>(view->objectList()->wideLayout());
        ASSERT_TRUE(wide);
        ASSERT_TRUE(waitUntil([this] { return wide->rowIndexes().size() == 3000; }));
    }

    widgets::ScopedLayoutState workstation{false, true, widgets::DeviceWidth::Wide};
    const std::unique_ptr<FixtureServer> big;
    testing_support::FixtureSession session;
    lists::MultipleSelectionController selection;
    QWidget window;
    lists::ObjectListView *view = nullptr;
    lists::ObjectListWideLayout *wide = nullptr;
};

// A page button builds the footer again from its own click: the button clicked lives on until
// its click has been handled (it was deleted under its own mouse release), and the new footer
// takes its place.
TEST_F(ObjectListWideLayoutTest, AFooterButtonOutlivesItsOwnClick)
{
    open();
    const QPointer<QToolButton> next = wide->footerButton("nextPage");
    ASSERT_TRUE(next);
    QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
    EXPECT_EQ(wide->page(), 2);
    EXPECT_TRUE(next) << "deleted while its own click was handled";
    EXPECT_FALSE(next && next->isVisible()) << "the old footer is out of sight at once";
    testing_support::processPendingEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(next) << "the old footer goes afterwards";
    ASSERT_TRUE(wide->footerButton("nextPage"));
    EXPECT_TRUE(wide->footerButton("nextPage")->isVisible());
}

TEST_F(ObjectListWideLayoutTest, PagesThroughTheLoadedRowsThenLoadsTheNextServerPage)
{
    open();
    EXPECT_EQ(wide->pageModel()->rowCount(), 100);
    const int total = view->objectList()->rows()->dataSource()->recordSet().count();
    ASSERT_GT(total, 6000);
    EXPECT_EQ(wide->rowsLabel()->text(), QStringLiteral("Rows 1\u2013100 of %1").arg(total));
    EXPECT_FALSE(wide->footerButton("firstPage")->property("pageEnabled").toBool());
    EXPECT_TRUE(wide->footerButton("nextPage")->property("pageEnabled").toBool());
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(&window, QStringLiteral("object_list_wide_page1"));

    QSignalSpy gridResets(wide->pageModel(), &QAbstractItemModel::modelReset);
    wide->next();
    EXPECT_EQ(wide->page(), 2);
    EXPECT_EQ(wide->pageModel()->index(0, 0).data(lists::RecordGridModel::RecordRowRole).toInt(), 100);

    // Reaching the last loaded page asks for server page 2 and lands on the first new page.
    QSignalSpy resets(view->objectList()->rows(), &QAbstractItemModel::modelReset);
    big->control("DELETE", QStringLiteral("journal"));
    wide->setPage(29);
    testing_support::FakeClock clock;
    wide->next();
    EXPECT_TRUE(selection.isPaginating());
    EXPECT_TRUE(wide->pagingIndicator() != nullptr);
    testing_support::saveScreenshot(&window, QStringLiteral("object_list_wide_footer_paginating"));
    ASSERT_TRUE(waitUntil([this] { return wide->page() == 31; }));
    const QJsonArray finds = big->journal(QStringLiteral("ViewService/Find"));
    ASSERT_EQ(finds.size(), 1);
    EXPECT_EQ(finds[0][QStringLiteral("request")][QStringLiteral("PageNo")].toInt(), 2);
    EXPECT_EQ(view->objectList()->rows()->rowCount(), 6000);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(gridResets.count(), 0) << "the grid's rows change in place over pages and the merged page";
    EXPECT_EQ(wide->pageModel()->index(0, 0).data(lists::RecordGridModel::RecordRowRole).toInt(), 3000);
    EXPECT_TRUE(selection.isPaginating()) << "the flags stay 500 ms";
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(selection.isPaginating());
    EXPECT_FALSE(wide->loading());
    EXPECT_EQ(wide->rowsLabel()->text(), QStringLiteral("Rows 3001\u20133100 of %1").arg(total));

    // A failed page leaves the rows and asks for the same page next time.
    big->control("DELETE", QStringLiteral("journal"));
    big->control("POST", QStringLiteral("faults"), QJsonObject{{"method", "ViewService/Find"}, {"kind", "status"}, {"code", 13}});
    wide->last();
    ASSERT_TRUE(waitUntil([this] { return big->journal(QStringLiteral("ViewService/Find")).size() == 1; }));
    // The journal can show the call before its failure reaches the list, which then goes back
    // to the page it was on; the flags' 500 ms run from there.
    ASSERT_TRUE(waitUntil([this] { return selection.currentPage() == 2; }));
    clock.advance(std::chrono::milliseconds(600));
    ASSERT_TRUE(waitUntil([this] { return !selection.isPaginating() && !wide->loading(); }));
    EXPECT_EQ(view->objectList()->rows()->rowCount(), 6000);
    EXPECT_EQ(selection.currentPage(), 2);
}

TEST_F(ObjectListWideLayoutTest, AHeaderClickSortsSavesTheOrderAndReloadsFromPageOne)
{
    open();
    wide->setPage(3);
    big->control("DELETE", QStringLiteral("journal"));
    const std::string before = wide->key();
    testing_support::runTask(wide->sortByColumn(0));
    EXPECT_EQ(big->journal(QStringLiteral("ProfileService/UpdateUserPreferences")).size(), 1);
    EXPECT_EQ(selection.currentPage(), 1);
    EXPECT_EQ(wide->page(), 1);
    EXPECT_NE(wide->key(), before);
    EXPECT_EQ(wide->key().rfind("1,Assets(", 0), 0u) << wide->key();
    // The list reloads from the server's first page in the new order.
    ASSERT_TRUE(waitUntil([this] { return !big->journal(QStringLiteral("ViewService/Find")).isEmpty(); }));
    EXPECT_EQ(big->journal(QStringLiteral("ViewService/Find")).last()[QStringLiteral("request")][QStringLiteral("PageNo")].toInt(), 1);
}

TEST_F(ObjectListWideLayoutTest, TheResizableSettingChoosesTheResizableGridWhoseHeaderSorts)
{
    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings(preferences);
    testing_support::runTask(
        meta::setSetting.dispatch(meta::ISettingPtr(meta::showResizableColumnsDatatable()->update(true))).wait());
    open();
    auto *grid = qobject_cast<lists::RecordDataTableWithResizableColumns *>(wide->grid());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([grid] { return grid->isVisible(); }));
    EXPECT_TRUE(grid->multiSelect()) << "inside an object list view";
    testing_support::saveScreenshot(&window, QStringLiteral("object_list_wide_resizable"));
    wide->setPage(2);
    big->control("DELETE", QStringLiteral("journal"));
    const int first = int(grid->gridModel()->leadingColumns().size());
    grid->tapHeader(first);
    ASSERT_TRUE(waitUntil([this] { return !big->journal(QStringLiteral("ProfileService/UpdateUserPreferences")).isEmpty(); }));
    ASSERT_TRUE(waitUntil([this] { return wide->page() == 1; }));
    EXPECT_FALSE(grid->resizingAllowed());
}

class EditorRecorder final : public lists::QueryFilterEditor {
public:
    QString sql;
    bool viewFields = false;
    bool answer = true;
    int sqlRequests = 0;
    QString sqlText() const override { return sql; }
    bool hasSelectedViewFields() const override { return viewFields; }
    QCoro::Task<bool> getSqlForQuery(bool useFieldNames) override
    {
        ++sqlRequests;
        if (useFieldNames)
            sql = QStringLiteral("  select AssetID from assets  ");
        co_return answer;
    }
};

TEST_F(ObjectListWideLayoutTest, InsideTheQueryFilterEditorTheNextPageRunsItsSql)
{
    EditorRecorder editor;
    meta::provide(&window, static_cast<lists::QueryFilterEditor *>(&editor));
    open();
    big->control("DELETE", QStringLiteral("journal"));

    // An empty SQL text clears the flags and sends nothing.
    testing_support::runTask(wide->loadMore());
    EXPECT_FALSE(selection.isPaginating());
    EXPECT_FALSE(wide->loading());
    EXPECT_EQ(selection.currentPage(), 1);
    EXPECT_TRUE(big->journal(QStringLiteral("ViewService/RunSQLForQuery")).isEmpty());

    // With view fields the editor writes its SQL first; the trimmed text is run for page 2.
    editor.viewFields = true;
    testing_support::runTask(wide->loadMore());
    EXPECT_EQ(editor.sqlRequests, 1);
    const QJsonArray runs = big->journal(QStringLiteral("ViewService/RunSQLForQuery"));
    ASSERT_EQ(runs.size(), 1);
    const QJsonObject request = runs[0][QStringLiteral("request")].toObject();
    EXPECT_EQ(request[QStringLiteral("Sql")].toString(), QStringLiteral("select AssetID from assets"));
    EXPECT_EQ(request[QStringLiteral("PageNo")].toInt(), 2);
    EXPECT_FALSE(request.contains(QStringLiteral("Limit")));
    EXPECT_FALSE(request.contains(QStringLiteral("UseFieldNamesInSQL")));
    EXPECT_EQ(view->objectList()->rows()->rowCount(), 6000);
    EXPECT_TRUE(big->journal(QStringLiteral("ViewService/Find")).isEmpty());
}

} // namespace
