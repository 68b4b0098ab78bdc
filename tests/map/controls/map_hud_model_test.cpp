/*
 * Checks the plain functions that turn a snapshot of map state into what the map controls show:
 * the column of entries, the extras around it, hints, status labels, zoom values, menu items and
 * data layer rows. browsing() and editing() supply two baseline snapshots; a test copies one,
 * changes a few fields and compares the result with literal values. The mode table feeds one loop
 * that checks the whole column at once. No widget, server or session is set up, so a failure
 * points at a rule and not at timing.
 */
#include "map/controls/map_hud_model.h"

#include "map/data/map_view_info_model.h"

#include <gtest/gtest.h>

namespace map_hud_model_test {

using map::DrawingMode;
using map::GeometryAction;
using map::HudEntry;
using E = HudEntry;

// Baseline of a user looking at a map view with two layers. Fields left out keep the defaults of
// MapHudInputs, so a changed default there shifts the expectations built on this.
map::MapHudInputs browsing()
{
    map::MapHudInputs in;
    in.hasViewDataSource = true;
    in.hasMapViewId = true;
    in.viewLayerCount = 2;
    in.assetsShown = true;
    return in;
}

// Baseline of an edit in progress. It sets no view data source, and that is why the plain editing
// case expects no north entry while the case over a view does.
map::MapHudInputs editing()
{
    map::MapHudInputs in;
    in.hasEditingLayer = true;
    in.editable = true;
    in.hasFocus = true;
    in.editingLayerHasChange = true;
    in.objectTypeIsAsset = true;
    in.api442 = true;
    return in;
}

// One row of the table: the input, the full expected column in display order, and a name that is
// printed when the row fails.
struct ModeCase {
    const char *name;
    map::MapHudInputs in;
    std::vector<HudEntry> visible;
};

std::vector<ModeCase> modeCases()
{
    std::vector<ModeCase> cases;
    cases.push_back({ "browsing", browsing(), { E::north, E::baseMap, E::dataLayers, E::selectArea, E::drawAreaForSelection } });
    // Three fields change together here. Against plain browsing, dataLayers, selectArea and
    // drawAreaForSelection go, and removeSelection comes in.
    auto one = browsing();
    one.viewLayerCount = 1;
    one.assetsShown = false;
    one.hasSelection = true;
    cases.push_back({ "one layer, no assets, a selection", one, { E::north, E::baseMap, E::removeSelection } });
    // While a rectangle is drawn the column shrinks to selectArea, and removeSelection stays away
    // although there is a selection. The mode is still none, so this row has none of the four
    // cancel entries.
    auto rectangle = browsing();
    rectangle.isDrawing = true;
    rectangle.hasSelection = true;
    cases.push_back({ "rectangle selection", rectangle, { E::selectArea } });
    auto polygon = browsing();
    polygon.mode = DrawingMode::polygon;
    cases.push_back({ "selection polygon", polygon, { E::donePolygon, E::cancelPolygon } });
    cases.push_back({ "editing", editing(), { E::baseMap, E::moveToFocus, E::undo, E::drawMenu } });
    // Two differences cancel out in length but not in content: the view brings north, while the
    // unchanged layer and the missing api442 leave neither undo nor drawMenu.
    auto withView = editing();
    withView.hasViewDataSource = true;
    withView.editingLayerHasChange = false;
    withView.api442 = false;
    cases.push_back({ "editing over a view, old server", withView, { E::north, E::baseMap, E::moveToFocus } });
    // A pin being drawn hides north even over a view. The line and free area rows below keep it
    // with the same view flag.
    auto point = editing();
    point.mode = DrawingMode::point;
    point.hasViewDataSource = true;
    cases.push_back({ "drawing a pin", point, { E::donePin, E::cancelPin, E::pinAtMyPosition } });
    auto line = editing();
    line.mode = DrawingMode::line;
    line.hasViewDataSource = true;
    cases.push_back({ "drawing a line", line, { E::north, E::doneLine, E::cancelLine, E::pinAtMyPosition } });
    auto freeArea = editing();
    freeArea.mode = DrawingMode::freeArea;
    freeArea.hasViewDataSource = true;
    cases.push_back({ "drawing a free area", freeArea, { E::north, E::doneFreeArea, E::cancelFreeArea } });
    // The same polygon mode as the selection polygon above, but started from editing() and with a
    // part picked. That adds deleteGeometry and pinAtMyPosition to the done and cancel pair.
    auto picked = editing();
    picked.mode = DrawingMode::polygon;
    picked.action = GeometryAction::selectArea;
    cases.push_back({ "a picked part", picked, { E::donePolygon, E::cancelPolygon, E::deleteGeometry, E::pinAtMyPosition } });
    // Going offline takes north away and leaves the other browsing entries in their order.
    auto offline = browsing();
    offline.online = false;
    cases.push_back({ "offline browsing", offline, { E::baseMap, E::dataLayers, E::selectArea, E::drawAreaForSelection } });
    return cases;
}

TEST(MapHudModel, ShowsTheEntriesOfEachMode)
{
    for (const auto &c : modeCases()) {
        // Vectors are compared whole, so a wrong order or a repeated entry fails just like a
        // missing one.
        EXPECT_EQ(map::visibleHudEntries(c.in), c.visible) << c.name;
        int cancels = 0;
        // Counts the cancel entries by adding up booleans. A drawing mode must offer exactly one
        // way out: two would be ambiguous, and none would leave the user stuck in the mode.
        for (const auto entry : map::visibleHudEntries(c.in))
            cancels += entry == E::cancelLine || entry == E::cancelPolygon || entry == E::cancelFreeArea || entry == E::cancelPin;
        EXPECT_EQ(cancels, c.in.mode == DrawingMode::none ? 0 : 1) << c.name;
    }
}

TEST(MapHudModel, RectangleSelectionReadsCancelAndDoneOfAPinWaitsForAPoint)
{
    // The mode table expects selectArea alone in the column during a rectangle selection, so
    // front() should be that entry, now labelled as the way to stop.
    auto in = browsing();
    in.isDrawing = true;
    EXPECT_EQ(map::hudColumn(in).front().tooltip, "Cancel");
    auto point = editing();
    point.mode = DrawingMode::point;
    // 0 and 1 are the two sides of the limit: donePin has to be disabled without a point and
    // enabled with the first one.
    for (int count : { 0, 1 }) {
        point.drawnPointCount = count;
        for (const auto &entry : map::hudColumn(point)) {
            if (entry.entry == E::donePin) {
                EXPECT_EQ(entry.enabled, count > 0);
            }
        }
    }
}

TEST(MapHudModel, OfflineAndSearchingHideTheirControls)
{
    // One input is carried through four situations, and flags are put back before the next is set.
    // Reordering the steps would mix two conditions, for example offline with a search in use.
    auto in = browsing();
    in.locationEnabled = true;
    in.searchConfigured = true;
    auto extras = map::hudExtras(in);
    EXPECT_TRUE(extras.moveToCurrentLocation && extras.loadPill && extras.reloadButton && extras.searchBar && extras.zoomSlider);
    EXPECT_FALSE(extras.refreshPill);
    // Offline, refreshPill takes the place of loadPill, and moving to the map view's area still
    // works.
    in.online = false;
    extras = map::hudExtras(in);
    EXPECT_FALSE(extras.moveToCurrentLocation || extras.loadPill || extras.reloadButton || extras.searchBar);
    EXPECT_TRUE(extras.refreshPill && extras.moveToMapViewArea);
    in.online = true;
    // With a search in use the bar stays while the controls checked here give way to it.
    in.searchInUse = true;
    extras = map::hudExtras(in);
    EXPECT_FALSE(extras.moveToCurrentLocation || extras.moveToMapViewArea || extras.loadPill || extras.reloadButton
        || extras.zoomSlider || extras.noDataPill);
    EXPECT_TRUE(extras.searchBar);
    in.searchInUse = false;
    // An empty data source shows the no data pill and drops the move to the view's area.
    in.viewDataSourceEmpty = true;
    extras = map::hudExtras(in);
    EXPECT_TRUE(extras.noDataPill);
    EXPECT_FALSE(extras.moveToMapViewArea);
    EXPECT_EQ(map::noDataText(true), "No mapped items in this map view");
    EXPECT_EQ(map::noDataText(false), "No mapped items in this filter");
}

TEST(MapHudModel, Hints)
{
    // For a pin object that is not an asset, focus decides the wording: "move" with a focus, "add"
    // without one.
    auto pinObject = editing();
    pinObject.objectTypeIsAsset = false;
    pinObject.mapObjectIsPin = true;
    EXPECT_EQ(map::editHint(pinObject), "Long press to move a pin");
    pinObject.hasFocus = false;
    EXPECT_EQ(map::editHint(pinObject), "Long press to add a pin");
    // The hint about the object's geometry appears for an asset whose focus has a centroid, and a
    // parent of the editing layer silences it again.
    auto assetArea = editing();
    assetArea.focusHasCentroid = true;
    EXPECT_EQ(map::editHint(assetArea), "Long press on object's geometry to edit");
    assetArea.editingLayerHasParent = true;
    EXPECT_EQ(map::editHint(assetArea), std::nullopt);
    // An asset gets no pin hint even when its map object is a pin, unlike the object above, whose
    // type is not an asset.
    auto assetPin = editing();
    assetPin.mapObjectIsPin = true;
    EXPECT_EQ(map::editHint(assetPin), std::nullopt);
    EXPECT_EQ(map::editHint(browsing()), std::nullopt);

    auto waiting = browsing();
    EXPECT_EQ(map::freeAreaHint(waiting), std::nullopt);
    waiting.mode = DrawingMode::polygon;
    EXPECT_EQ(map::freeAreaHint(waiting), "Tap on the map to draw an area");
}

TEST(MapHudModel, ConfirmationsAndFreeShapeText)
{
    // Three zero counts cancel at once. A nonzero value in a single position is enough to ask
    // first, so the three are joined by "or".
    EXPECT_FALSE(map::cancelNeedsConfirmation(0, 0, 0));
    EXPECT_TRUE(map::cancelNeedsConfirmation(2, 0, 0));
    EXPECT_TRUE(map::cancelNeedsConfirmation(0, 1, 0));
    EXPECT_TRUE(map::cancelNeedsConfirmation(0, 0, 1));
    EXPECT_EQ(map::kCancelConfirmation, "Are you sure you want to cancel?\n\nThis will discard your most recent changes.");
    // Points go in as latitude, longitude and come out as longitude, latitude: { 1, 2 } becomes
    // "2.0 1.0". Whole numbers keep one decimal, and a line of a single point is still written.
    EXPECT_EQ(map::buildMultiLineStringWKT({ { { 1, 2 }, { 3, 4 } }, { { 5, 6 } } }),
        "MULTILINESTRING ((2.0 1.0, 4.0 3.0), (6.0 5.0))");
    // 151.125 cannot be a latitude, so this pair would expose a swapped order that small numbers
    // might hide.
    EXPECT_EQ(map::buildMultiLineStringWKT({ { { -33.25, 151.125 } } }), "MULTILINESTRING ((151.125 -33.25))");
}

TEST(MapHudModel, StatusControls)
{
    struct Case {
        map::LoadStatus status;
        QString label;
        bool spinner;
    };
    // A countdown of 4 means none is running: idle it reads "Tap to load area", busy it reads
    // "Loading ...". Below that the number is shown, even when busy, as in "Loading in 1".
    // Progress text is added while streaming. A reload has its own label and leaves this pill's
    // spinner off.
    const Case cases[] = {
        { { .countdown = 4 }, "Tap to load area", false },
        { { .countdown = 3 }, "Loading in 3", false },
        { { .busy = true, .countdown = 1 }, "Loading in 1", true },
        { { .busy = true, .countdown = 4 }, "Loading ...", true },
        { { .busy = true, .countdown = 4, .streaming = true, .progressText = "Pumps (2/5)" }, "Loading layer Pumps (2/5)", true },
        { { .busy = true, .reload = true, .countdown = 4 }, "Reloading ...", false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(map::loadingLabel(c.status), c.label);
        EXPECT_EQ(map::loadPillSpinner(c.status), c.spinner) << c.label.toStdString();
    }
    const map::LoadStatus loading { .busy = true };
    const map::LoadStatus reloading { .busy = true, .reload = true };
    // A running load blocks the load pill and leaves the reload button usable; a running reload
    // does the reverse.
    EXPECT_FALSE(map::loadPillAcceptsTap(loading));
    EXPECT_TRUE(map::loadPillAcceptsTap(reloading));
    EXPECT_TRUE(map::reloadButtonAcceptsTap(loading));
    EXPECT_FALSE(map::reloadButtonAcceptsTap(reloading));
    EXPECT_TRUE(map::reloadGlyphTurns(reloading));
    EXPECT_FALSE(map::refreshPillAcceptsTap(loading));
    EXPECT_EQ(map::refreshPillLabel({}), "Refresh the area");
    EXPECT_EQ(map::refreshPillLabel(loading), "Searching ...");
    EXPECT_EQ(map::refreshPillLabel(reloading), "Reloading ...");
    // Offline the spinner runs with every load, a reload included.
    EXPECT_FALSE(map::refreshPillSpinner({}));
    EXPECT_TRUE(map::refreshPillSpinner(loading));
    EXPECT_TRUE(map::refreshPillSpinner(reloading));
    EXPECT_EQ(map::hudColumnBackground(false), 0xFFFFFFFFu);
    EXPECT_EQ(map::hudColumnBackground(true), 0x80000000u);

    // The first argument switches the border on. With it set, a true second argument gives blue at
    // width 1; a false one gives width 2, orange if the third is true and red otherwise. The
    // parentheses keep the macro from splitting the braces at their comma.
    EXPECT_EQ(map::statusBorder(true, true, false), (map::StatusBorder { map::kAccentBlue, 1 }));
    EXPECT_EQ(map::statusBorder(false, true, false), map::StatusBorder {});
    EXPECT_EQ(map::statusBorder(true, false, false), (map::StatusBorder { map::kAccentRed, 2 }));
    EXPECT_EQ(map::statusBorder(true, false, true), (map::StatusBorder { map::kOrange, 2 }));
}

TEST(MapHudModel, ZoomSliderAndThumb)
{
    // One division per whole zoom step: 21 - 6 = 15. Equal ends give 0 and not an error.
    EXPECT_EQ(map::zoomDivisions(6, 21), 15);
    EXPECT_EQ(map::zoomDivisions(12, 12), 0);
    EXPECT_EQ(map::zoomThumbLabel(14.7), "14");
    // Whole levels are compared. 14.7 and 14.2 are both level 14, so the map is not moved; 15.3 is
    // level 15 and the target becomes exactly 15.0.
    EXPECT_EQ(map::zoomSliderTarget(14.7, 14.2), std::nullopt);
    EXPECT_EQ(map::zoomSliderTarget(14.7, 15.3), 15.0);
    // At size 24 the scale is 0.8, which draws the label at 19.2; at 12 it is left at full size.
    EXPECT_DOUBLE_EQ(map::thumbLabelScale(24) * 24, 19.2);
    EXPECT_DOUBLE_EQ(map::thumbLabelScale(12), 1.0);
}

TEST(MapHudModel, DrawMenuFollowsTheMapStyle)
{
    auto items = map::drawMenuItems(std::string("line_style"), false);
    // The size is asserted because the lines below index into the list. The order is polygon,
    // line, pin.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[0].tooltip,
        "This asset type is configured with Line map style. Please contact your Miravolt Administrator to change it to Polygon.");
    EXPECT_TRUE(items[1].enabled);
    EXPECT_EQ(items[1].text, "Draw line");
    EXPECT_EQ(items[2].text, "Drop a pin");
    EXPECT_EQ(items[2].tooltip,
        "This asset type is configured with Line map style. Please contact your Miravolt Administrator to change it to Point.");

    // Without a style no item can be used, and the tooltip asks for one to be set instead of
    // changed.
    for (const auto &item : map::drawMenuItems(std::nullopt, false)) {
        EXPECT_FALSE(item.enabled);
        EXPECT_TRUE(item.tooltip.startsWith("No map style is configured for this asset type. Please contact your Miravolt "
                                            "Administrator to set it to "))
            << item.tooltip.toStdString();
    }
    // The flag inserts the free area at index 2 and pushes the pin to 3. "font_style" is shown to
    // the user as Point, and the free area is enabled with it even though the polygon item's
    // tooltip asks for another style.
    items = map::drawMenuItems(std::string("font_style"), true);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].text, "Draw free area");
    EXPECT_TRUE(items[2].enabled);
    EXPECT_TRUE(items[3].enabled);
    EXPECT_TRUE(items[0].tooltip.contains("configured with Point map style"));
    EXPECT_FALSE(map::drawMenuItems(std::nullopt, true)[2].enabled);
}

TEST(MapHudModel, DataLayerRowsShowTheEyeOutsideTheLayersZoomsAndTheStash)
{
    miravolt_api::UserViewFilter pumps;
    pumps.set_filtername("Pumps");
    miravolt_api::MapViewFilter range;
    range.set_minzoomlevel(14);
    range.set_maxzoomlevel(22);
    const map::MapViewObjectsFilter layer(pumps, range, nullptr);
    // The layer covers zooms 14 to 22. 12 lies below and crosses the eye, 14 is the inclusive
    // lower end, and an unknown zoom counts as outside.
    EXPECT_TRUE(map::dataLayerRow(layer, 12).eyeCrossed);
    EXPECT_FALSE(map::dataLayerRow(layer, 14).eyeCrossed);
    EXPECT_TRUE(map::dataLayerRow(layer, std::nullopt).eyeCrossed);
    EXPECT_EQ(map::dataLayerRow(layer, 14).name, "Pumps");
    EXPECT_FALSE(map::dataLayerRow(layer, 14).stash);
    miravolt_api::UserViewFilter offline;
    offline.set_filtername("Modified Offline");
    offline.set_context("Stash");
    EXPECT_TRUE(map::dataLayerRow(map::MapViewObjectsFilter(offline, range, nullptr), 14).stash);
    // The object type icon is larger for asset inspections.
    EXPECT_EQ(map::dataLayerRow(layer, 14).iconSize, 16);
    // This filter has no name, so the larger icon can come from its context alone.
    miravolt_api::UserViewFilter inspections;
    inspections.set_context("Asset Inspections");
    EXPECT_EQ(map::dataLayerRow(map::MapViewObjectsFilter(inspections, range, nullptr), 14).iconSize, 18);
}

} // namespace map_hud_model_test
