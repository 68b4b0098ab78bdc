// The map pages in the running client against the fixture server: the drawer's "Map View
// Manager" opens "/mapview" titled "Water network" over its objects, and its "Edit Map View"
// task opens the map view's object page in a dialog, after which the map loads again; there the
// "Filters" field edits the layers (the grid, or the list on servers before 4.3.5), and the
// saved layers are those the map then shows; the "Assets" list's map button opens the
// list map page of the same query in a tab of its own, with "Tag as Inspected" in its drawer;
// asset "Inlet Pump 1"'s map tab shows its own geometry; the narrow layout's home tab "Map"
// shows the map view opened last.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"
#include "object_page_steps.h"
#include "record_page_rows.h"

#include "api/network/network_status.h"
#include "form/save_record_button.h"
#include "map/data/map_view_data_source.h"
#include "map/data/map_view_info_model.h"
#include "map/layer_editor/map_view_filter_views.h"
#include "map/layers/map_data_source.h"
#include "map/pages/map_view_filter_state.h"
#include "map/pages/map_view_page.h"
#include "map/pages/object_list_map_page.h"
#include "map/pages/object_map_for_record_controller.h"
#include "map/view/interactive_map.h"
#include "map/view/map_view_controller.h"
#include "pages/object_page.h"
#include "shell/models/drawer_entries.h"
#include "shell/models/home_tabs.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/views/search_page.h"
#include "widgets/dialogs/responsive_dialog_view.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <vector>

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

    // Drawer "Tools" → "Map View Manager", once signed in.
    void openMapViewManager()
    {
        shell::ContextMenuRow *tools = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (tools = drawerRow(root(), shell::DrawerEntry::Tools)) != nullptr; }));
        click(tools);
        shell::ContextMenuRow *entry = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (entry = sectionRow(root(), QStringLiteral("Map View Manager"))) != nullptr; }));
        shell::Routes::clearTabGuard();
        click(entry);
    }

    // Drawer "Tools" → "Map View Manager": the page of "Water network" with its objects.
    void openWaterNetwork()
    {
        startClient();
        signInToHome();
        ASSERT_NO_FATAL_FAILURE(openMapViewManager());
        ASSERT_TRUE(waitUntil([&] {
            map::MapViewPage *page = mapViewPage();
            return page && page->map() && page->map()->controller().ready() &&
                   page->title() == QStringLiteral("Water network");
        })) << "the drawer entry opens the map view page of the first map view";
        ASSERT_TRUE(waitUntil([&] {
            map::MapViewPage *page = mapViewPage();
            return page && page->currentDataSource() && !page->currentDataSource()->allMappedItems().empty();
        })) << "the map shows the map view's objects";
    }

    // "Tasks" → "Edit Map View": the map view's record in a dialog 80 % of the screen high.
    QPointer<QDialog> openEditMapView()
    {
        QPointer<QDialog> dialog;
        if (!waitUntil([&] { return mapViewPage() && task(mapViewPage(), QStringLiteral("Edit Map View")); }))
            return dialog;
        click(task(mapViewPage(), QStringLiteral("Edit Map View")));
        waitUntil([&] {
            for (QWidget *widget : visibleWindows())
                if (auto *found = qobject_cast<QDialog *>(widget);
                    found && found->objectName() == QStringLiteral("EditMapViewDialog") && found->isVisible())
                    dialog = found;
            return dialog != nullptr;
        });
        return dialog;
    }

    // The map view's object page in the dialog, once its form has settled.
    static pages::ObjectPage *settledRecord(QDialog *dialog)
    {
        auto *page = dialog ? dialog->findChild<pages::ObjectPage *>() : nullptr;
        return page && app_testing::settled(*page) ? page : nullptr;
    }

    // The editor of the "Filters" field in the dialog, of type Editor.
    template <typename Editor>
    static Editor *filtersEditor(QDialog *dialog)
    {
        pages::ObjectPage *page = settledRecord(dialog);
        form::RecordField *row = page ? app_testing::formRow(*page, "Filters") : nullptr;
        return row ? row->findChild<Editor *>() : nullptr;
    }

    // The current map view layers of the page's map, by id.
    std::vector<int> mapLayers()
    {
        std::vector<int> ids;
        map::MapViewPage *page = mapViewPage();
        map::MapViewDataSource *view =
            page && page->currentDataSource() ? page->currentDataSource()->viewDataSource() : nullptr;
        if (view)
            for (const map::MapViewObjectsFilter &layer : view->infoModel().viewLayers())
                ids.push_back(layer.filterID());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(MapPagesEndToEnd, MapViewManagerOpensWaterNetworkAndEditMapViewOpensItsRecord)
{
    openWaterNetwork();
    screenshot(QStringLiteral("map_view_manager_water_network"));
    QPointer<QDialog> dialog = openEditMapView();
    ASSERT_TRUE(dialog);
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

TEST_F(MapPagesEndToEnd, ARefusedMapViewShowsItsErrorInItsTabAndTheRetryShowsItsItems)
{
    startClient();
    signInToHome();
    server->injectFault({{"method", "MapViewService/GetMapView"}, {"kind", "status"}, {"code", "unavailable"},
                         {"message", "map views are down"}, {"count", 3}});
    ASSERT_NO_FATAL_FAILURE(openMapViewManager());
    // The error's text shown now (a view that went may wait for its deletion).
    const auto errorText = [&]() -> QLabel * {
        map::MapViewPage *page = mapViewPage();
        if (page)
            for (QWidget *status : page->findChildren<QWidget *>(QStringLiteral("MapViewPageMapViewStatus")))
                if (auto *label = status->isVisible() ? status->findChild<QLabel *>(QStringLiteral("loadingText")) : nullptr;
                    label && label->isVisible())
                    return label;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return errorText() != nullptr; }, 20'000)) << "the page shows why the map view is missing";
    EXPECT_EQ(errorText()->text(), QStringLiteral("map views are down"));
    EXPECT_FALSE(mapViewPage()->map()) << "no empty map with \"No mapped items\"";
    // The tab takes the map view's name from its header.
    auto *tabs = window->findChild<shell::PageNavigationController *>();
    ASSERT_TRUE(tabs);
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(tabs->openTabs().begin(), tabs->openTabs().end(),
                           [](const shell::Tab &tab) { return tab.title == QStringLiteral("Water network"); });
    })) << "the map view page's tab is named after its map view: " << [&] {
        QStringList titles;
        for (const shell::Tab &tab : tabs->openTabs())
            titles << tab.title;
        return titles.join(QStringLiteral(", ")).toStdString();
    }();
    // The error pill fades in; the screenshot shows it once the fade is done.
    waitUntil([&] {
        auto *pill = errorText() ? errorText()->parentWidget() : nullptr;
        auto *fade = pill ? qobject_cast<QGraphicsOpacityEffect *>(pill->graphicsEffect()) : nullptr;
        return fade && fade->opacity() >= 1.0;
    }, 10'000);
    screenshot(QStringLiteral("map_view_manager_refused_map_view"));

    // The refusal marks the server unreachable as any refused call does; a change of the
    // network status then leaves the error and its retry in place, asking the server nothing.
    QPointer<QLabel> refused = errorText();
    Q_EMIT api::networkStatus().changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(errorText(), refused.data()) << "the page does not retry by itself online";

    server->control("DELETE", QStringLiteral("faults"));
    QToolButton *retry = errorText() ? errorText()->parentWidget()->findChild<QToolButton *>(QStringLiteral("retryButton")) : nullptr;
    ASSERT_TRUE(retry);
    click(retry);
    ASSERT_TRUE(waitUntil([&] {
        map::MapViewPage *page = mapViewPage();
        return page && page->map() && page->map()->controller().ready() && page->currentDataSource() &&
               !page->currentDataSource()->allMappedItems().empty();
    }, 20'000)) << "the retry shows the map view's items";
    EXPECT_FALSE(errorText());
    screenshot(QStringLiteral("map_view_manager_retried_map_view"));
}

TEST_F(MapPagesEndToEnd, EditMapViewsFiltersGridAddsAUserViewAndTheMapShowsTheSavedLayers)
{
    openWaterNetwork();
    ASSERT_EQ(mapLayers(), (std::vector<int>{12, 40}));
    QPointer<QDialog> dialog = openEditMapView();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] {
        auto *grid = filtersEditor<map::MapViewFilterGridView>(dialog);
        return grid && grid->rules().rows().size() == 1;
    }, 20'000)) << "the fixture's server (4.3.5) gets the layer grid; layer 40's view is no user view of its contexts";
    testing_support::saveScreenshot(dialog, QStringLiteral("end_to_end_map_view_filters_grid"));

    // "Edit User Views": tick "Open actions", then "Ok".
    click(shown(dialog, QStringLiteral("EditUserViews")));
    QPointer<widgets::ResponsiveDialogView> userViews;
    const auto userViewsDialog = [&] {
        for (QWidget *top : visibleWindows())
            for (auto *found : top->findChildren<widgets::ResponsiveDialogView *>(QStringLiteral("UserViewsDialog")))
                if (found->isVisible())
                    return QPointer<widgets::ResponsiveDialogView>(found);
        return QPointer<widgets::ResponsiveDialogView>();
    };
    const auto openActions = [&]() -> map::MapViewFilterItem * {
        userViews = userViewsDialog();
        return userViews ? userViews->findChild<map::MapViewFilterItem *>(QStringLiteral("MapViewFilterItem_21")) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return openActions() != nullptr; })) << "the dialog lists every loaded view";
    EXPECT_FALSE(openActions()->selected());
    openActions()->tapCheckBox();
    ASSERT_TRUE(waitUntil([&] { return openActions() && openActions()->selected(); }));
    testing_support::saveScreenshot(userViews->window(), QStringLiteral("end_to_end_map_view_user_views_dialog"));
    QAbstractButton *ok = nullptr;
    for (QAbstractButton *button : userViews->findChildren<QAbstractButton *>())
        if (button->isVisible() && (button->text() == QStringLiteral("Ok") || button->accessibleName() == QStringLiteral("Ok")))
            ok = button;
    click(ok);
    ASSERT_TRUE(waitUntil([&] {
        auto *grid = filtersEditor<map::MapViewFilterGridView>(dialog);
        return grid && grid->rules().rows().size() == 2;
    })) << "the grid gains the ticked view";

    // Saving the form sends the layers as the grid wrote them.
    ASSERT_TRUE(waitUntil([&] {
        pages::ObjectPage *page = settledRecord(dialog);
        return page && page->saveControl() && !page->saveControl()->rules().op;
    }));
    settledRecord(dialog)->saveControl()->press();
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("MapViewService/UpdateMapView")).size() == 1; }, 20'000));
    const QJsonObject sent =
        server->journal(QStringLiteral("MapViewService/UpdateMapView"))[0].toObject()["request"].toObject();
    EXPECT_TRUE(sent["Changes"].toArray().contains(QStringLiteral("Filters")));
    const QJsonArray items = sent["Updated"].toObject()["Filters"].toObject()["Items"].toArray();
    std::vector<int> written;
    QJsonObject added;
    for (const QJsonValue &item : items) {
        written.push_back(item.toObject()["FilterID"].toInt());
        if (written.back() == 21)
            added = item.toObject();
    }
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written, (std::vector<int>{12, 21, 40})) << "layer 40, whose view is not loaded, stays";
    EXPECT_TRUE(added["CanSelectItems"].toBool());
    EXPECT_EQ(added["MinZoomLevel"].toInt(), 6);
    EXPECT_EQ(added["MaxZoomLevel"].toInt(), 21);
    EXPECT_GT(added["Order"].toInt(), 1) << "after the order of the grid's row";

    // Once the dialog closes the map reads the saved record again: the new layer is one of its
    // layers.
    ASSERT_TRUE(waitUntil([&] { return settledRecord(dialog) && !settledRecord(dialog)->hasUnsavedChanges(); }));
    EXPECT_EQ(mapLayers(), (std::vector<int>{12, 40}));
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return dialog == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return mapLayers() == std::vector<int>{12, 21, 40}; }, 20'000))
        << "the map's layers after the save: " << mapLayers().size();
    screenshot(QStringLiteral("map_view_water_network_saved_layers"));
}

TEST_F(MapPagesEndToEnd, EditMapViewsFiltersOnAServerBefore435IsTheLayerList)
{
    server->updateSettings(QJsonObject{{"apiVersion", "4.3.0"}});
    openWaterNetwork();
    QPointer<QDialog> dialog = openEditMapView();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] {
        auto *list = filtersEditor<map::MapViewFilterList>(dialog);
        return list && !list->items().empty();
    }, 20'000)) << "a 4.3.0 server gets the layer list";
    EXPECT_FALSE(filtersEditor<map::MapViewFilterGridView>(dialog));
    // The map view's own layers are ticked.
    for (map::MapViewFilterItem *item : filtersEditor<map::MapViewFilterList>(dialog)->items())
        EXPECT_EQ(item->selected(), item->filterId() == 12 || item->filterId() == 40) << item->filterId();
    testing_support::saveScreenshot(dialog, QStringLiteral("end_to_end_map_view_filters_list"));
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

TEST_F(MapPagesEndToEnd, TheNarrowLayoutsHomeTabMapShowsTheMapViewOpenedLast)
{
    // A window too narrow for the workstation layout from its first frame.
    startClient(QSize(480, 860));
    signInToHome();
    shell::SearchPage *home = record_page_rows::shownHomePage(root());
    ASSERT_TRUE(home) << "the narrow home page shows";
    const std::vector<shell::HomeTab> &tabs = home->model()->tabs();
    const auto at =
        std::find_if(tabs.begin(), tabs.end(), [](const shell::HomeTab &tab) { return tab.kind == shell::HomeTabKind::Map; });
    ASSERT_NE(at, tabs.end()) << "the home page offers the tab Map";
    home->model()->controller()->setIndex(int(at - tabs.begin()));
    ASSERT_TRUE(waitUntil([&] {
        map::MapViewPage *page = mapViewPage();
        return page && page->map() && page->map()->controller().ready() && page->currentDataSource() &&
               !page->currentDataSource()->allMappedItems().empty();
    }, 30'000)) << "the tab shows a map view with its objects";
    EXPECT_EQ(mapViewPage()->currentMapViewId(), 7);
    EXPECT_EQ(map::lastOpenedMapViewState().mapViewID(), 7) << "the one opened last";
    EXPECT_EQ(mapViewPage()->title(), QStringLiteral("Water network"));
    screenshot(QStringLiteral("map_home_tab_narrow"));
}

} // namespace map_pages_end_to_end_gui_test
