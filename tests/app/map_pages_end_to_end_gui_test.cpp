// The map pages in the running client against the fixture server: the drawer's "Map View
// Manager" opens "/mapview" titled "Water network" over its objects, and its "Edit Map View"
// task opens the map view's object page in a dialog, after which the map loads again; the "Assets" list's map button opens the
// list map page of the same query in a tab of its own, with "Tag as Inspected" in its drawer;
// asset "Inlet Pump 1"'s map tab shows its own geometry.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"
#include "object_page_steps.h"

#include "map/layers/map_data_source.h"
#include "map/pages/map_view_page.h"
#include "map/pages/object_list_map_page.h"
#include "map/pages/object_map_for_record_controller.h"
#include "map/view/interactive_map.h"
#include "map/view/map_view_controller.h"
#include "pages/object_page.h"
#include "shell/models/drawer_entries.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace map_pages_end_to_end_gui_test {

using namespace end_to_end_testing;

class MapPagesEndToEnd : public ClientEndToEnd {
protected:
    map::MapViewPage *mapViewPage()
    {
        for (auto *page : root()->findChildren<map::MapViewPage *>())
            if (page->isVisible())
                return page;
        return nullptr;
    }

    static QToolButton *task(QWidget *page, const QString &caption)
    {
        for (auto *button : page->findChildren<QToolButton *>(caption))
            if (button->isVisible() && button->toolTip() == caption)
                return button;
        return nullptr;
    }
};

TEST_F(MapPagesEndToEnd, MapViewManagerOpensWaterNetworkAndEditMapViewOpensItsRecord)
{
    startClient();
    signInToHome();
    shell::ContextMenuRow *tools = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tools = drawerRow(root(), shell::DrawerEntry::Tools)) != nullptr; }));
    click(tools);
    shell::ContextMenuRow *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (entry = sectionRow(root(), QStringLiteral("Map View Manager"))) != nullptr; }));
    shell::Routes::clearTabGuard();
    click(entry);
    ASSERT_TRUE(waitUntil([&] {
        map::MapViewPage *page = mapViewPage();
        return page && page->map() && page->map()->controller().ready() &&
               page->title() == QStringLiteral("Water network");
    })) << "the drawer entry opens the map view page of the first map view";
    ASSERT_TRUE(waitUntil([&] {
        map::MapViewPage *page = mapViewPage();
        return page && page->currentDataSource() && !page->currentDataSource()->allMappedItems().empty();
    })) << "the map shows the map view's objects";
    screenshot(QStringLiteral("map_view_manager_water_network"));

    // "Tasks" → "Edit Map View": the map view's record in a dialog 80 % of the screen high.
    ASSERT_TRUE(waitUntil([&] { return mapViewPage() && task(mapViewPage(), QStringLiteral("Edit Map View")); }));
    click(task(mapViewPage(), QStringLiteral("Edit Map View")));
    QPointer<QDialog> dialog;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<QDialog *>(widget);
                found && found->objectName() == QStringLiteral("EditMapViewDialog") && found->isVisible())
                dialog = found;
        return dialog != nullptr;
    }));
    ASSERT_TRUE(waitUntil([&] { return dialog && labelWith(dialog, QStringLiteral("Water network")); }, 20'000))
        << "the dialog shows the map view's record";
    testing_support::saveScreenshot(dialog, QStringLiteral("end_to_end_map_view_edit_dialog"));
    const auto mapLoads = [&] {
        return server->journal(QStringLiteral("ViewService/FindMapObjectsStream")).size() +
               server->journal(QStringLiteral("ViewService/FindMapObjects")).size();
    };
    const auto loadsBefore = mapLoads();
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return dialog == nullptr; })) << "the dialog goes when closed";
    // The map view's layers may have changed: the map loads its objects again.
    EXPECT_TRUE(waitUntil([&] { return mapLoads() > loadsBefore; })) << "the map reloads after the edit";
}

TEST_F(MapPagesEndToEnd, TheAssetListsMapButtonOpensTheListMapPageWithTagAsInspected)
{
    startClient();
    signInToHome();
    openAssetList();
    shell::Routes::clearTabGuard();
    click(shown(listPage(), QStringLiteral("ObjectListMapButton")));
    map::ObjectListMapPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = nullptr;
        for (auto *candidate : root()->findChildren<map::ObjectListMapPage *>())
            if (candidate->isVisible())
                page = candidate;
        return page && page->map() && page->map()->controller().ready();
    })) << "the map button opens the list map page beside the list: " << desktopTabTitles().join(u',').toStdString();
    EXPECT_TRUE(page->isAssetObjectType());
    EXPECT_TRUE(page->tasksButton());
    ASSERT_TRUE(waitUntil([&] {
        for (auto *candidate : root()->findChildren<map::ObjectListMapPage *>())
            if (candidate->isVisible() && candidate->endDrawer() &&
                candidate->endDrawer()->findChild<QToolButton *>(QStringLiteral("Tag as Inspected")))
                return true;
        return false;
    }));
    screenshot(QStringLiteral("list_map_page_assets"));
}

TEST_F(MapPagesEndToEnd, InletPump1sMapTabShowsItsOwnGeometry)
{
    startClient();
    signInToHome();
    openAssetList();
    auto *page = qobject_cast<pages::ObjectPage *>(openRow(QStringLiteral("Inlet Pump 1")));
    ASSERT_TRUE(page);
    QPointer<pages::ObjectPage> guard(page);
    ASSERT_TRUE(app_testing::showTab(*page, "Asset Location")) << "the asset has its map tab";
    ASSERT_TRUE(waitUntil([&] {
        auto *tab = guard ? guard->findChild<map::ObjectMapForRecordController *>() : nullptr;
        return tab && tab->map() && tab->map()->controller().ready() && tab->dataSource() &&
               !tab->dataSource()->allMappedItems().empty();
    })) << "the map tab is the record's map, not a placeholder";
    for (const auto &item : guard->findChild<map::ObjectMapForRecordController *>()->dataSource()->allMappedItems())
        EXPECT_EQ(item->objectKey().int32value(), 3) << item->title();
    screenshot(QStringLiteral("object_map_tab_inlet_pump_1"));
}

} // namespace map_pages_end_to_end_gui_test
