// The control panel over the map of map view 7 of the fixture: the browsing entries and the
// load pill, the countdown and the one load after a layer is switched on, then a selection polygon with its done and cancel entries, the hint, and the
// cancel confirmation that keeps the drawing on "Cancel" and ends it on "Confirm"; and the
// panel over the map tab of asset 3, "Inlet Pump 1", from the tools of editing to drawing a new
// line.
#include "map/controls/map_hud.h"
#include "map/controls/map_control_buttons.h"
#include "map/controls/zoom_slider.h"
#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_controller.h"

#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/data/map_view_info_model.h"
#include "map/layers/map_data_source.h"
#include "map/layers/map_overlays.h"
#include "map/position/device_permissions.h"
#include "map/search/map_location_search_data_source.h"
#include "map/view/interactive_map.h"
#include "map/view/map_view_controller.h"
#include "map/pages/object_map_for_record_controller.h"
#include "form/record_will_pop.h"
#include "map/editing/map_editing_layer_data_source.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/records/record_error_sender.h"
#include "record/object_record_model.h"
#include "record/record_controller.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/context_query_storage.h"
#include "widgets/navigation/navigator.h"
#include "icons/miravolt_icon_for_object_type.h"
#include "widgets/theme/form_group_colors.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_scope.h"
#include "widgets/display/progress_circle.h"
#include "form/record_form.h"

#include "controller_test_support.h"
#include "map/data/map_data_test_support.h"
#include "record_fixture_session.h"
#include "support/api_version_gate_scope.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "view/view_test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QEnterEvent>
#include <QImage>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <cstdlib>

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

// The message of the dialog shown now (one closed before may wait for its deletion).
QLabel *shownMessage(QWidget *root)
{
    for (auto *label : root->findChildren<QLabel *>(QStringLiteral("message")))
        if (label->isVisible())
            return label;
    return nullptr;
}

MapHUD *hudOf(InteractiveMap *map)
{
    return map ? qobject_cast<MapHUD *>(map->hud()) : nullptr;
}

// The popup menu of that name while it is open.
QMenu *openMenu(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->objectName() == name && menu->isVisible())
            return menu;
    return nullptr;
}

QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Chooses the row `text` of the open menu `name` by a click; false when the menu or row is missing.
bool choose(const QString &name, const QString &text)
{
    QMenu *menu = openMenu(name);
    QAction *action = menu ? menuAction(menu, text) : nullptr;
    if (!action)
        return false;
    // A row of its own widget takes the click itself.
    if (auto *row = qobject_cast<QWidgetAction *>(action); row && row->defaultWidget())
        QTest::mouseClick(row->defaultWidget(), Qt::LeftButton, {}, row->defaultWidget()->rect().center());
    else
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    return true;
}

// The ticks of the open menu's rows, top to bottom.
QList<bool> ticks(const QString &name)
{
    QList<bool> out;
    if (QMenu *menu = openMenu(name))
        for (QAction *action : menu->actions()) {
            auto *row = qobject_cast<QWidgetAction *>(action);
            auto *box = row && row->defaultWidget() ? row->defaultWidget()->findChild<QCheckBox *>() : nullptr;
            out << (box ? box->isChecked() : action->isChecked());
        }
    return out;
}

// The map with its panel in a window of 900 × 650 under a navigator (the dialogs' place), shown
// and ready.
QPointer<InteractiveMap> showMap(QWidget &window, MapDataSource &source, widgets::Navigator *&navigator)
{
    window.resize(900, 650);
    navigator = new widgets::Navigator(&window);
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
    waitFor([&] { return guard && guard->controller().ready() && hudOf(guard); });
    return guard;
}

// The round camera button: light blue while selected, its icon dark grey and in the theme's
// hover colour while the pointer is over it; a click runs its action.
TEST(MapViewTertiaryCommonButton, ShowsSelectionAndHoverAndRunsItsAction)
{
    int pressed = 0;
    QWidget window;
    auto *button = new MapViewTertiaryCommonButton(QStringLiteral("Move to map view area"), widgets::fontAwesomeGlyph(0xF065),
        [&pressed] { ++pressed; }, std::nullopt, true, &window);
    window.show();
    EXPECT_EQ(button->size(), QSize(50, 50));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Move to map view area"));
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("#9dd3ff")));
    EXPECT_EQ(button->iconColour(), QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    const QImage resting = button->icon().pixmap(24).toImage();
    QEnterEvent enter(QPointF(25, 25), QPointF(25, 25), button->mapToGlobal(QPointF(25, 25)));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->hovered());
    EXPECT_EQ(button->iconColour(), widgets::MiravoltTheme::of(button).tertiaryCommonButtonHoverColor());
    EXPECT_NE(button->icon().pixmap(24).toImage(), resting) << "the icon is drawn in the hover colour";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->hovered());
    EXPECT_EQ(button->icon().pixmap(24).toImage(), resting);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

// The fixture on API 4.4.3 with a session, the demo's context queries and the panel over
// every map, for a map over map view 7 at the demo's sites.
const meta::LatLngBounds kSites { { -36.845, 174.760 }, { -36.855, 174.775 } };

struct ViewSevenSession {
    ViewSevenSession() { InteractiveMap::setHudFactory([](MapViewController &controller, QWidget *parent) { return new MapHUD(controller, parent); }); }
    ~ViewSevenSession()
    {
        InteractiveMap::setHudFactory({});
        locationEnabled().setValue(false);
    }
    static bool resetServer(testing_support::FixtureServer &server)
    {
        server.reset();
        server.updateSettings({ { QStringLiteral("apiVersion"), QStringLiteral("4.4.3") } });
        return true;
    }
    static bool prepare()
    {
        runTask(query::ContextQueryStorage::initData());
        MapBaseLayerDataSource::instance().forgetSession();
        return true;
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    bool serverReset = resetServer(server);
    testing_support::TempAppData appData;
    map_testing::ScopedOfflineMode mode;
    testing_support::FixtureSession session { server, testing_support::SessionOptions { .apiVersion = "4.4.3" } };
    bool prepared = prepare();
};

// The map of map view 7 at the demo's sites with its panel, shown and ready.
struct ViewSevenMap {
    ViewSevenMap()
    {
        source.setPosition(MapPosition { kSites.center(), kSites, 17 }, true);
        guard = showMap(window, source, navigator);
    }
    MapViewDataSource view { query::ContextQuery { { .mapViewID = 7 } } };
    MapDataSource source { &view };
    QWidget window;
    widgets::Navigator *navigator = nullptr;
    QPointer<InteractiveMap> guard;
};

TEST(MapHudOnTheFixture, BrowsingThenASelectionPolygonAndItsCancel)
{
    ViewSevenSession fixture;
    auto &server = fixture.server;
    {
        const meta::LatLngBounds sites = kSites;
        ViewSevenMap shown;
        MapViewDataSource &view = shown.view;
        MapDataSource &source = shown.source;
        QWidget &window = shown.window;
        widgets::Navigator *navigator = shown.navigator;
        QPointer<InteractiveMap> &guard = shown.guard;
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
        // The column's box is white in a light theme, black at half opacity in a dark one.
        {
            const auto columnStyle = [&] {
                auto *column = hudOf(guard)->findChild<QFrame *>(QStringLiteral("MapHudColumn"));
                return column ? column->styleSheet() : QString();
            };
            EXPECT_TRUE(columnStyle().contains(QStringLiteral("rgba(255,255,255,255)"))) << columnStyle().toStdString();
            widgets::ThemeData dark = widgets::themeAt(&window);
            dark.colorScheme.surface = QColor::fromRgba(0xFF121212);
            widgets::overrideTheme(&window, dark);
            hudOf(guard)->model().refresh();
            EXPECT_TRUE(columnStyle().contains(QStringLiteral("rgba(0,0,0,128)"))) << columnStyle().toStdString();
            testing_support::saveScreenshot(&window, QStringLiteral("map_hud_browsing_dark"));
            widgets::overrideTheme(&window, widgets::themeAt(nullptr));
            hudOf(guard)->model().refresh();
        }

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

        // A chosen address is shown as the searched place, the camera goes there at zoom 18 and
        // that area is loaded.
        {
            const auto streams = [&] { return server.journal(QStringLiteral("ViewService/FindMapObjectsStream")).size(); };
            const auto before = streams();
            const meta::LatLng place { -36.8485, 174.7633 };
            auto moved = testing_support::startTask(
                hudOf(guard)->moveToAddressLocation(LocationSearchResult { .placeId = "p1", .text = "Queen Street", .location = place }));
            waitFor([&] { return moved.isDone(); });
            EXPECT_EQ(source.searchDataSource().result()->text, "Queen Street");
            auto *camera = guard->controller().mapController();
            EXPECT_DOUBLE_EQ(camera->currentCamera().zoom(), 18.0);
            EXPECT_NEAR(camera->currentCamera().center().latitude, place.latitude, 1e-9);
            EXPECT_EQ(streams(), before + 1);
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
        for (const QString &choice : { QStringLiteral("Cancel"), QStringLiteral("Confirm") }) {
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
}

// Each menu of the column opened by a click and a row chosen; the reload glyph's turn while a
// reload runs.
TEST(MapHudOnTheFixture, TheMenusOpenByAClickAndTheReloadGlyphTurnsWhileAReloadRuns)
{
    ViewSevenSession fixture;
    auto &server = fixture.server;
    {
        ViewSevenMap shown;
        MapViewDataSource &view = shown.view;
        MapDataSource &source = shown.source;
        QWidget &window = shown.window;
        QPointer<InteractiveMap> &guard = shown.guard;
        waitFor([&] { return !source.allMappedItems().empty() && !view.busyStatus().busy; });
        waitFor([&] { return hudOf(guard)->entryButton(HudEntry::dataLayers) != nullptr; });

        // The base map menu: the current layer ticked; a click on another makes it the current one.
        QTest::mouseClick(hudOf(guard)->entryButton(HudEntry::baseMap), Qt::LeftButton);
        waitFor([] { return openMenu(QStringLiteral("MapHudBaseMapMenu")) != nullptr; });
        QStringList layers;
        for (QAction *action : openMenu(QStringLiteral("MapHudBaseMapMenu"))->actions())
            layers << action->text();
        ASSERT_GE(layers.size(), 2) << layers.join(u',').toStdString();
        const QString current = QString::fromStdString(source.baseLayers().currentLayerId());
        EXPECT_TRUE(menuAction(openMenu(QStringLiteral("MapHudBaseMapMenu")), current)->isChecked());
        const QString other = layers.front() == current ? layers.at(1) : layers.front();
        testing_support::saveScreenshot(openMenu(QStringLiteral("MapHudBaseMapMenu")), QStringLiteral("map_hud_base_map_menu"));
        ASSERT_TRUE(choose(QStringLiteral("MapHudBaseMapMenu"), other));
        waitFor([&] { return QString::fromStdString(source.baseLayers().currentLayerId()) == other; });
        EXPECT_FALSE(openMenu(QStringLiteral("MapHudBaseMapMenu")));

        // The data layer menu: the header with every layer on turns all off and the menu opens
        // again with no row ticked; again, all on; a row switches its layer alone and the menu
        // stays.
        testing_support::FakeClock clock;
        MapViewInfoModel &info = view.infoModel();
        ASSERT_EQ(info.viewLayers().size(), 2u);
        const std::int32_t first = info.viewLayers().front().filterID();
        const std::int32_t second = info.viewLayers().back().filterID();
        const QString firstLayer = QString::fromStdString(info.viewLayers().front().name());
        QTest::mouseClick(hudOf(guard)->entryButton(HudEntry::dataLayers), Qt::LeftButton);
        waitFor([] { return openMenu(QStringLiteral("MapHudLayerMenu")) != nullptr; });
        EXPECT_EQ(ticks(QStringLiteral("MapHudLayerMenu")),
            (QList<bool> { info.isAllLayerSelected(), info.isSelected(first), info.isSelected(second) }));
        // The header stands in a sub-group bar in the header colours of no particular form.
        {
            QMenu *menu = openMenu(QStringLiteral("MapHudLayerMenu"));
            auto *bar = menu->findChild<form::BuildSubGroup *>(QStringLiteral("MapHudLayerHeaderBar"));
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->grab().toImage().pixelColor(2, 2), widgets::getColorForObjectType(QString()));
            auto *title = bar->findChild<QLabel *>(QStringLiteral("MapHudLayerHeaderTitle"));
            ASSERT_TRUE(title);
            EXPECT_EQ(title->text(), QStringLiteral("Select Layers"));
            EXPECT_EQ(title->palette().color(QPalette::WindowText), widgets::getGroupTextColorForObjectType(QString()));
            EXPECT_TRUE(bar->findChild<QCheckBox *>());
        }
        testing_support::saveScreenshot(openMenu(QStringLiteral("MapHudLayerMenu")), QStringLiteral("map_hud_data_layer_menu"));
        if (!info.isAllLayerSelected()) {
            // With some layers off the header turns all on.
            ASSERT_TRUE(choose(QStringLiteral("MapHudLayerMenu"), QStringLiteral("Select Layers")));
            waitFor([] { return ticks(QStringLiteral("MapHudLayerMenu")) == QList<bool> { true, true, true }; });
            EXPECT_TRUE(info.isAllLayerSelected());
        }
        // With every layer on it turns all off (no load follows), and the menu opens again unticked.
        const auto streams = [&] { return server.journal(QStringLiteral("ViewService/FindMapObjectsStream")).size(); };
        const auto streamsBefore = streams();
        ASSERT_TRUE(choose(QStringLiteral("MapHudLayerMenu"), QStringLiteral("Select Layers")));
        waitFor([] { return ticks(QStringLiteral("MapHudLayerMenu")) == QList<bool> { false, false, false }; });
        EXPECT_TRUE(info.selectedLayers().empty());
        // A row switches its layer alone; the menu stays open with the row ticked and the
        // countdown runs.
        QPointer<QMenu> layerMenu = openMenu(QStringLiteral("MapHudLayerMenu"));
        ASSERT_TRUE(choose(QStringLiteral("MapHudLayerMenu"), firstLayer));
        waitFor([] { return ticks(QStringLiteral("MapHudLayerMenu")) == QList<bool> { false, true, false }; });
        EXPECT_EQ(openMenu(QStringLiteral("MapHudLayerMenu")), layerMenu.data());
        // At the map's zoom both layers are drawn: no crossed-out eye; each row has its type's icon.
        EXPECT_FALSE(layerMenu->findChild<QWidget *>(QStringLiteral("MapHudLayerEyeCrossed")));
        EXPECT_EQ(layerMenu->findChildren<icons::MiravoltIconForObjectType *>().size(), 2);
        testing_support::saveScreenshot(layerMenu, QStringLiteral("map_hud_data_layer_menu_one_on"));
        EXPECT_TRUE(info.isSelected(first));
        EXPECT_FALSE(info.isSelected(second));
        EXPECT_EQ(streams(), streamsBefore);
        clock.advance(meta::Duration(1000));
        waitFor([&] {
            auto *pill = hudOf(guard)->findChild<QPushButton *>(QStringLiteral("MapHudLoadPill"));
            return pill && pill->text() == QStringLiteral("Loading in 3");
        });
        openMenu(QStringLiteral("MapHudLayerMenu"))->close();
        clock.advance(meta::Duration(3000));
        waitFor([&] { return streams() == streamsBefore + 1 && !view.busyStatus().busy; });

        // An ordinary load held by the server: the pill reads "Loading layer " with the spinner
        // turning on the clock in its place at the pill's left; it goes when the load ends.
        {
            if (!info.isAllLayerSelected())
                info.toggleAllSelect();
            server.control("PATCH", QStringLiteral("settings"), QJsonObject { { "holdStreams", true } });
            const auto loadPill = [&] { return hudOf(guard)->findChild<QPushButton *>(QStringLiteral("MapHudLoadPill")); };
            const auto spinner = [&] { return hudOf(guard)->loadSpinner(); };
            waitFor([&] { return loadPill() && !view.busyStatus().busy; });
            EXPECT_TRUE(!spinner() || !spinner()->isVisible()) << "no spinner at rest";
            QTest::mouseClick(loadPill(), Qt::LeftButton);
            waitFor([&] { return view.busyStatus().busy && !view.busyStatus().reload && spinner() && spinner()->isVisible()
                              && loadPill() && loadPill()->property("spinner").toBool(); });
            EXPECT_TRUE(loadPill()->text().startsWith(QStringLiteral("Loading layer "))) << loadPill()->text().toStdString();
            EXPECT_TRUE(loadPill()->geometry().contains(spinner()->geometry())) << "the spinner stands inside the pill";
            EXPECT_LT(spinner()->x() + spinner()->width(), loadPill()->x() + loadPill()->width() / 2) << "at the pill's left";
            const int start = spinner()->angle();
            clock.advance(meta::Duration(50));
            EXPECT_EQ(spinner()->angle(), (start + 30) % 360);
            clock.advance(meta::Duration(50));
            EXPECT_EQ(spinner()->angle(), (start + 60) % 360);
            testing_support::saveScreenshot(&window, QStringLiteral("map_hud_loading"));
            server.control("PATCH", QStringLiteral("settings"), QJsonObject { { "holdStreams", false } });
            server.control("POST", QStringLiteral("release"));
            waitFor([&] { return !view.busyStatus().busy && loadPill() && !loadPill()->property("spinner").toBool(); });
            EXPECT_TRUE(!spinner() || !spinner()->isVisible());
            EXPECT_EQ(loadPill()->text(), QStringLiteral("Tap to load area"));
        }

        // A reload held by the server: the glyph turns once per 1.5 s, and stands still when it ends.
        {
            // Both layers: the server holds the stream after the first layer's objects.
            if (!info.isAllLayerSelected())
                info.toggleAllSelect();
            server.control("PATCH", QStringLiteral("settings"), QJsonObject { { "holdStreams", true } });
            const auto reloadButton = [&] { return hudOf(guard)->findChild<QToolButton *>(QStringLiteral("MapHudReload")); };
            waitFor([&] { return reloadButton() && !view.busyStatus().busy; });
            QTest::mouseClick(reloadButton(), Qt::LeftButton);
            waitFor([&] { return view.busyStatus().busy && view.busyStatus().reload && reloadButton()
                              && reloadButton()->property("turning").toBool(); });
            EXPECT_DOUBLE_EQ(hudOf(guard)->reloadGlyphAngle(), 0.0);
            clock.advance(meta::Duration(375));
            // Within a frame of 16 ms: a quarter turn.
            EXPECT_NEAR(hudOf(guard)->reloadGlyphAngle(), 90.0, 4.0);
            EXPECT_NEAR(reloadButton()->property("glyphAngle").toDouble(), hudOf(guard)->reloadGlyphAngle(), 1e-9);
            testing_support::saveScreenshot(&window, QStringLiteral("map_hud_reloading"));
            clock.advance(meta::Duration(1500));
            EXPECT_NEAR(hudOf(guard)->reloadGlyphAngle(), 90.0, 4.0) << "the second turn";
            // The reload button refuses taps during a reload: no second stream.
            const auto streams = server.journal(QStringLiteral("ViewService/FindMapObjectsStream")).size();
            QTest::mouseClick(reloadButton(), Qt::LeftButton);
            server.control("PATCH", QStringLiteral("settings"), QJsonObject { { "holdStreams", false } });
            server.control("POST", QStringLiteral("release"));
            waitFor([&] { return !view.busyStatus().busy && reloadButton() && !reloadButton()->property("turning").toBool(); });
            EXPECT_DOUBLE_EQ(hudOf(guard)->reloadGlyphAngle(), 0.0);
            EXPECT_EQ(server.journal(QStringLiteral("ViewService/FindMapObjectsStream")).size(), streams);
        }
        delete guard.data();
    }
}

// A map view whose layers have no objects in the area: the no-data pill at the bottom and no
// "Move to map view area".
TEST(MapHudOnTheFixture, AMapViewWithoutObjectsSaysSoAndOffersNoMoveToItsArea)
{
    ViewSevenSession fixture;
    fixture.server.updateSettings({ { QStringLiteral("mapObjectsRemoved"), true } });
    {
        ViewSevenMap shown;
        MapViewDataSource &view = shown.view;
        QPointer<InteractiveMap> &guard = shown.guard;
        const auto pill = [&] { return hudOf(guard)->findChild<QLabel *>(QStringLiteral("MapHudNoData")); };
        waitFor([&] { return !view.busyStatus().busy && pill() != nullptr && pill()->isVisible(); });
        EXPECT_EQ(pill()->text(), QStringLiteral("No mapped items in this map view"));
        EXPECT_GT(pill()->y(), hudOf(guard)->height() / 2) << "at the bottom";
        EXPECT_LT(std::abs(pill()->geometry().center().x() - hudOf(guard)->width() / 2), 3) << "in the middle";
        for (auto *button : hudOf(guard)->findChildren<QToolButton *>())
            EXPECT_FALSE(button->isVisible() && button->toolTip() == QStringLiteral("Move to map view area"));
        testing_support::saveScreenshot(&shown.window, QStringLiteral("map_hud_no_data"));
        delete guard.data();
    }
}

class MapHudOverAnAsset : public record_testing::RecordFixtureTest {
protected:
    MapHudOverAnAsset()
    {
        static const std::shared_ptr<const meta::MetadataRegistry> registry = runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
        m_previousSender = meta::setRecordErrorSender(
            [this](const meta::RecordKey &, const meta::FailurePtr &error) { errors.push_back(error->toString()); });
    }
    ~MapHudOverAnAsset() override
    {
        meta::setRecordErrorSender(std::move(m_previousSender));
        meta::MetadataRegistry::setApplication(nullptr);
    }

    record::RecordController::Ptr openAsset(int id)
    {
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, { .id = id }));
        const record::RecordServiceWrapper service(
            [](const meta::RecordKey &k, meta::Duration) { return std::make_unique<record::ObjectRecordModel>(k); });
        auto controller = record::RecordController::create(&context, key, service, &context);
        waitFor([&] { return !controller->refreshing(); });
        return controller;
    }

    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network { connectivity };
    testing_support::FakeRecordStore store;
    record::UiContext context;
    std::vector<std::string> errors;

private:
    meta::RecordErrorSender m_previousSender;
};

TEST_F(MapHudOverAnAsset, TheMapTabOfInletPump1OffersItsToolsThenDrawsANewLine)
{
    testing_support::TempAppData appData;
    testing_support::GateScope api("4.4.3");
    MapBaseLayerDataSource::instance().forgetSession();
    auto record = openAsset(3);
    ASSERT_TRUE(errors.empty()) << errors.front();
    InteractiveMap::setHudFactory([](MapViewController &controller, QWidget *parent) { return new MapHUD(controller, parent); });
    {
        MapEditingLayerDataSource layer(record);
        MapDataSource source(nullptr,
            MapDataSourceOptions { .edits = &layer, .isFromObjectMapPage = true, .objectType = miravolt_api::ObjectType_Asset });
        QWidget window;
        widgets::Navigator *navigator = nullptr;
        QPointer<InteractiveMap> guard = showMap(window, source, navigator);

        // Editing the asset (a pin on API 4.4.3): no view tools, no pills, no hint.
        waitFor([&] { return shownTooltips(hudOf(guard)).contains(QStringLiteral("Draw an area")); });
        EXPECT_EQ(shownTooltips(hudOf(guard)), (QStringList { "Select a Base Map", "Move to object", "Draw an area" }));
        EXPECT_FALSE(hudOf(guard)->findChild<QPushButton *>(QStringLiteral("MapHudLoadPill")));
        EXPECT_FALSE(hudOf(guard)->findChild<QLabel *>(QStringLiteral("MapHudEditHint")));
        testing_support::saveScreenshot(&window, QStringLiteral("map_hud_asset_editing"));

        // "Move to current location" switches tracking on (the light blue button) and off;
        // "Move to map view area" stops it.
        const auto locationButton = [&] {
            for (auto *button : hudOf(guard)->findChildren<QToolButton *>())
                if (button->isVisible() && button->toolTip() == QStringLiteral("Move to current location"))
                    return button;
            return static_cast<QToolButton *>(nullptr);
        };
        waitFor([&] { return locationButton() != nullptr; });
        QTest::mouseClick(locationButton(), Qt::LeftButton);
        waitFor([&] { return locationButton() && locationButton()->property("selected").toBool(); });
        EXPECT_EQ(source.trackingMode(), MapTrackingMode::tracking);
        EXPECT_TRUE(locationButton()->styleSheet().contains(QStringLiteral("#9dd3ff")));
        QTest::mouseClick(locationButton(), Qt::LeftButton);
        waitFor([&] { return locationButton() && !locationButton()->property("selected").toBool(); });
        EXPECT_EQ(source.trackingMode(), MapTrackingMode::none);
        QTest::mouseClick(locationButton(), Qt::LeftButton);
        waitFor([&] { return source.trackingMode() == MapTrackingMode::tracking; });
        locationPermissionDismissed() = true;
        for (auto *button : hudOf(guard)->findChildren<QToolButton *>())
            if (button->isVisible() && button->toolTip() == QStringLiteral("Move to map view area")) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        waitFor([&] { return source.trackingMode() == MapTrackingMode::none; });
        EXPECT_FALSE(locationPermissionDismissed());

        // A long press on the pin picks it; delete asks, "Cancel" keeps the pin picked, "Confirm"
        // removes it, ends the drawing and clears the selection.
        guard->controller().handleLongPressSelection({ -36.8485, 174.7633 }, {});
        waitFor([&] { return shownTooltips(hudOf(guard)).contains(QStringLiteral("Delete")); });
        EXPECT_EQ(source.drawingMode(), DrawingMode::point);
        ASSERT_FALSE(source.selectedMultipleItems().empty());
        for (const QString &choice : { QStringLiteral("Cancel"), QStringLiteral("Confirm") }) {
            QTest::mouseClick(hudOf(guard)->entryButton(HudEntry::deleteGeometry), Qt::LeftButton);
            waitFor([&] { return dialogButton(navigator, QStringLiteral("Confirm")) != nullptr; });
            auto *question = shownMessage(navigator);
            ASSERT_TRUE(question);
            EXPECT_TRUE(question->text().contains(QStringLiteral("Are you sure you want to delete this geometry?")))
                << question->text().toStdString();
            EXPECT_TRUE(dialogButton(navigator, QStringLiteral("Cancel")));
            if (choice == QStringLiteral("Cancel"))
                testing_support::saveScreenshot(&window, QStringLiteral("map_hud_delete_confirmation"));
            QTest::mouseClick(dialogButton(navigator, choice), Qt::LeftButton);
            waitFor([&] { return dialogButton(navigator, QStringLiteral("Confirm")) == nullptr; });
            testing_support::processPendingEvents();
            if (choice == QStringLiteral("Cancel")) {
                EXPECT_EQ(source.drawingMode(), DrawingMode::point);
                EXPECT_FALSE(source.selectedMultipleItems().empty());
                EXPECT_FALSE(layer.hasChange()) << "the pin stays";
            } else {
                EXPECT_EQ(source.drawingMode(), DrawingMode::none);
                EXPECT_TRUE(source.selectedMultipleItems().empty());
                EXPECT_TRUE(layer.hasChange()) << "the pin is removed from the record";
            }
        }
        // Undo brings the pin back.
        waitFor([&] { return hudOf(guard)->entryButton(HudEntry::undo) != nullptr; });
        QTest::mouseClick(hudOf(guard)->entryButton(HudEntry::undo), Qt::LeftButton);
        waitFor([&] { return !layer.hasChange(); });

        // Its own geometry is on the map: a line asks whether to add to it; "Draw New" starts.
        QTest::mouseClick(hudOf(guard)->entryButton(HudEntry::drawMenu), Qt::LeftButton);
        waitFor([] { return openMenu(QStringLiteral("MapHudDrawMenu")) != nullptr; });
        {
            QStringList shown;
            for (QAction *action : openMenu(QStringLiteral("MapHudDrawMenu"))->actions())
                shown << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
            // The asset type's map style is a line.
            EXPECT_EQ(shown, (QStringList { "Draw polygon (disabled)", "Draw line", "Drop a pin (disabled)" }));
            EXPECT_EQ(menuAction(openMenu(QStringLiteral("MapHudDrawMenu")), QStringLiteral("Draw polygon"))->toolTip(),
                QStringLiteral("This asset type is configured with Line map style. Please contact your Miravolt "
                               "Administrator to change it to Polygon."));
        }
        testing_support::saveScreenshot(openMenu(QStringLiteral("MapHudDrawMenu")), QStringLiteral("map_hud_draw_menu"));
        ASSERT_TRUE(choose(QStringLiteral("MapHudDrawMenu"), QStringLiteral("Draw line")));
        waitFor([&] { return dialogButton(navigator, QStringLiteral("Draw New")) != nullptr; });
        auto *message = shownMessage(navigator);
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->text().contains(QStringLiteral("Do you want to edit the existing geometry or draw a new one?")));
        EXPECT_TRUE(dialogButton(navigator, QStringLiteral("Add to Existing")));
        QTest::mouseClick(dialogButton(navigator, QStringLiteral("Draw New")), Qt::LeftButton);
        waitFor([&] { return source.drawingMode() == DrawingMode::line; });
        EXPECT_EQ(source.geometryAction(), GeometryAction::createNew);
        waitFor([&] { return shownTooltips(hudOf(guard)).contains(QStringLiteral("Done")); });
        EXPECT_EQ(shownTooltips(hudOf(guard)), (QStringList { "Done", "Cancel", "Drop a pin at current Location" }));
        testing_support::saveScreenshot(&window, QStringLiteral("map_hud_asset_drawing_line"));

        // Nothing drawn yet: cancel ends the drawing without asking.
        QTest::mouseClick(hudOf(guard)->entryButton(HudEntry::cancelLine), Qt::LeftButton);
        waitFor([&] { return source.drawingMode() == DrawingMode::none; });
        EXPECT_FALSE(dialogButton(navigator, QStringLiteral("Confirm")));

        delete guard.data();
        layer.dispose();
    }
    InteractiveMap::setHudFactory({});
    locationEnabled().setValue(false);
}

// The object page's map tab as the client builds it: the map inside the record's leave guard,
// over the record's own geometry only when no context query is given.
TEST_F(MapHudOverAnAsset, TheObjectMapTabOfInletPump1ShowsItsOwnGeometryInsideTheLeaveGuard)
{
    testing_support::TempAppData appData;
    testing_support::GateScope api("4.4.3");
    MapBaseLayerDataSource::instance().forgetSession();
    auto record = openAsset(3);
    ASSERT_TRUE(errors.empty()) << errors.front();
    {
        QWidget window;
        window.resize(900, 600);
        auto *layout = new QVBoxLayout(&window);
        auto *tab = new ObjectMapForRecordController(record, std::nullopt, &window);
        layout->addWidget(tab);
        window.show();
        QPointer<ObjectMapForRecordController> guard(tab);
        waitFor([&] { return guard->map() && guard->map()->controller().ready(); });
        EXPECT_TRUE(form::RecordWillPop::guardOf(&window));
        MapDataSource *source = guard->dataSource();
        ASSERT_TRUE(source);
        EXPECT_TRUE(source->isFromObjectMapPage());
        EXPECT_FALSE(source->viewDataSource());
        ASSERT_TRUE(source->edits());
        // Without a view data source nothing is left to load once the controller is ready.
        const auto *overlay = guard->map()->findChild<LoadingOverlay *>(QStringLiteral("mapLoadingOverlay"));
        ASSERT_TRUE(overlay);
        EXPECT_FALSE(overlay->isVisible()) << "the loading pill outlives the first load";
        waitFor([&] { return !source->allMappedItems().empty(); });
        EXPECT_FALSE(guard->map()->findChild<LoadingOverlay *>(QStringLiteral("mapLoadingOverlay"))->isVisible());
        for (const auto &item : source->allMappedItems())
            EXPECT_EQ(item->objectKey().int32value(), 3) << item->title();
        testing_support::saveScreenshot(&window, QStringLiteral("map_view_page_object_map_tab"));
        delete guard.data();
    }
    locationEnabled().setValue(false);
}

} // namespace map_hud_gui_test
