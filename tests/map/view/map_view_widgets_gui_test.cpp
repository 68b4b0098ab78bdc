// The interactive map's widgets on the offscreen platform: the free-hand and area-selection
// layers over a canvas, the picked-items dialog, and the map over map view 7 of the fixture,
// where a click on "Inlet Pump 1" opens "Select an item".
#include "map/view/interactive_map.h"
#include "map/view/map_interaction_delegate.h"
#include "map/view/map_view_controller.h"
#include "map/view/selected_map_items_view.h"

#include "lists/expandable_object_list_item.h"
#include "lists/list_dependencies.h"
#include "lists/object_list_row_model.h"
#include "lists/object_selector.h"
#include "lists/selection_controller.h"
#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/core/web_mercator.h"
#include "map/controls/map_hud.h"
#include "map/canvas/map_canvas.h"
#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/data/map_view_info_model.h"
#include "map/layers/map_data_source.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/context_query_storage.h"
#include "store/sqlite_tile_store.h"
#include "store/tile_cache_stores.h"
#include "widgets/buttons/text_button.h"

#include "layers/layers_test_support.h"
#include "map/data/map_data_test_support.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "view_test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace map;
using namespace layers_testing;
using testing_support::runTask;
using testing_support::waitFor;

namespace map_view_widgets_gui_test {

// Waits until the setting is stored, so that widgets built afterwards see the new layout. The
// setting outlives the widgets, which is why tests that turn it on turn it off again at their end.
void setDesktopLayout(bool on)
{
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableDesktopLayout()->update(on))).wait());
}

// Searches the top-level widgets because the dialog is a window of its own and not a child of the
// page. The visibility test matters: a closed dialog can still exist for a while and must not
// count as open.
QDialog *openItemsDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget);
            dialog && dialog->objectName() == QStringLiteral("SelectedMapItemsDialog") && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The map over `source` filling a shown window, ready, with its panel.
InteractiveMap *showPlainMap(QWidget &window, MapDataSource &source, QSize size = { 800, 600 })
{
    window.resize(size);
    // The window is the parent and so owns the map. It has no layout, so the map has to be given
    // its size by hand.
    auto *map = new InteractiveMap(source,
        MapViewControllerOptions { .makeLocation = [] { return std::make_unique<view_testing::FakeLocation>(); },
            .lastKnownPosition = [] { return std::optional<meta::LatLng>(); } },
        &window);
    map->resize(window.size());
    window.show();
    // Ready alone does not promise the panel or the view, which appear at moments of their own.
    // Callers use all three without checking, so the wait covers them together.
    waitFor([&] { return map->controller().ready() && map->hud() && map->view(); });
    return map;
}

// Makes a tile of 256 by 256 pixels in one colour. Such a tile can be recognised from any of its
// pixels, wherever it ends up on the canvas.
QByteArray solidPng(QColor colour)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList rowTitles(QDialog *dialog)
{
    QStringList titles;
    auto *list = dialog->findChild<QListView *>(QStringLiteral("selectedMapItemsList"));
    // A dialog without its list gives no titles, so a test fails on the comparison and not on a
    // null pointer.
    if (!list || !list->model())
        return titles;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        titles << list->model()->index(row, 0).data(lists::ObjectListRowModel::TitleRole).toString();
    return titles;
}

void closeDialogs()
{
    // Ends because a rejected dialog is no longer visible and openItemsDialog() then passes over
    // it.
    while (QDialog *dialog = openItemsDialog()) {
        dialog->reject();
        testing_support::processPendingEvents();
    }
}

// Puts single layers over a bare canvas, without the map around them. The canvas is built in the
// constructor's body, after the base layer session has been dropped and the options filled in,
// which is why it is held in an optional.
class MapLayersOnCanvas : public ::testing::Test {
protected:
    MapLayersOnCanvas()
    {
        MapBaseLayerDataSource::instance().forgetSession();
        MapOptions options;
        options.initialCenter = { -37.81, 144.96 };
        options.initialZoom = 17;
        canvas.emplace(options);
        canvas->resize(600, 400);
        canvas->show();
        // Screen positions can be turned into coordinates only once the canvas has been drawn and
        // knows its size.
        waitFor([&] { return canvas->controller().isDrawn(); });
    }

    // Presses at the first point, moves through the others and releases at the last, so `trail`
    // must not be empty. A trail of one point is a tap, with no move between press and release.
    void drag(QWidget *target, const std::vector<QPoint> &trail, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(target, button, {}, trail.front());
        for (std::size_t i = 1; i < trail.size(); ++i) {
            // Built by hand so that the event carries the held button among its buttons, with none
            // as its cause, which is how Qt describes a drag.
            QMouseEvent move(QEvent::MouseMove, trail[i], target->mapToGlobal(trail[i]), Qt::NoButton, button, {});
            QApplication::sendEvent(target, &move);
        }
        QTest::mouseRelease(target, button, {}, trail.back());
    }

    testing_support::TempAppData appData;
    std::optional<MapCanvas> canvas;
    MapDataSource source { nullptr };
};

TEST_F(MapLayersOnCanvas, FreeHandStrokesFollowThePointerAndGoWhenTheModeChanges)
{
    source.startNewDrawing(GeometryType::freeArea);
    ASSERT_EQ(source.drawingMode(), DrawingMode::freeArea);
    MapGeometryDrawLayer layer(*canvas, source);
    QWidget *viewport = canvas->viewport();

    // A tap leaves no shape.
    drag(viewport, { { 100, 100 } });
    EXPECT_TRUE(source.drawnShapes().empty());

    // The first move is taken even 5 px on; later moves closer than 6 px are not.
    drag(viewport, { { 100, 100 }, { 105, 100 }, { 108, 100 }, { 115, 100 } });
    ASSERT_EQ(source.drawnShapes().size(), 1u);
    EXPECT_EQ(source.drawnShapes().front().size(), 3u);

    // On a map turned by 90° the stroke's points lie under the pointer.
    ASSERT_TRUE(canvas->controller().rotate(90).isSuccess());
    const std::vector<QPoint> trail { { 200, 150 }, { 220, 160 }, { 240, 190 }, { 250, 230 } };
    drag(viewport, trail);
    ASSERT_EQ(source.drawnShapes().size(), 2u);
    // A reference into the source's own list. It must not be used after the mode change below,
    // which empties that list.
    const auto &stroke = source.drawnShapes().back();
    ASSERT_EQ(stroke.size(), trail.size());
    for (std::size_t i = 0; i < trail.size(); ++i) {
        // Takes the stored coordinates back to the screen through the turned camera. A stroke
        // recorded without the rotation would come out beside the pointer.
        const QPointF shown = canvas->controller().currentCamera().latLngToScreen(stroke[i]);
        EXPECT_NEAR(shown.x(), trail[i].x(), 0.01);
        EXPECT_NEAR(shown.y(), trail[i].y(), 0.01);
    }
    testing_support::saveScreenshot(&*canvas, QStringLiteral("map_view_free_hand_rotated"));

    source.setDrawingMode(DrawingMode::none);
    EXPECT_TRUE(source.drawnShapes().empty());
    // The layer holds strokes of its own besides the shapes in the source. Both have to go, or the
    // old ones would still be there for the next drawing.
    EXPECT_TRUE(layer.stroke().finished().empty());
}

TEST_F(MapLayersOnCanvas, TheAreaSelectionStartsWithThePrimaryButtonOrATouch)
{
    std::vector<std::pair<std::optional<QPointF>, std::optional<QPointF>>> selections;
    std::vector<bool> selecting;
    // The first callback gets both corners when a drag ends. The second reports the start and the
    // end of selecting, so that the owner can react in between.
    MapAreaSelectionLayer layer([&](auto start, auto end) { selections.emplace_back(start, end); },
        [&](bool on) { selecting.push_back(on); }, canvas->viewport());
    layer.setGeometry(canvas->viewport()->rect());
    layer.show();

    // A whole drag with the secondary button must not even announce a selection, so both lists
    // stay empty.
    drag(&layer, { { 300, 300 }, { 200, 200 }, { 100, 150 } }, Qt::RightButton);
    EXPECT_TRUE(selections.empty());
    EXPECT_TRUE(selecting.empty());

    // Dragged up and to the left: the rectangle spans both corners.
    QTest::mousePress(&layer, Qt::LeftButton, {}, { 300, 300 });
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 140), layer.mapToGlobal(QPointF(120, 140)), Qt::NoButton,
        Qt::LeftButton, {});
    QApplication::sendEvent(&layer, &move);
    ASSERT_TRUE(layer.selection().rectangle());
    // The corners are sorted: from (300, 300) to (120, 140) the rectangle starts at (120, 140) and
    // measures 180 by 160. The callback further down still gets the points in the order dragged.
    EXPECT_EQ(*layer.selection().rectangle(), QRectF(120, 140, 180, 160));
    const QImage shot = layer.grab().toImage();
    // The fill is the selection blue at 0.2 over nothing; the outline is 2 px of the blue.
    EXPECT_EQ(QColor(shot.pixel(120, 200)).rgb() & 0xFFFFFF, 0x3366FFu);
    // 0.2 of 255 is 51. The bounds of 40 and 60 leave room for rounding but tell the fill from the
    // outline and from an empty layer.
    EXPECT_GT(qAlpha(shot.pixel(200, 220)), 40);
    EXPECT_LT(qAlpha(shot.pixel(200, 220)), 60);
    testing_support::saveScreenshot(&*canvas, QStringLiteral("map_view_area_selection"));
    QTest::mouseRelease(&layer, Qt::LeftButton, {}, { 120, 140 });
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].first, QPointF(300, 300));
    EXPECT_EQ(selections[0].second, QPointF(120, 140));
    EXPECT_EQ(selecting, (std::vector { true, false }));
    EXPECT_FALSE(layer.selection().rectangle());

    // A touch drag selects as well.
    QPointingDevice *touch = QTest::createTouchDevice();
    // touchEvent() returns a temporary that sends its event when it is destroyed, at the end of
    // the statement. Each line is therefore one touch event of its own.
    QTest::touchEvent(&layer, touch).press(0, { 50, 50 });
    QTest::touchEvent(&layer, touch).move(0, { 150, 120 });
    QTest::touchEvent(&layer, touch).release(0, { 150, 120 });
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[1].second, QPointF(150, 120));
}

// The items differ in their ids, 1 to 5, and share one place, as they would under a single tap.
std::vector<MappedItemPtr> fiveItems()
{
    std::vector<MappedItemPtr> items;
    for (int id = 1; id <= 5; ++id)
        items.push_back(wktItem(kPoint, { .id = id }));
    return items;
}

TEST(SelectedMapItems, NoItemsShowNothingAndAPlainListHasNoTicksOrButtons)
{
    testing_support::TempAppData appData;
    setDesktopLayout(false);
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The task must end by itself when there is nothing to show. A dialog opened here would leave
    // it waiting for a user.
    runTask(showSelectedMapItems(&window, {}));
    EXPECT_FALSE(openItemsDialog());

    SelectedMapItemsRules plain(fiveItems(), {});
    EXPECT_EQ(plain.title(), QStringLiteral("Select an item"));
    EXPECT_FALSE(plain.showsCheckBoxes());
    EXPECT_FALSE(plain.hasButtonBar());
    // Multiple selection alone brings no buttons: the options here name no text for the primary
    // one.
    EXPECT_FALSE(SelectedMapItemsRules(fiveItems(), { .isMultiSelect = true }).hasButtonBar());

    // The task is kept and not waited for, since it stays open as long as the dialog does. The
    // test acts as the user meanwhile.
    auto shown = showSelectedMapItems(&window, fiveItems(), {});
    waitFor([] { return openItemsDialog() != nullptr; });
    // A QPointer turns null when the dialog is deleted on closing. The waits below therefore
    // accept either a hidden dialog or none at all.
    QPointer<QDialog> dialog = openItemsDialog();
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("selectedMapItemsTitle"))->text(), QStringLiteral("Select an item"));
    EXPECT_EQ(rowTitles(dialog), (QStringList { "Item 1", "Item 2", "Item 3", "Item 4", "Item 5" }));
    EXPECT_FALSE(dialog->findChild<QWidget *>(QStringLiteral("selectedMapItemsButtons")));
    dialog->reject();
    waitFor([&] { return !dialog || !dialog->isVisible(); });

    // A tap on a card's header closes the dialog and opens its object from the window beneath
    // (the dialog is a window of its own, outside the page's navigation).
    std::vector<std::pair<QWidget *, std::string>> opened;
    // Starts from the current dependencies and replaces two of them, so the list works as usual
    // apart from what it opens or closes.
    lists::ListDependencies dependencies = lists::ListDependencies::current();
    dependencies.showObject = [&](QWidget *context, const std::string &title, const meta::RecordKey &key) {
        opened.emplace_back(context, title + " " + std::to_string(key.objectKey().int32value()));
    };
    // Recorded in the same list as the opened objects. The single entry expected below thus also
    // shows that the page's navigation was not closed.
    dependencies.closeNavigation = [&](QWidget *context) { opened.emplace_back(context, "closed the navigation"); };
    lists::ScopedListDependencies scoped(std::move(dependencies));
    auto tapped = showSelectedMapItems(&window, fiveItems(), {});
    waitFor([] { return openItemsDialog() != nullptr; });
    dialog = openItemsDialog();
    auto *list = dialog->findChild<QListView *>(QStringLiteral("selectedMapItemsList"));
    auto *cards = qobject_cast<lists::ExpandableObjectListItem *>(list->itemDelegate());
    ASSERT_TRUE(cards);
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // The click goes to the middle of the title as the card itself lays it out for row 1, so the
    // test holds no pixel positions of its own.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cards->geometry(second, 1).title.center());
    waitFor([&] { return !dialog || !dialog->isVisible(); });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, &window);
    EXPECT_NE(opened[0].second.find(" 2"), std::string::npos) << opened[0].second;
}

TEST(SelectedMapItems, MultiSelectPassesTheTickedItemsInOrderOrAllOnCancel)
{
    testing_support::TempAppData appData;
    setDesktopLayout(true);
    // The scale applies to the whole process and enters into the dialog's size, so it is set
    // before the sizes are computed and put back at the end.
    lists::setClientTextScale(1.5);
    const QSizeF size = SelectedMapItemsRules::dialogSize(true, lists::clientTextScale());
    EXPECT_NEAR(size.width(), 644.8, 1e-9);
    EXPECT_NEAR(size.height(), 673.4, 1e-9);
    // A wide window runs into the limit of 700. A narrow one gives less than its own width, as a
    // whole number.
    EXPECT_EQ(SelectedMapItemsRules::maximumContentWidth(2000), 700);
    EXPECT_EQ(SelectedMapItemsRules::maximumContentWidth(600.7), 520);

    QWidget window;
    window.resize(1200, 800);
    window.show();
    const auto items = fiveItems();
    for (const bool confirm : { true, false }) {
        // Empty until the callback comes, so the wait can tell "not called yet" from a call with
        // false.
        std::optional<std::pair<bool, std::vector<MappedItemPtr>>> result;
        auto shown = showSelectedMapItems(&window, items,
            { .callBack = [&](bool ok, const std::vector<MappedItemPtr> &chosen) { result.emplace(ok, chosen); },
                .isMultiSelect = true,
                .primaryButtonText = QStringLiteral("Ok"),
                .title = QStringLiteral("Select Items") });
        waitFor([] { return openItemsDialog() != nullptr; });
        QPointer<QDialog> dialog = openItemsDialog();
        // The computed 644.8 by 673.4 is rounded to whole pixels, hence 645 by 673.
        EXPECT_EQ(dialog->size(), QSize(645, 673));
        EXPECT_TRUE(dialog->findChild<QWidget *>(QStringLiteral("selectedMapItemsClose")));
        auto *view = dialog->findChild<SelectedMapItemsView *>();
        ASSERT_TRUE(view);
        auto *selection = view->rules().selection();
        // Everything is ticked at the start, so the user takes items away instead of gathering
        // them.
        for (const auto &item : items)
            EXPECT_TRUE(selection->isSelected(item->objectKey()));
        // Unticks the second and the fourth item. Ok then passes the first, third and fifth in
        // their old order, while Cancel passes all five with false, as if nothing had been
        // unticked.
        selection->deselect(items[1]->objectKey());
        selection->deselect(items[3]->objectKey());
        if (confirm)
            testing_support::saveScreenshot(dialog, QStringLiteral("map_view_selected_items_multi"));
        widgets::TextButton *pressed = nullptr;
        // The buttons are found by their text, as a user would find them, so the captions are
        // tested along with the behaviour.
        for (auto *button : dialog->findChildren<widgets::TextButton *>())
            if (button->text() == (confirm ? QStringLiteral("Ok") : QStringLiteral("Cancel")))
                pressed = button;
        ASSERT_TRUE(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
        waitFor([&] { return result.has_value(); });
        EXPECT_EQ(result->first, confirm);
        EXPECT_EQ(result->second, (confirm ? std::vector { items[0], items[2], items[4] } : items));
        // The old dialog must be gone before the next pass starts, or openItemsDialog() could
        // return it in place of the new one.
        waitFor([&] { return !dialog || !dialog->isVisible(); });
    }

    // The close button calls nothing.
    bool called = false;
    auto shown = showSelectedMapItems(&window, items,
        { .callBack = [&](bool, const std::vector<MappedItemPtr> &) { called = true; }, .isMultiSelect = true });
    waitFor([] { return openItemsDialog() != nullptr; });
    QPointer<QDialog> dialog = openItemsDialog();
    QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("selectedMapItemsClose")), Qt::LeftButton);
    waitFor([&] { return !dialog || !dialog->isVisible(); });
    EXPECT_FALSE(called);

    // A press outside the dialog, on the window beneath, closes it and calls nothing; the press
    // goes no further.
    QWidget *beneath = new QWidget(&window);
    beneath->setGeometry(0, 0, 100, 100);
    beneath->show();
    auto outside = showSelectedMapItems(&window, items,
        { .callBack = [&](bool, const std::vector<MappedItemPtr> &) { called = true; }, .isMultiSelect = true });
    waitFor([] { return openItemsDialog() != nullptr; });
    dialog = openItemsDialog();
    QTest::mouseClick(beneath, Qt::LeftButton, {}, QPoint(10, 10));
    waitFor([&] { return !dialog || !dialog->isVisible(); });
    EXPECT_TRUE(!dialog || !dialog->isVisible()) << "a press outside closes the dialog";
    EXPECT_FALSE(called);
    // Both values apply to the whole process and would change the sizes and layouts in the tests
    // that follow.
    lists::setClientTextScale(1.0);
    setDesktopLayout(false);
}

TEST(SelectedMapItems, AnEstimatedAssetLocationCarriesItsNote)
{
    MappedItemOptions options;
    options.isEstimateLocation = true;
    // Made directly, because the mark for an estimated place is passed in the options. The item is
    // an asset, the kind the note speaks of.
    const auto estimated = std::make_shared<const MappedItem>(
        wktLocation(kPoint), 3, itemKey(miravolt_api::ObjectType_Asset, 1), std::vector<std::string> {}, "Pump", options);
    ASSERT_TRUE(estimated->isEstimateLocation());
    EXPECT_EQ(SelectedMapItemsRules::estimateNote(*estimated), QStringLiteral("This is an estimated location of this Asset"));
    // An item whose place is exact gets no note at all, which is different from an empty text.
    EXPECT_FALSE(SelectedMapItemsRules::estimateNote(*wktItem(kPoint)));
}

TEST(InteractiveMapStart, TheMapIsDrawnWhenInitialisedAndAnswersOnlyOnceReady)
{
    testing_support::TempAppData appData;
    MapBaseLayerDataSource::instance().forgetSession();
    MapDataSource source(nullptr);
    // Built by hand and not with showPlainMap(), since that waits until the map is ready and the
    // signal under test would be over by then.
    QWidget window;
    window.resize(600, 400);
    auto *map = new InteractiveMap(source,
        MapViewControllerOptions { .makeLocation = [] { return std::make_unique<view_testing::FakeLocation>(); },
            .lastKnownPosition = [] { return std::optional<meta::LatLng>(); } },
        &window);
    map->resize(window.size());
    EXPECT_FALSE(map->view());
    // Left empty unless the signal comes. An empty optional does not equal false, so the
    // comparisons below fail as well when the handler was never called.
    std::optional<bool> callbacksWhenInitialised;
    std::optional<bool> panelWhenInitialised;
    // Connected after the map's own handler, so it sees what the map made of the signal.
    QObject::connect(&map->controller(), &MapViewController::initialisedReached, [&] {
        // Also false when there is no view at all. The check on the view in the same handler keeps
        // the two cases apart.
        callbacksWhenInitialised = map->view() && map->view()->canvas().controller().callbacksEnabled();
        panelWhenInitialised = map->hud() != nullptr;
        EXPECT_TRUE(map->view());
    });
    window.show();
    waitFor([&] { return map->controller().ready() && map->hud(); });
    EXPECT_EQ(callbacksWhenInitialised, false);
    EXPECT_EQ(panelWhenInitialised, false);
    // The same switch that was off at the signal is on once the map is ready, so callbacks cannot
    // reach a half-started controller.
    EXPECT_TRUE(map->view()->canvas().controller().callbacksEnabled());
    locationEnabled().setValue(false);
}

// A map made on a page that is not on screen yet (a record's map tab) becomes ready before it
// is drawn; it goes to its first place once it is drawn, not to where it stood at first.
TEST(InteractiveMapStart, AMapReadyBeforeItIsDrawnGoesToItsFirstPlaceWhenDrawn)
{
    testing_support::TempAppData appData;
    MapBaseLayerDataSource::instance().forgetSession();
    MapDataSource source(nullptr);
    const meta::LatLng place { -36.8485, 174.7633 };
    QWidget window;
    window.resize(600, 400);
    auto *map = new InteractiveMap(source,
        MapViewControllerOptions { .makeLocation = [] { return std::make_unique<view_testing::FakeLocation>(); },
            .lastKnownPosition = [place] { return std::optional<meta::LatLng>(place); } },
        &window);
    // With no area to draw on, the canvas is not drawn even though its window is shown. That
    // stands for a page that is not on screen yet.
    map->resize(0, 0);
    window.show();
    waitFor([&] { return map->controller().ready() && map->hud() && map->view(); });
    // Guards the point of the test: the controller is ready and the camera cannot move yet.
    ASSERT_FALSE(map->view()->canvas().controller().isDrawn());

    map->resize(window.size());
    // Waits for the place as well as the drawing, since the move may follow the first drawing by a
    // moment. 1e-6 of a degree is about a tenth of a metre.
    waitFor([&] {
        const MapController &camera = map->view()->canvas().controller();
        return camera.isDrawn() && std::abs(camera.currentCamera().center().latitude - place.latitude) < 1e-6
            && std::abs(camera.currentCamera().center().longitude - place.longitude) < 1e-6;
    });
    const meta::LatLng centre = map->view()->canvas().controller().currentCamera().center();
    EXPECT_NEAR(centre.latitude, place.latitude, 1e-6);
    EXPECT_NEAR(centre.longitude, place.longitude, 1e-6);
    locationEnabled().setValue(false);
}

TEST(InteractiveMapOnTheFixture, AClickOnInletPump1OpensSelectAnItem)
{
    auto &server = testing_support::FixtureServer::shared();
    server.reset();
    // The version is set before the session opens, and the session is given the same one, so
    // client and server agree on it.
    server.updateSettings({ { QStringLiteral("apiVersion"), QStringLiteral("4.4.3") } });
    testing_support::TempAppData appData;
    setDesktopLayout(true);
    map_testing::ScopedOfflineMode mode;
    testing_support::FixtureSession session(server, testing_support::SessionOptions { .apiVersion = "4.4.3" });
    runTask(query::ContextQueryStorage::initData());
    MapBaseLayerDataSource::instance().forgetSession();
    {
        const meta::LatLngBounds sites { { -36.845, 174.760 }, { -36.855, 174.775 } };
        MapViewDataSource view(query::ContextQuery { { .mapViewID = 7 } });
        MapDataSource source(&view);
        source.setPosition(MapPosition { sites.center(), sites, 17 }, true);
        // Declared before the map, because the move to the first place is logged while the map
        // starts up.
        meta::ConsoleCapture console;
        QWidget window;
        InteractiveMap *map = showPlainMap(window, source, { 900, 650 });
        // The fixture's tiles in place of the built-in layer's.
        store::MapTileLayer tiles;
        tiles.urlTemplate = server.baseUrl().toString().toStdString() + "/tiles/osm/{z}/{x}/{y}.png";
        map->view()->canvas().setTileLayers({ tiles });
        EXPECT_TRUE(map->backButton());
        // The view's default extent at its default zoom, 16.
        waitFor([&] { return console.contains("Moved to location ("); });
        // The source was given zoom 17 and the bounds of `sites`. The message shows other numbers,
        // so they come from the view and not from the position set above.
        EXPECT_TRUE(console.contains("Moved to location (-36.846,174.772,-36.854,174.762,16)")) << console.text();

        MappedItemPtr pump;
        // The items are loaded in the background, so the pump is looked for again on each turn of
        // the wait until it appears.
        waitFor([&] {
            for (const auto &item : source.allMappedItems())
                if (item->title() == "Inlet Pump 1")
                    pump = item;
            return pump != nullptr;
        });
        ASSERT_TRUE(pump->centroid());
        waitFor([&] { return map->view() && map->view()->canvas().pendingTiles() == 0; });
        testing_support::saveScreenshot(&window, QStringLiteral("map_view_water_network"));

        // At the view's zoom the two pumps are one cluster: the user zooms in to the pump.
        ASSERT_TRUE(map->view()->canvas().controller().move(*pump->centroid(), 20).isSuccess());
        // Two things must have settled: the pause after the move, which brings back the point
        // markers, and the layers, which must no longer be clustered. A click before that could
        // land on the cluster.
        waitFor([&] { return !map->view()->state().panTimerActive() && source.geometryLayers()
                          && !source.geometryLayers()->clusterOptions; });
        testing_support::processPendingEvents();
        // Projected after the move, since the pump's place on the screen depends on the camera as
        // it stands now.
        const QPointF at = map->view()->canvas().controller().latLngToScreen(*pump->centroid()).value().value();
        QTest::mouseClick(map->view()->canvas().viewport(), Qt::LeftButton, {}, at.toPoint());
        waitFor([] { return openItemsDialog() != nullptr; });
        QPointer<QDialog> dialog = openItemsDialog();
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("selectedMapItemsTitle"))->text(), QStringLiteral("Select an item"));
        // The list may hold other objects from the same place, so the test asks for the pump among
        // the rows and not for it alone.
        EXPECT_TRUE(rowTitles(dialog).contains(QStringLiteral("Inlet Pump 1"))) << rowTitles(dialog).join(u',').toStdString();
        testing_support::saveScreenshot(dialog, QStringLiteral("map_view_water_network_select_an_item"));
        // The dialog was opened from the map, so it is closed before the map is deleted.
        closeDialogs();
        delete map;
    }
    locationEnabled().setValue(false);
    setDesktopLayout(false);
}

// Two fingers spread on the map zoom it in; one finger dragged pans it and stops the camera
// following the device. The panel stands over the map and lets the fingers through.
TEST(InteractiveMapTouch, APinchZoomsAndATouchDragPansAndStopsTracking)
{
    testing_support::TempAppData appData;
    MapBaseLayerDataSource::instance().forgetSession();
    // The factory is static and applies to each map made afterwards. It is emptied at the end, so
    // later tests do not get this panel.
    InteractiveMap::setHudFactory([](MapViewController &controller, QWidget *parent) { return new MapHUD(controller, parent); });
    {
        MapDataSource source(nullptr);
        source.setPosition(MapPosition { { -36.85, 174.765 }, std::nullopt, 14 }, true);
        QWidget window;
        InteractiveMap *map = showPlainMap(window, source);
        MapController &camera = map->view()->canvas().controller();
        QWidget *viewport = map->view()->canvas().viewport();
        QPointingDevice *finger = QTest::createTouchDevice();
        const QPoint middle = viewport->rect().center();

        const double zoomBefore = camera.currentCamera().zoom();
        // The touches go to the window, with the points mapped into it, so that they pass through
        // the panel above the map. Sent straight to the viewport they would not test that.
        QTest::touchEvent(&window, finger).press(0, viewport->mapTo(&window, middle - QPoint(100, 0)))
            .press(1, viewport->mapTo(&window, middle + QPoint(100, 0)));
        // The fingers start 200 px apart and end 400 px apart. Twice the distance is twice the
        // scale, and one zoom level doubles the scale, hence the gain of exactly 1.
        for (int spread : { 150, 200 })
            QTest::touchEvent(&window, finger).move(0, viewport->mapTo(&window, middle - QPoint(spread, 0)))
                .move(1, viewport->mapTo(&window, middle + QPoint(spread, 0)));
        QTest::touchEvent(&window, finger).release(0, viewport->mapTo(&window, middle - QPoint(200, 0)))
            .release(1, viewport->mapTo(&window, middle + QPoint(200, 0)));
        waitFor([&] { return camera.currentCamera().zoom() > zoomBefore + 0.5; });
        EXPECT_NEAR(camera.currentCamera().zoom(), zoomBefore + 1.0, 1e-6) << "the fingers twice as far apart";

        // Set after the pinch, so that the change to user panning at the end can be put down to
        // the drag.
        source.setTrackingMode(MapTrackingMode::tracking);
        const meta::LatLng centre = camera.currentCamera().center();
        QTest::touchEvent(&window, finger).press(0, viewport->mapTo(&window, middle));
        for (int step = 1; step <= 5; ++step)
            QTest::touchEvent(&window, finger).move(0, viewport->mapTo(&window, middle + QPoint(30 * step, 0)));
        QTest::touchEvent(&window, finger).release(0, viewport->mapTo(&window, middle + QPoint(150, 0)));
        // Dragging to the right brings in ground from the west, so the centre's longitude becomes
        // smaller.
        waitFor([&] { return camera.currentCamera().center().longitude < centre.longitude - 1e-6; });
        // The ground under the finger went 150 px east: the centre is now 150 px west of where it was.
        const QPointF oldCentre = camera.latLngToScreen(centre).value().value();
        EXPECT_NEAR(oldCentre.x() - viewport->width() / 2.0, 150, 20);
        // The finger moved along a horizontal line, so the latitude must stay where it was.
        EXPECT_NEAR(camera.currentCamera().center().latitude, centre.latitude, 1e-4);
        EXPECT_EQ(source.trackingMode(), MapTrackingMode::userPanning);
        testing_support::saveScreenshot(&window, QStringLiteral("interactive_map_after_touch"));
        delete map;
    }
    InteractiveMap::setHudFactory({});
    locationEnabled().setValue(false);
}

// Offline the map draws the current base layer from the tile store the area was downloaded
// into, and asks the network for none of it.
TEST(InteractiveMapOffline, TheBaseLayerIsDrawnFromTheOfflineTileStore)
{
    auto &server = testing_support::FixtureServer::shared();
    // The server's journal is read at the end and must be empty, so requests from earlier tests
    // may not be left in it.
    server.reset();
    testing_support::TempAppData appData;
    MapBaseLayerDataSource::instance().forgetSession();
    store::SqliteTileStore stores;
    // The stores are installed as a raw pointer to a local object. The previous ones are kept, to
    // be put back before this object is destroyed.
    const auto previousStores = store::setTileCacheStores(&stores);
    map_testing::ScopedOfflineMode mode;
    // Switched on before the map is built, so that the very first choice of tile layers is already
    // the offline one.
    mode.offline = true;
    {
        MapDataSource source(nullptr);
        // Every base layer's store holds the tiles around the centre, in red, as a download of
        // the area leaves them (whichever layer the map starts with).
        const meta::LatLng centre { -36.85, 174.765 };
        const TileIndex middle = tileAt(centre, 16);
        std::vector<store::TileWrite> tiles;
        // Seven by seven tiles of 256 px around the centre, more than a canvas of 800 by 600 can
        // show at this zoom, so the middle stays covered even if the map is slightly off.
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                tiles.push_back(store::TileWrite { 16, middle.x + dx, middle.y + dy, solidPng(Qt::red), 1 });
        for (const auto &[name, layer] : source.baseLayers().layers()) {
            // The store is named by the layer's id, the same name the canvas is expected to ask
            // for further down.
            runTask(stores.setMetadata(name, { { "sourceURL", layer.urlTemplate }, { "behaviour", "cacheOnly" } }));
            runTask(stores.writeTiles(name, tiles, 0));
        }

        source.setPosition(MapPosition { centre, std::nullopt, 16 }, true);
        meta::ConsoleCapture console;
        QWidget window;
        InteractiveMap *map = showPlainMap(window, source);
        MapCanvas &canvas = map->view()->canvas();
        // Without items or an extent the map starts at the default place: the user goes to the area.
        waitFor([&] { return console.contains("Moved to default location ("); });
        // Waits for the message first: the start's own move to the default place would otherwise
        // come later and take the camera away again.
        ASSERT_TRUE(canvas.controller().move(centre, 16).isSuccess());
        waitFor([&] { return !canvas.tileLayers().empty() && canvas.tileLayers().front().cache; });
        EXPECT_EQ(canvas.tileLayers().front().cache->storeName, source.baseLayers().currentLayerId());
        // The stored tile under the middle of the map is drawn (the lookups of tiles the store
        // lacks, around the area, may still run).
        const auto middleColour = [&] {
            const QImage shown = canvas.viewport()->grab().toImage();
            return shown.pixelColor(shown.rect().center() + QPoint(7, 9));
        };
        // Drawn tiles alone could hold something else. The colour shows that the pixels come from
        // the store filled above.
        waitFor([&] { return !canvas.drawnTiles(0).empty() && middleColour() == QColor(Qt::red); });
        EXPECT_TRUE(server.journal("tile").empty()) << "offline, no tile came from the network";
        testing_support::saveScreenshot(&window, QStringLiteral("interactive_map_offline_tiles"));
        delete map;
    }
    // Put back after the block, when the map that reads from these stores is gone, and while the
    // local store still exists.
    store::setTileCacheStores(previousStores);
    locationEnabled().setValue(false);
}

} // namespace map_view_widgets_gui_test
