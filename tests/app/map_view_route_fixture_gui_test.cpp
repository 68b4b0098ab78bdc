// The map view page of "/mapview" as the client wires it: map view 7 ("Water network") of the
// fixture, titled after it, opens at its default extent under its control panel, and a click on "Inlet Pump 1" opens "Select an item".
#include "route_window.h"
#include "visible_windows.h"

#include "app/map_wiring.h"
#include "lists/object_list_row_model.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/map_canvas.h"
#include "map/controls/map_hud.h"
#include "map/data/map_base_layer_data_source.h"
#include "map/layers/map_data_source.h"
#include "map/pages/map_view_filter_state.h"
#include "map/pages/map_view_page.h"
#include "map/view/interactive_map.h"
#include "map/view/map_view_controller.h"
#include "query/context_query_storage.h"
#include "support/screenshot.h"

#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace map_view_route_fixture_test {

using end_to_end_testing::visibleWindows;
using lists_testing::waitUntil;

TEST(MapViewRouteInTheClient, AClickOnInletPump1OpensSelectAnItem)
{
    app_testing::WiredClient client;
    app::installInteractiveMaps();
    testing_support::runTask(query::ContextQueryStorage::initData());
    map::MapBaseLayerDataSource::instance().forgetSession();
    app_testing::RouteWindow window{QSize(1100, 750)};
    const std::size_t before = window.tabs().openTabs().size();
    testing_support::runTask(shell::Routes::showMapView(&window.root, 7));
    ASSERT_TRUE(waitUntil([&] { return window.tabs().openTabs().size() == before + 1; }));
    QPointer<QWidget> page = window.tabs().openTabs().back().body.data();
    ASSERT_TRUE(page);
    page->setParent(&window.root);
    page->resize(window.root.size());
    window.root.show();

    QPointer<map::InteractiveMap> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = page ? page->findChild<map::InteractiveMap *>() : nullptr;
        return shown && shown->controller().ready() && shown->view();
    }));
    // The map view page titles itself after the map view.
    auto *mapPage = qobject_cast<map::MapViewPage *>(page.data());
    ASSERT_TRUE(mapPage);
    EXPECT_EQ(mapPage->title(), QStringLiteral("Water network"));
    EXPECT_EQ(map::lastOpenedMapViewState().mapViewID(), 7);
    // The control panel stands over the map, in browsing mode.
    auto *hud = qobject_cast<map::MapHUD *>(shown->hud());
    ASSERT_TRUE(hud);
    ASSERT_TRUE(waitUntil([&] { return hud->entryButton(map::HudEntry::selectArea) != nullptr; }));
    EXPECT_TRUE(hud->entryButton(map::HudEntry::north));
    EXPECT_TRUE(hud->entryButton(map::HudEntry::baseMap));
    EXPECT_TRUE(hud->findChild<QPushButton *>(QStringLiteral("MapHudLoadPill")));
    map::MapDataSource &source = shown->controller().dataSource();
    map::MappedItemPtr pump;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &item : source.allMappedItems())
            if (item->title() == "Inlet Pump 1")
                pump = item;
        return pump != nullptr;
    }));
    // The user zooms in until the two pumps are no longer one cluster, then clicks the first.
    map::MapController &camera = shown->view()->canvas().controller();
    ASSERT_TRUE(camera.move(*pump->centroid(), 20).isSuccess());
    ASSERT_TRUE(waitUntil([&] { return source.geometryLayers() && !source.geometryLayers()->clusterOptions; }));
    auto &clock = dynamic_cast<testing_support::FakeClock &>(meta::clock());
    clock.advance(meta::Duration(200));
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(&window.root, QStringLiteral("map_view_route_water_network"));
    const QPointF at = camera.latLngToScreen(*pump->centroid()).value().value();
    QTest::mouseClick(shown->view()->canvas().viewport(), Qt::LeftButton, {}, at.toPoint());
    // A single tap is told from a double tap once the double-tap time has passed.
    clock.advance(meta::Duration(1000));

    QPointer<QDialog> dialog;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : visibleWindows())
            if (auto *found = qobject_cast<QDialog *>(widget);
                found && found->objectName() == QStringLiteral("SelectedMapItemsDialog") && found->isVisible())
                dialog = found;
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("selectedMapItemsTitle"))->text(), QStringLiteral("Select an item"));
    auto *list = dialog->findChild<QListView *>(QStringLiteral("selectedMapItemsList"));
    ASSERT_TRUE(list && list->model());
    QStringList titles;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        titles << list->model()->index(row, 0).data(lists::ObjectListRowModel::TitleRole).toString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Inlet Pump 1"))) << titles.join(u',').toStdString();
    testing_support::saveScreenshot(dialog, QStringLiteral("map_view_route_select_an_item"));
    dialog->reject();
    delete page.data();
}

} // namespace map_view_route_fixture_test
