// The faces and overlays painted offscreen: the rings and fills of object markers, the icon
// rules by API version, the cluster badge, the free-hand strokes, the position marker and pin
// animations, the loading overlay and the cursor rule; and a map view of the fixture composed
// by the map data source on the canvas, with an asset selected and a polygon being drawn.
#include "map/layers/geo_fencing_layers.h"
#include "map/layers/map_data_source.h"
#include "map/layers/map_overlays.h"
#include "map/layers/marker_faces.h"

#include "map/canvas/core/map_controller.h"
#include "map/canvas/layers/marker_layer_item.h"
#include "map/canvas/map_canvas.h"
#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/data/mapped_items_store.h"
#include "query/context_query_storage.h"
#include "store/tile_cache_stores.h"

#include "layers_test_support.h"
#include "map/data/map_data_test_support.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace map;
using namespace layers_testing;
using testing_support::runTask;
using testing_support::waitFor;

namespace marker_faces_gui_test {

constexpr QColor kPrimary { 0x12, 0x34, 0x56 };

// Paints one face over the whole of an otherwise transparent image. A pixel the face leaves alone
// keeps alpha 0, which the ring tests rely on. The painter ends before the image is returned,
// since a QImage should not be read or copied while it is being painted on.
QImage painted(const MarkerFace &face, QSizeF size, FaceFrame frame = {})
{
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    face.paint(painter, QRectF(QPointF(0, 0), size), frame);
    painter.end();
    return image;
}

// An icon style whose glyph stays the same whatever package is given. The package and name are
// written after font(), so the arguments win over anything that call put in those two fields.
miravolt_api::Style iconStyle(const std::string &package = "fonts-font-awesome", const std::string &name = "")
{
    miravolt_api::Style style;
    meta::StyleExtensions::font(style,
        meta::Icon { meta::IconGlyph { 0xF0AD, std::string("FontAwesomeSolid"), package },
            meta::Color::fromArgb(0xFF000000), 24 });
    style.mutable_fontstyle()->set_fontpackage(package);
    style.mutable_fontstyle()->set_name(name);
    return style;
}

TEST(MarkerFaces, RingsFillsAndShadowsOfObjectMarkers)
{
    // The ring width tells the three kinds apart: 1 for a plain styled item, 2 for a parent asset,
    // 3 for an item of group 0.
    const MappedItemWidget plain(wktItem(kPoint, { .style = iconStyle() }), false, false, kPrimary);
    EXPECT_FALSE(plain.ringed());
    EXPECT_EQ(plain.borderWidth(), 1);
    // Column 1 at half height (17 of 34) lies on the left edge of the circle, where a ring would
    // show.
    EXPECT_EQ(qAlpha(painted(plain, { 34, 34 }).pixel(1, 17)), 0) << "a transparent circle without a ring";

    const MappedItemWidget parent(wktItem(kPoint, { .style = iconStyle(), .parent = true }), false, false, kPrimary);
    EXPECT_TRUE(parent.ringed());
    EXPECT_EQ(parent.borderWidth(), 2);
    EXPECT_TRUE(parent.hasShadow());
    EXPECT_EQ(parent.ringColor(), kPrimary);
    EXPECT_EQ(parent.fillColor(), QColor(Qt::white));
    const QImage parentImage = painted(parent, { 34, 34 });
    // The mask drops the alpha byte, so just red, green and blue are compared.
    EXPECT_EQ(QColor(parentImage.pixel(1, 17)).rgb() & 0xFFFFFF, kPrimary.rgb() & 0xFFFFFF);
    // Column 4 is already past the ring of width 2, so the white fill shows there.
    EXPECT_EQ(parentImage.pixel(4, 17), QColor(Qt::white).rgba());

    // Without a style the icon falls back to the one of the object type. Group 0 replaces the
    // default 3 and brings the ring of width 3.
    const MappedItemWidget offline(wktItem(kPoint, { .group = 0 }), false, false, kPrimary);
    EXPECT_EQ(offline.borderWidth(), 3);
    EXPECT_EQ(offline.ringColor(), QColor::fromRgba(kMarkerRingColor));
    EXPECT_EQ(offline.iconRule(), MappedItemWidget::IconRule::objectTypeIcon);
    EXPECT_EQ(painted(offline, { 33, 33 }).pixel(1, 16), QColor::fromRgba(kMarkerRingColor).rgba());

    // Selected: fill and ring go transparent at once; a parent asset keeps its ring.
    const MappedItemWidget selected(wktItem(kPoint, { .group = 0 }), true, false, kPrimary);
    // The colours are read straight from the widget, without a frame or a clock: they do not wait
    // for the cross-fade of the image.
    EXPECT_EQ(selected.fillColor().alpha(), 0);
    EXPECT_EQ(selected.ringColor().alpha(), 0);
    EXPECT_EQ(selected.selectedImageSize(), 80);
    EXPECT_EQ(
        MappedItemWidget(wktItem(kPoint, { .style = iconStyle(), .parent = true }), true, false, kPrimary).ringColor(),
        kPrimary);
    // The unselected size of 34 is also the box the pixel checks above paint into.
    EXPECT_EQ(MappedItemWidget(wktItem(kPoint, { .style = iconStyle() }), false, false).selectedImageSize(), 34);
}

TEST(MarkerFaces, TheSelectionCrossFadesTheIconIntoTheMapImage)
{
    // One face is painted with three frames that differ in their second number alone, the progress
    // of the selection: 0, 1 and 0.5. The half-way image must differ from both ends, so a face
    // that jumped from icon to map image at some point would fail.
    const MappedItemWidget face(wktItem(kPoint, { .style = iconStyle() }), true, false, kPrimary);
    const QImage icon = painted(face, { 50, 50 }, { 1, 0, false });
    const QImage image = painted(face, { 50, 50 }, { 1, 1, false });
    const QImage half = painted(face, { 50, 50 }, { 1, 0.5, false });
    EXPECT_NE(icon, image);
    EXPECT_NE(half, icon);
    EXPECT_NE(half, image);
    EXPECT_EQ(kSelectionFade, meta::Duration(500));
}

TEST(MarkerFaces, MiravoltIconsNeedApi437)
{
    const auto styled = wktItem(kPoint, { .style = iconStyle("MiravoltIcons", "asset_disposed") });
    // The third argument says whether the Miravolt images may be used. It is passed in, so no API
    // version is set here. With true the style resolves to an image and its glyph counts as empty;
    // with false the same item draws its glyph.
    EXPECT_TRUE(MappedItemWidget(styled, false, true).isStyleIconEmpty());
    EXPECT_EQ(MappedItemWidget(styled, false, true).iconRule(), MappedItemWidget::IconRule::miravoltImage);
    EXPECT_EQ(MappedItemWidget(styled, false, false).iconRule(), MappedItemWidget::IconRule::styleIcon);
    // An unknown image name gives an empty box, not the type's icon.
    const auto unknown = wktItem(kPoint, { .style = iconStyle("MiravoltIcons", "no_such_image") });
    const MappedItemWidget empty(unknown, false, true, kPrimary);
    EXPECT_EQ(empty.iconRule(), MappedItemWidget::IconRule::miravoltImage);
    const QImage box = painted(empty, { 34, 34 });
    // The centre pixel, where an icon would sit, holds the white fill: nothing was drawn over it.
    EXPECT_EQ(box.pixel(17, 17), QColor(Qt::white).rgba());
}

TEST(MarkerFaces, ClusterBadgeAndFreeHandStrokes)
{
    EXPECT_EQ(ClusterWidget::label(), QStringLiteral("1"));
    EXPECT_EQ(ClusterWidget(true).toolTip(), QStringLiteral("Selected"));
    EXPECT_EQ(ClusterWidget(false).toolTip(), QString());
    // Pixel (16, 4) is in the middle column near the top of the 33 box, inside the badge but above
    // its label, so it shows the plain badge colour.
    EXPECT_EQ(QColor(painted(ClusterWidget(false), { 33, 33 }).pixel(16, 4)).rgb(), QColor(0x33, 0x66, 0xFF).rgb());
    // The label is capped: a count of 1000 no longer shows its own digits.
    EXPECT_EQ(ClusterGroupFace(1000, false).label(), QStringLiteral("999+"));

    // Paints the shapes on a 40 × 40 transparent image and counts the pixels with some alpha.
    // Despite its name, `blue` does not look at the colour.
    const auto strokes = [](MultiShapePainter shapes) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        shapes.paint(painter);
        painter.end();
        int blue = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                blue += qAlpha(image.pixel(x, y)) > 0;
        return blue;
    };
    // A stroke of a single point has no segment to draw, so it leaves no mark.
    EXPECT_EQ(strokes({ { { QPointF(5, 20) } }, {} }), 0);
    const int segment = strokes({ { { QPointF(5, 20), QPointF(35, 20) } }, {} });
    // The segment runs from x = 5 to x = 35, a length of 30. More than 30 and fewer than 120
    // painted pixels put the stroke's mean thickness between one and four pixels, without tying
    // the test to the exact antialiasing.
    EXPECT_GT(segment, 30);
    EXPECT_LT(segment, 30 * 4);
}

TEST(MarkerFaces, PositionMarkerPinAndOverlays)
{
    const SmoothGpsMarker gps;
    EXPECT_EQ(gps.animation().duration, meta::Duration(1600));
    EXPECT_TRUE(gps.animation().repeatReverse);
    // Progress 0 and 1 are the two ends of the pulse. The wave grows from 30 to 70 while it fades
    // from 0.35 to nothing, and the dot swells by 12 percent. As the animation repeats in reverse,
    // it runs back between the same ends instead of jumping.
    const auto start = SmoothGpsMarker::circlesAt(0);
    const auto end = SmoothGpsMarker::circlesAt(1);
    EXPECT_DOUBLE_EQ(start.waveDiameter, 30);
    EXPECT_DOUBLE_EQ(start.waveOpacity, 0.35);
    EXPECT_DOUBLE_EQ(start.dotScale, 1.0);
    EXPECT_DOUBLE_EQ(end.waveDiameter, 70);
    EXPECT_DOUBLE_EQ(end.waveOpacity, 0);
    EXPECT_DOUBLE_EQ(end.dotScale, 1.12);
    // There is a layer only with a known position and a false second argument. Without a position,
    // or with true, the function gives none, so callers must check the result before they use it.
    EXPECT_FALSE(centerLocationMarkerLayer(std::nullopt, false));
    EXPECT_FALSE(centerLocationMarkerLayer(meta::LatLng { -37.81, 144.96 }, true));
    ASSERT_TRUE(centerLocationMarkerLayer(meta::LatLng { -37.81, 144.96 }, false));
    // The marker's box of 90 leaves room around the wave at its widest, 70.
    EXPECT_EQ(centerLocationMarkerLayer(meta::LatLng { -37.81, 144.96 }, false)->markers.at(0).size, QSizeF(90, 90));
    CenterLocationOverlay tracking;
    // The overlay lies over the map, so it must let the mouse through for the map to be dragged
    // and tapped.
    EXPECT_TRUE(tracking.testAttribute(Qt::WA_TransparentForMouseEvents));

    const DropPinMarker still(false);
    const DropPinMarker dropping(true);
    EXPECT_EQ(still.iconSize(), 40);
    EXPECT_EQ(still.animation().duration, meta::Duration(0));
    EXPECT_EQ(dropping.iconSize(), 38);
    EXPECT_EQ(dropping.animation().duration, meta::Duration(700));
    // The pin starts half its given height away from its place, 18 of 36, and ends at offset 0.
    EXPECT_DOUBLE_EQ(dropping.slideOffset(0, 36), 18);
    EXPECT_DOUBLE_EQ(dropping.slideOffset(1, 36), 0);

    EXPECT_EQ(mapCursorShape(true), Qt::CrossCursor);
    EXPECT_EQ(mapCursorShape(false), Qt::ArrowCursor);

    // The inputs stand in the order loadingOverlayView takes them. The expected view holds whether
    // loading is done, the fraction of the bar if there is one, and the text if there is one.
    struct Case {
        const char *name;
        bool view, ready, busy;
        ProgressState progress;
        LoadingOverlayView expected;
    };
    // The first expected value is true just where `ready` is true and `busy` is false. The text
    // belongs to the time before the first load: the reload at 0.25 keeps its bar but has no text.
    // A default progress gives no fraction, so the bar has no fixed length.
    const std::vector<Case> cases = {
        { "no view data source", false, false, false, {},
            { false, std::nullopt, QStringLiteral("Loading layer ...") } },
        { "no view data source, loaded", false, true, false, {}, { true, std::nullopt, std::nullopt } },
        { "before the first load", true, false, true, {},
            { false, std::nullopt, QStringLiteral("Getting view data ...") } },
        { "a layer at half", true, false, true, { 0.5, ": Mains" },
            { false, 0.5, QStringLiteral("Loading layer : Mains") } },
        { "a reload after the first", true, true, true, { 0.25, ": Mains" }, { false, 0.25, std::nullopt } },
        { "ready and idle", true, true, false, { 1, "" }, { true, std::nullopt, std::nullopt } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadingOverlayView(c.view, c.ready, c.busy, c.progress), c.expected);
    }
    LoadingOverlay overlay;
    overlay.resize(400, 200);
    overlay.setView(loadingOverlayView(true, false, true, { 0.5, ": Mains" }));
    EXPECT_TRUE(overlay.isVisibleTo(nullptr) || !overlay.isHidden());
    // Half of the overlay's width of 400, for the progress of 0.5.
    EXPECT_EQ(overlay.barRect().width(), 200);
}

TEST(MapComposition, SelectingAnObjectCrossFadesItsFaceOver500ms)
{
    // The fake clock is in place before the canvas exists, so the fade moves by `advance` and not
    // by the speed of the machine.
    testing_support::FakeClock clock;
    MapOptions options;
    options.initialCenter = { -37.81, 144.96 };
    options.initialZoom = 17;
    MapCanvas canvas(options);
    canvas.resize(300, 300);
    canvas.show();
    waitFor([&] { return canvas.controller().isDrawn(); });
    MapLayerStack stack(canvas);
    const auto object = wktItem(kPoint, { .style = iconStyle() });
    GeometryLayersInput input;
    input.position = MapPosition { { -37.81, 144.96 }, std::nullopt, 17 };
    input.items = { object };
    stack.setLayers({ { QStringLiteral("markers"), buildGeometryLayersFlat(input).markerLayer } });
    auto *markers = static_cast<MarkerLayerItem *>(stack.item(QStringLiteral("markers")));
    // The key identifies the marker from one setLayers call to the next. It is computed once and
    // stays valid after the selection changes.
    const QString key = mappedItemKey(*object, std::nullopt);
    ASSERT_TRUE(markers->frame(key));
    EXPECT_EQ(markers->frame(key)->selection, 0);

    input.selectedItems = { object };
    // The same marker comes again, now selected. The layer item keeps its frame under the key, so
    // the fade starts from 0 instead of the marker appearing fully selected.
    stack.setLayers({ { QStringLiteral("markers"), buildGeometryLayersFlat(input).markerLayer } });
    clock.advance(meta::Duration(250));
    const double half = markers->frame(key)->selection;
    // 250 of the 500 ms have passed. The loose bounds hold for an eased curve as well as for a
    // straight one.
    EXPECT_GT(half, 0.2);
    EXPECT_LT(half, 0.8);
    clock.advance(meta::Duration(250));
    EXPECT_EQ(markers->frame(key)->selection, 1);
}

TEST(MapComposition, AMapViewOfTheFixtureWithAnAssetSelectedAndAPolygonBeingDrawn)
{
    auto &server = testing_support::FixtureServer::shared();
    server.reset();
    server.updateSettings({ { QStringLiteral("apiVersion"), QStringLiteral("4.4.3") } });
    testing_support::TempAppData appData;
    map_testing::ScopedOfflineMode mode;
    testing_support::FixtureSession session(server, testing_support::SessionOptions { .apiVersion = "4.4.3" });
    runTask(query::ContextQueryStorage::initData());
    MapBaseLayerDataSource::instance().forgetSession();
    {
        // This inner scope destroys the canvas, the data source and the view before the file work
        // is awaited and the storage folder is forgotten below.
        const meta::LatLngBounds sites { { -36.845, 174.760 }, { -36.855, 174.775 } };
        MapViewDataSource view(query::ContextQuery { { .mapViewID = 7 } });
        MapDataSource source(&view);
        // The position is set before the load, so the view has bounds to load for. The true marks
        // a move by code, which starts no pan timers.
        source.setPosition(MapPosition { sites.center(), sites, 17 }, true);
        runTask(source.loadAll(false));
        ASSERT_FALSE(source.allMappedItems().empty());

        MapOptions options;
        options.initialCenter = sites.center();
        options.initialZoom = 17;
        MapCanvas canvas(options);
        canvas.resize(900, 650);
        store::MapTileLayer tiles;
        tiles.urlTemplate = server.baseUrl().toString().toStdString() + "/tiles/osm/{z}/{x}/{y}.png";
        canvas.setTileLayers({ tiles });
        canvas.show();
        waitFor([&] { return canvas.controller().isDrawn(); });
        MapLayerStack stack(canvas);

        // Takes the first asset whose geography is a point and which is not a dropped pin. The
        // loop leaves `asset` null if the fixture has none, which the assertion catches.
        MappedItemPtr asset;
        for (const auto &object : source.allMappedItems())
            if (object->objectKey().objecttype() == miravolt_api::ObjectType_Asset && object->pin() == false
                && object->geography() && object->geography()->kind() == GeographyKind::point) {
                asset = object;
                break;
            }
        ASSERT_TRUE(asset);
        source.updateSelectedMultipleItems({ asset });
        source.toggleIsDrawing();
        source.startNewDrawing(GeometryType::polygon);
        const auto &camera = canvas.controller().currentCamera();
        // The points are set after startNewDrawing, since that call empties them. They are given
        // in screen pixels and turned into coordinates, which keeps the triangle inside the 900 ×
        // 650 canvas.
        source.drawnPoints() = { camera.screenToLatLng({ 150, 120 }), camera.screenToLatLng({ 420, 90 }),
            camera.screenToLatLng({ 480, 360 }) };
        // The layers are composed from the source as it stands now, so the selection and the
        // drawing must be complete before this call.
        stack.setLayers(stackedLayers(source));
        canvas.viewport()->setCursor(mapCursorShape(source.isDrawing()));
        // The screenshot below would otherwise be taken with tiles still on their way.
        waitFor([&] { return canvas.pendingTiles() == 0; });

        auto *markers = static_cast<MarkerLayerItem *>(stack.item(QStringLiteral("markers")));
        ASSERT_TRUE(markers);
        EXPECT_TRUE(stack.item(QStringLiteral("geo_fencing_area")));
        EXPECT_EQ(canvas.viewport()->cursor().shape(), Qt::CrossCursor);
        // The pins have dropped onto their points.
        auto *pins = static_cast<MarkerLayerItem *>(stack.item(QStringLiteral("geo_fencing_pins")));
        ASSERT_TRUE(pins);
        // A pin's key is made of its index and the text of its point, so a pin that moves gets
        // another key.
        const QString firstPin = QStringLiteral("pin|0|") + drawnPointText(source.drawnPoints().front());
        ASSERT_TRUE(pins->frame(firstPin));
        waitFor([&] { return pins->frame(firstPin)->animation >= 1; });
        testing_support::saveScreenshot(&canvas, QStringLiteral("map_composition_view7_selected_drawing"));
        source.dispose();
    }
    // Work on the cache files can outlast the objects that started it. It must finish while
    // `appData` still holds the folder, and the singletons are reset so that the next test starts
    // without this session.
    MappedItemsStore::waitForFileWork();
    testing_support::processPendingEvents();
    query::ContextQueryStorage::forgetFolder();
    MapBaseLayerDataSource::instance().forgetSession();
}

} // namespace marker_faces_gui_test
