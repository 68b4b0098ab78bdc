// The object page of the demo register's "Inlet Pump 1" against the fixture server: one
// GetAsset, its tabs on the default API and on an older one, and its title in both widths.
#include "pages/object_page.h"
#include "pages/page_record_controller.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/future/future_value_store.h"
#include "record/field_services.h"
#include "store/record_store.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/observable_values.h"
#include "widgets/tabs/tab_controller.h"
#include "lists/multiple_selection_controller.h"

#include "../lists/wait_until.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using lists_testing::waitUntil;
using testing_support::FixtureServer;

// Runs the real page, controller and store against the shared fixture server. The application-wide
// registry and the server are set up before each test, so no test depends on what an earlier one
// left behind.
class ObjectPageFixtureTest : public testing::Test {
protected:
    ObjectPageFixtureTest()
    {
        // Being static, the registry is loaded once per process and then installed again for each
        // test.
        static const std::shared_ptr<const meta::MetadataRegistry> registry =
            testing_support::runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
        server.reset();
    }
    // Takes the registry out of its application-wide place. The static pointer in the constructor
    // keeps the object itself for the next test.
    ~ObjectPageFixtureTest() override { meta::MetadataRegistry::setApplication(nullptr); }

    // The page of asset 3 once its record has arrived.
    std::unique_ptr<pages::ObjectPage> openAsset3() { return openAsset(3); }

    // Opens and shows a page and returns once its record has loaded. The caller owns the page and
    // must have a fixture session open already, since loading starts here.
    std::unique_ptr<pages::ObjectPage> openAsset(std::int32_t id)
    {
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = id}));
        auto page = std::make_unique<pages::ObjectPage>(pages::ObjectPageArguments{key});
        page->resize(1000, 600);
        page->show();
        // Loaded once the store has reported the built record back to the controller.
        const auto &controller = static_cast<pages::RecordControllerAdapter &>(page->controller()).recordController();
        // A plain EXPECT is used because a fatal assertion can't be used in a function that
        // returns a value. After a timeout the page is still returned and the test goes on.
        EXPECT_TRUE(waitUntil([&] {
            const meta::RecordStatePtr state = controller->heldState();
            // All three parts are needed: a state may not exist yet, may still have its operation
            // running, or may hold a record without fields.
            return state && !state->op() && !state->objectRecord().fields().entries().empty();
        }));
        return page;
    }

    // The cast assumes that this page's title widget is a label, which the asset pages opened here
    // have.
    QString title(pages::ObjectPage &page) { return static_cast<QLabel *>(page.titleWidget())->text(); }

    // Members are destroyed in reverse order, so the temporary data folder is declared first and
    // outlives the record store and the future values.
    testing_support::TempAppData appData;
    store::ScopedRecordStore recordStore;
    FixtureServer &server = FixtureServer::shared();
    meta::ScopedFutureValueStore futures;
};

// Each block has its own session, layout and page. Leaving the first block destroys them in
// reverse order, page first, before the session with the older version starts.
TEST_F(ObjectPageFixtureTest, Asset3TabsFollowTheServerVersion)
{
    {
        testing_support::FixtureSession session(server);
        widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
        std::unique_ptr<pages::ObjectPage> page = openAsset3();
        const QJsonArray gets = server.journal(QStringLiteral("AssetService/GetAsset"));
        // Exactly one request may be made for opening the page. A second would mean that the page
        // and one of its views each load the record.
        ASSERT_EQ(gets.size(), 1);
        EXPECT_EQ(gets[0].toObject()["request"].toInt(), 3);

        const meta::Record &record = page->controller().currentState()->objectRecord();
        // The field must hold the integer alternative of the variant. On failure the index tells
        // which alternative it held instead.
        EXPECT_TRUE(std::holds_alternative<std::int64_t>(record["Permission"])) << record["Permission"].index();
        // Two tabs must exist before they are read by index. These two are there as soon as the
        // record is loaded, while the builder's may follow later.
        ASSERT_GE(page->tabs().size(), 2u);
        EXPECT_EQ(page->tabs()[0].title, "Asset");
        EXPECT_EQ(page->tabs()[0].id, "asset_view");
        EXPECT_EQ(page->tabs()[1].title, "Inspections");
        EXPECT_EQ(page->tabs()[1].id, "inspection_form");
        // Then the builder's tabs, "Related Items" one turn later.
        ASSERT_TRUE(waitUntil([&] {
            // "Related Items" comes last of the tabs awaited, so the count and the position of
            // "Assets" are checked after it has appeared.
            return std::any_of(page->tabs().begin(), page->tabs().end(),
                               [](const pages::TabEntry &tab) { return tab.id == "Related Items"; });
        }));
        // The record's own two tabs and at least three from the builder. "Assets" at index 2 shows
        // that the builder's tabs are added behind the record's.
        ASSERT_GE(page->tabs().size(), 5u);
        EXPECT_EQ(page->tabs()[2].id, "Assets");
        ASSERT_TRUE(page->tabController());
        ASSERT_TRUE(page->scaffold()->tabBar()) << "the record frame's tab view";
        EXPECT_EQ(title(*page), "Inlet Pump 1");
        testing_support::saveScreenshot(page.get(), QStringLiteral("object_page_asset_tabs_wide"));

        // Changing the width on the open page must swap the title at once, from the asset's name
        // to its type, with no turn of the event loop in between.
        widgets::deviceWidth().set(widgets::DeviceWidth::Narrow);
        EXPECT_EQ(title(*page), "Asset");
        testing_support::saveScreenshot(page.get(), QStringLiteral("object_page_asset_tabs_narrow"));
    }
    {
        // Without the builder's tabs the record has its general tab only.
        pages::ObjectPageDependencies withoutBuilder;
        // The other dependencies keep their defaults, so the real controller still loads the
        // record.
        withoutBuilder.builderTabs = [](pages::PageRecordController &) { return std::vector<pages::BuiltTab>(); };
        pages::ScopedObjectPageDependencies scoped(std::move(withoutBuilder));
        // The older version is set in both places, on the server and in the session. Neither may
        // claim the newer one.
        server.updateSettings(QJsonObject{{"apiVersion", "4.3.9"}});
        testing_support::FixtureSession older(server, {.apiVersion = "4.3.9"});
        widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
        std::unique_ptr<pages::ObjectPage> page = openAsset3();
        // Besides the builder's tabs the inspections tab is gone as well, since the older API
        // doesn't get it. One tab is left.
        EXPECT_EQ(page->tabs().size(), 1u);
        EXPECT_FALSE(page->tabController()) << "one tab: the plain scaffold without a tab bar";
        ASSERT_TRUE(page->scaffold());
        EXPECT_FALSE(page->scaffold()->tabBar());
        // Searches all descendants of the page, so a tab bar built but not used by the scaffold
        // would be found too.
        EXPECT_FALSE(page->findChild<widgets::TabBar2 *>());
        testing_support::saveScreenshot(page.get(), QStringLiteral("object_page_asset_plain"));
    }
}

TEST_F(ObjectPageFixtureTest, TheValuationTabSwapsItsFormAndItsTransactionsWithTheExpandedMode)
{
    pages::ObjectPageDependencies listed;
    // With no builder tabs, the tabs left are the record's own, the valuation tab among them.
    listed.builderTabs = [](pages::PageRecordController &) { return std::vector<pages::BuiltTab>(); };
    // The label's object name is what tells the transactions from the form in the checks below.
    listed.valuationTransactions = [](pages::PageRecordController &, QWidget *parent) -> QWidget * {
        auto *list = new QLabel(QStringLiteral("Asset Transactions"), parent);
        list->setObjectName(QStringLiteral("transactions"));
        return list;
    };
    pages::ScopedObjectPageDependencies scoped(std::move(listed));
    testing_support::FixtureSession session(server, {.assetValuationPermission = "PermissionType_Edit"});
    // The session's valuation permission reaches the page as the client installs it.
    record::installFieldServices();
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    std::unique_ptr<pages::ObjectPage> page = openAsset(4);
    // Stays at -1 until a tab titled "Valuation" turns up. Its position is looked up and not
    // assumed, since it depends on the other tabs shown.
    int valuation = -1;
    ASSERT_TRUE(waitUntil([&] {
        for (std::size_t i = 0; i < page->tabs().size(); ++i)
            if (page->tabs()[i].title == "Valuation")
                valuation = int(i);
        // The tab controller is waited for as well, because the test selects the tab through it.
        return valuation >= 0 && page->tabController();
    })) << "a valuation asset";
    // Reads the content anew at each call, since the widget is replaced on a swap. A tab with
    // nothing built gives an empty name.
    const auto shownContent = [&] {
        QWidget *content = page->tabContent(valuation);
        return content ? content->objectName() : QString();
    };
    EXPECT_FALSE(page->tabContent(valuation)) << "the valuation form is built when its tab first shows";
    // Selecting the tab is what builds its content, so the name is asked for after this.
    page->tabController()->setIndex(valuation);
    EXPECT_NE(shownContent(), QStringLiteral("transactions")) << "the valuation form first";
    page->selection().toggleOpenInNewMode();
    // The swap may take some turns of the event loop, so the test waits for the name instead of
    // reading it straight after the toggle.
    EXPECT_TRUE(waitUntil([&] { return shownContent() == QStringLiteral("transactions"); })) << shownContent().toStdString();
    page->selection().toggleOpenInNewMode();
    EXPECT_TRUE(waitUntil([&] { return shownContent() != QStringLiteral("transactions"); })) << "and back";
}

} // namespace
