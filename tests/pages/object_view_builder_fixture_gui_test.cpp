// The builder's tabs on object pages of the demo register against the fixture server: the
// child assets of a pump station, the sub-actions section of a master action, and the
// "Related Items" view of a pump with its vertical section tabs.
#include "pages/object_page.h"
#include "pages/object_view_builder.h"
#include "pages/related_items.h"

#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/runtime/provider.h"
#include "store/record_store.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/observable_values.h"

#include "../lists/wait_until.h"
#include "server_version.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using lists_testing::waitUntil;
using testing_support::FixtureServer;

// Test fixture for pages shown against the shared fixture server. The members are constructed in
// declaration order before the constructor body runs, so the app data, the stores and the server
// reference are in place when the registry is loaded. The destructor body takes the registry off
// the application while those members still exist.
class ViewBuilderFixtureTest : public testing::Test {
protected:
    ViewBuilderFixtureTest()
    {
        // A function-local static keeps the loaded registry for the whole process: the first test
        // pays for the load and later ones install the same shared pointer again.
        static const std::shared_ptr<const meta::MetadataRegistry> registry =
            testing_support::runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
        // The server object is shared between tests, so each test starts by resetting it.
        server.reset();
    }
    ~ViewBuilderFixtureTest() override { meta::MetadataRegistry::setApplication(nullptr); }

    // Shows the page and returns at once, without waiting for the record. Tabs may still be
    // missing, so callers poll with waitUntil before they use one.
    std::unique_ptr<pages::ObjectPage> open(ObjectType type, int id)
    {
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}));
        auto page = std::make_unique<pages::ObjectPage>(pages::ObjectPageArguments{key});
        page->resize(1000, 600);
        page->show();
        return page;
    }

    // Gives the position of the tab in page.tabs(), or -1 while there is no tab controller or no
    // tab with that id. The same number serves as index for setIndex() and tabContent().
    static int tabIndex(pages::ObjectPage &page, const QString &id)
    {
        if (!page.tabController())
            return -1;
        for (std::size_t i = 0; i < page.tabs().size(); ++i)
            if (QString::fromStdString(page.tabs()[i].id) == id)
                return static_cast<int>(i);
        return -1;
    }

    testing_support::TempAppData appData;
    store::ScopedRecordStore recordStore;
    FixtureServer &server = FixtureServer::shared();
    meta::ScopedFutureValueStore futures;
};

TEST_F(ViewBuilderFixtureTest, ThePumpStationsAssetsTabListsItsChildren)
{
    testing_support::FixtureSession session(server);
    // Declared before the page, so the layout is set when the page is built and is released after
    // the page is destroyed.
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    std::unique_ptr<pages::ObjectPage> page = open(ObjectType_Asset, 2);
    ASSERT_TRUE(waitUntil([&] { return tabIndex(*page, "Assets") >= 0; }));
    // The wait only reports that the tab is there, so its position is looked up again once it has
    // ended.
    const int assets = tabIndex(*page, "Assets");
    page->tabController()->setIndex(assets);
    QWidget *shown = page->tabContent(assets);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible()) << "the tab view shows the chosen tab";
    // findChild() searches descendants and not the widget itself, so the cast below covers a tab
    // whose content is the list view.
    auto *list = shown->findChild<lists::ObjectListView *>();
    if (!list)
        list = qobject_cast<lists::ObjectListView *>(shown);
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return list->objectList() != nullptr; }));
    EXPECT_EQ(list->objectList()->rows()->rowCount(), 3);

    // Counts the journal's requests that load the children, leaving out other contexts and the
    // one-row probes.
    int childFinds = 0;
    for (const QJsonValue &call : server.journal(QStringLiteral("ViewService/Find"))) {
        const QJsonObject request = call.toObject()["request"].toObject();
        if (request["Context"].toString() != "ChildAssets")
            continue;
        // The row-count probes ask for one row; the list's page is the one call that loads.
        if (request["Limit"].toInt() == 1)
            continue;
        ++childFinds;
        // The parameter key names the parent whose children are wanted, here asset 2, the object
        // the page was opened on.
        EXPECT_EQ(request["ParameterObjectKey"].toObject()["objectType"].toString(), "ObjectType_Asset");
        EXPECT_EQ(request["ParameterObjectKey"].toObject()["int32Value"].toInt(), 2);
    }
    // One list loads them; it may load again when its related-list preference is read back.
    EXPECT_GE(childFinds, 1);
    int childLists = 0;
    // The comparison adds 1 for a view on the children and 0 for any other list on the page.
    for (const lists::ObjectListView *view : page->findChildren<lists::ObjectListView *>())
        childLists += view->currentQuery().context() == "ChildAssets";
    EXPECT_EQ(childLists, 1);
    testing_support::saveScreenshot(page.get(), QStringLiteral("object_page_asset2_child_assets"));
}

TEST_F(ViewBuilderFixtureTest, AMasterActionGetsItsSubActionsSection)
{
    testing_support::FixtureSession session(server);
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    std::unique_ptr<pages::ObjectPage> page = open(ObjectType_Action, 1);
    // The sections depend on the loaded record, so the builder is polled. The empty check has to
    // come first because front() needs an element.
    ASSERT_TRUE(waitUntil([&] {
        const auto &sections = page->viewBuilder()->relatedSections();
        return !sections.empty() && sections.front().title == "Sub Actions";
    }));
    ASSERT_GE(tabIndex(*page, "Related Items"), 0);
}

TEST_F(ViewBuilderFixtureTest, RelatedItemsShowTheChosenSectionsList)
{
    testing_support::FixtureSession session(server);
    pages::RelatedItemsInputs inputs;
    inputs.type = ObjectType_Asset;
    inputs.objectKey = meta::objectKeyFor(ObjectType_Asset, {.id = 3});
    inputs.apiAtLeast = pages_testing::serverAt("4.4.3");
    lists::MultipleSelectionController selection;
    // The window is declared after the selection, so it and the view it owns are destroyed before
    // the selection they were given by pointer.
    QWidget window;
    meta::provide(&window, &selection);
    auto *view = new pages::RelatedItemsView(pages::relatedItemSections(inputs), &window);
    window.resize(700, 400);
    view->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const std::vector<pages::RelatedSectionTab *> tabs = view->sectionTabs();
    // An assertion that ends the test here, because the lines below index both tabs.
    ASSERT_EQ(tabs.size(), 2u);
    // The first section is chosen from the start: bold, in its type's colour and open towards the
    // list. The unchosen tab is grey with a border.
    EXPECT_EQ(tabs[0]->width(), 40);
    EXPECT_EQ(tabs[0]->fontWeight(), 700);
    EXPECT_FALSE(tabs[0]->hasRightBorder());
    EXPECT_EQ(tabs[0]->background(), pages::sectionColour(ObjectType_Action));
    EXPECT_EQ(tabs[1]->fontWeight(), 400);
    EXPECT_EQ(tabs[1]->background(), QColor::fromRgba(0xFFF2F2F2));
    EXPECT_TRUE(tabs[1]->hasRightBorder());
    auto *actions = qobject_cast<lists::ObjectListView *>(view->list());
    ASSERT_TRUE(actions);
    ASSERT_TRUE(waitUntil([&] { return actions->objectList() != nullptr; }));
    EXPECT_EQ(actions->objectList()->rows()->rowCount(), 3);
    testing_support::saveScreenshot(&window, QStringLiteral("related_items_actions"));

    // A tap on the second tab shows its list (asset 3 has no defects) in its type's colour.
    QTest::mouseClick(tabs[1], Qt::LeftButton);
    // The tab's look is checked directly after the click, while the rows of the new list have to
    // be waited for.
    EXPECT_EQ(view->selectedIndex(), 1);
    EXPECT_EQ(tabs[1]->background(), pages::sectionColour(ObjectType_Defect));
    EXPECT_FALSE(tabs[1]->hasRightBorder());
    EXPECT_EQ(tabs[0]->fontWeight(), 400);
    // The list is asked for again because the view returns the one of the chosen section.
    auto *defects = qobject_cast<lists::ObjectListView *>(view->list());
    ASSERT_TRUE(defects);
    EXPECT_EQ(defects->currentQuery().context(), "DefectsRelatedToAsset");
    ASSERT_TRUE(waitUntil([&] { return defects->objectList() != nullptr; }));
    EXPECT_EQ(defects->objectList()->rows()->rowCount(), 0);
    testing_support::saveScreenshot(&window, QStringLiteral("related_items_defects"));

    // An index past the sections stays on the last one.
    view->select(7);
    // With two sections the highest index is 1, so asking for 7 leaves 1 selected.
    EXPECT_EQ(view->selectedIndex(), 1);
}

} // namespace
