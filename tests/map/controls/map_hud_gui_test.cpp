// The control panel over the map of map view 7 of the fixture: the browsing entries and the
// load pill, the countdown and the one load after a layer is switched on, then a selection polygon with its done and cancel entries, the hint, and the
// cancel confirmation that keeps the drawing on "Cancel" and ends it on "Confirm".
#include "map/controls/map_hud.h"
#include "map/controls/zoom_slider.h"
#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_controller.h"

#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/layers/map_data_source.h"
#include "map/view/interactive_map.h"
#include "map/view/map_view_controller.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/context_query_storage.h"
#include "widgets/navigation/navigator.h"

#include "map/data/map_data_test_support.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "view/view_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace map;
using testing_support::runTask;
using testing_support::waitFor;

namespace map_hud_gui_test {

QStringList shownTooltips(MapHUD *hud)
{
    QStringList tips;
    auto *column = hud->findChild<QWidget *>(QStringLiteral("MapHudColumn"));
    if (!column)
        return tips;
    for (auto *button : column->findChildren<QToolButton *>())
        if (button->isVisible())
            tips << button->toolTip();
    return tips;
}

QAbstractButton *dialogButton(QWidget *root, const QString &caption)
{
    for (auto *button : root->findChildren<QAbstractButton *>(caption))
        if (button->isVisible())
            return button;
    return nullptr;
}

MapHUD *hudOf(InteractiveMap *map)
{
    return map ? qobject_cast<MapHUD *>(map->hud()) : nullptr;
}

TEST(MapHudOnTheFixture, BrowsingThenASelectionPolygonAndItsCancel)
{
    auto &server = testing_support::FixtureServer::shared();
    server.reset();
    server.updateSettings({ { QStringLiteral("apiVersion"), QStringLiteral("4.4.3") } });
    testing_support::TempAppData appData;
    map_testing::ScopedOfflineMode mode;
    testing_support::FixtureSession session(server, testing_support::SessionOptions { .apiVersion = "4.4.3" });
    runTask(query::ContextQueryStorage::initData());
    MapBaseLayerDataSource::instance().forgetSession();
    InteractiveMap::setHudFactory([](MapViewController &controller, QWidget *parent) { return new MapHUD(controller, parent); });
    {
        const meta::LatLngBounds sites { { -36.845, 174.760 }, { -36.855, 174.775 } };
        MapViewDataSource view(query::ContextQuery { { .mapViewID = 7 } });
        MapDataSource source(&view);
        source.setPosition(MapPosition { sites.center(), sites, 17 }, true);
        QWidget window;
        window.resize(900, 650);
        auto *navigator = new widgets::Navigator(&window);
        navigator->resize(window.size());
        auto *page = new QWidget;
        navigator->push(page);
        auto *map = new InteractiveMap(source,
            MapViewControllerOptions { .makeLocation = [] { return std::make_unique<view_testing::FakeLocation>(); },
                .lastKnownPosition = [] { return std::optional<meta::LatLng>(); } },
            page);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(map);
        QPointer<InteractiveMap> guard(map);
        window.show();
        waitFor([&] { return guard->controller().ready() && hudOf(guard); });
        waitFor([&] { return !source.allMappedItems().empty() && !view.busyStatus().busy; });

        // Browsing the view of two layers whose items are assets: the tools, the load pill at rest.
        waitFor([&] { return shownTooltips(hudOf(guard)).contains(QStringLiteral("Select an area")); });
        EXPECT_EQ(shownTooltips(hudOf(guard)),
            (QStringList { "Rotate north", "Select a Base Map", "Select Map Layers", "Select an area", "Draw an area" }));
        auto *pill = hudOf(guard)->findChild<QPushButton *>(QStringLiteral("MapHudLoadPill"));
        ASSERT_TRUE(pill);
        EXPECT_EQ(pill->text(), QStringLiteral("Tap to load area"));
        EXPECT_TRUE(hudOf(guard)->findChild<QToolButton *>(QStringLiteral("MapHudReload")));
        testing_support::saveScreenshot(&window, QStringLiteral("map_hud_browsing"));

        // The slider shows the camera's whole zoom and moves it to whole levels.
        {
            auto *camera = guard->controller().mapController();
            ASSERT_TRUE(camera);
            const int zoom = int(camera->currentCamera().zoom());
            EXPECT_EQ(hudOf(guard)->zoomSlider()->label(), QString::number(zoom));
            const meta::LatLng centre = camera->currentCamera().center();
            hudOf(guard)->zoomSlider()->setValue(zoom + 1);
            EXPECT_DOUBLE_EQ(camera->currentCamera().zoom(), zoom + 1.0);
            EXPECT_NEAR(camera->currentCamera().center().latitude, centre.latitude, 1e-9);
            waitFor([&] { return hudOf(guard)->zoomSlider()->label() == QString::number(zoom + 1); });
        }

        // A layer switched on counts down 3, 2, 1 on the pill and loads once, 4 s later; one
        // switched off loads nothing.
        {
            testing_support::FakeClock clock;
            const auto streams = [&] { return server.journal(QStringLiteral("ViewService/FindMapObjectsStream")).size(); };
            const auto pillText = [&] {
                auto *shown = hudOf(guard)->findChild<QPushButton *>(QStringLiteral("MapHudLoadPill"));
                return shown ? shown->text() : QString();
            };
            const auto before = streams();
            hudOf(guard)->onLayersChanged(false);
            clock.advance(meta::Duration(5000));
            EXPECT_EQ(streams(), before);
            hudOf(guard)->onLayersChanged(true);
            for (const char *label : { "Loading in 3", "Loading in 2", "Loading in 1" }) {
                clock.advance(meta::Duration(1000));
                EXPECT_EQ(pillText(), QString::fromLatin1(label));
            }
            clock.advance(meta::Duration(999));
            EXPECT_EQ(streams(), before);
            clock.advance(meta::Duration(1));
            waitFor([&] { return streams() == before + 1 && !view.busyStatus().busy; });
            EXPECT_EQ(pillText(), QStringLiteral("Tap to load area"));
        }

        // "Draw an area" starts a selection polygon: done and its cancel, and the hint.
        QTest::mouseClick(hudOf(guard)->entryButton(HudEntry::drawAreaForSelection), Qt::LeftButton);
        waitFor([&] { return shownTooltips(hudOf(guard)) == QStringList { "Done", "Cancel" }; });
        auto *hint = hudOf(guard)->findChild<QLabel *>(QStringLiteral("MapHudFreeAreaHint"));
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->text(), QStringLiteral("Tap on the map to draw an area"));
        guard->controller().addPointToFreeArea(sites.center());
        guard->controller().addPointToFreeArea({ -36.846, 174.765 });
        testing_support::saveScreenshot(&window, QStringLiteral("map_hud_selection_polygon"));

        // Cancel with two points asks; "Cancel" keeps the drawing, "Confirm" ends it.
        for (const QString choice : { QStringLiteral("Cancel"), QStringLiteral("Confirm") }) {
            QTest::mouseClick(hudOf(guard)->entryButton(HudEntry::cancelPolygon), Qt::LeftButton);
            waitFor([&] { return dialogButton(navigator, QStringLiteral("Confirm")) != nullptr; });
            auto *message = navigator->findChild<QLabel *>(QStringLiteral("message"));
            ASSERT_TRUE(message);
            EXPECT_TRUE(message->text().contains(QStringLiteral("Are you sure you want to cancel?")));
            EXPECT_TRUE(message->text().contains(QStringLiteral("This will discard your most recent changes.")));
            QTest::mouseClick(dialogButton(navigator, choice), Qt::LeftButton);
            waitFor([&] { return dialogButton(navigator, QStringLiteral("Confirm")) == nullptr; });
            testing_support::processPendingEvents();
            EXPECT_EQ(source.drawingMode(), choice == QStringLiteral("Cancel") ? DrawingMode::polygon : DrawingMode::none);
        }
        waitFor([&] { return shownTooltips(hudOf(guard)).contains(QStringLiteral("Select an area")); });
        delete guard.data();
    }
    InteractiveMap::setHudFactory({});
    locationEnabled().setValue(false);
}

} // namespace map_hud_gui_test
