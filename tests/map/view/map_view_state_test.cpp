// The rules of the interactive map's view without a display: the reload policy as a table,
// the smoothed tracking, the moves (throttle, countdown, user panning), taps and long presses
// by drawing mode, and the new asset at a pressed point.
#include "map/view/map_view_state.h"

#include "map/data/map_base_layer_data_source.h"
#include "map/geometry/map_position.h"
#include "map/layers/map_data_source.h"
#include "map/view/map_view_controller.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/geography_data_value.h"

#include "layers/layers_test_support.h"
#include "map/data/map_data_test_support.h"
#include "map/geometry/map_settings.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"
#include "view_test_support.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <cmath>

using namespace map;
using namespace layers_testing;
using namespace view_testing;
using testing_support::runTask;

namespace map_view_state_test {

const meta::LatLng kHere { -37.81, 144.96 };

// The point `metres` east of `from` along its latitude (exact to well below a metre here).
meta::LatLng east(const meta::LatLng &from, double metres)
{
    // Halves an interval of longitude until the distance from `from` matches. The interval is one
    // degree wide, about 88 km at this latitude, so `metres` must stay below that; a larger value
    // would come back as the one-degree end.
    double lo = 0;
    double hi = 1;
    // Sixty halvings shrink one degree to 2^-60, finer than a double can resolve near longitude
    // 145, so more rounds would gain nothing.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        double d = 0;
        GeographicLib::Geodesic::WGS84().Inverse(from.latitude, from.longitude, from.latitude, from.longitude + mid, d);
        (d < metres ? lo : hi) = mid;
    }
    return { from.latitude, from.longitude + hi };
}

// A square-ish box whose visible size is `metres`, centred on `centre`.
meta::LatLngBounds boxOf(const meta::LatLng &centre, double metres)
{
    // Half the size in degrees, at about 111 km to a degree. The box reaches twice this to the
    // north and to the south: for 1000 m it is about 2000 m high and 1000 m wide.
    const double dLat = metres / 2 / 111000.0;
    const double halfLng = east(centre, metres / 2).longitude - centre.longitude;
    // Taller than wide, so the east-west extent is the visible size.
    return meta::LatLngBounds({ centre.latitude + dLat * 2, centre.longitude + halfLng },
        { centre.latitude - dLat * 2, centre.longitude - halfLng });
}

// The first area is recorded and asks for no reload, since there is nothing to compare it with.
// The table then places each limit between two neighbouring values.
TEST(MapReloadPolicy, ReloadsWhenTheAreaGrewOrMovedFarEnough)
{
    {
        MapReloadPolicy policy;
        const auto first = boxOf(kHere, 1000);
        EXPECT_FALSE(policy.shouldReload(first));
        EXPECT_FALSE(policy.shouldReload(first));
    }
    struct Case {
        double fromSize;
        double toSize;
        double shift;
        bool reload;
    };
    // Growth counts beyond 1.3 times the old size. A shift counts at about 0.3 of the size, but
    // within bounds: 0.3 of 50 m would be 15 m, yet 24 m does not reload, and 0.3 of 100 km would
    // be 30 km, yet 2010 m does.
    const Case cases[] = {
        { 1000, 1300, 0, false }, { 1000, 1301, 0, true },
        { 50, 50, 24, false }, { 50, 50, 27, true },
        { 100000, 100000, 1990, false }, { 100000, 100000, 2010, true },
        { 1000, 1000, 295, false }, { 1000, 1000, 305, true },
    };
    for (const Case &c : cases) {
        // The policy remembers the area it last loaded, so each case needs one of its own.
        MapReloadPolicy policy;
        const auto first = boxOf(kHere, c.fromSize);
        ASSERT_FALSE(policy.shouldReload(first));
        const double size = MapReloadPolicy::visibleSizeInMeters(first);
        // The limits are tested within a few metres, so the helper's box must first measure what
        // it claims to.
        ASSERT_NEAR(size, c.fromSize, 1) << c.fromSize;
        const auto second = boxOf(east(kHere, c.shift), c.toSize);
        EXPECT_EQ(policy.shouldReload(second), c.reload) << c.fromSize << " → " << c.toSize << ", " << c.shift << " m";
    }
    // After a reload the next comparison is against the new area.
    MapReloadPolicy policy;
    policy.shouldReload(boxOf(kHere, 1000));
    const meta::LatLng moved = east(kHere, 400);
    EXPECT_TRUE(policy.shouldReload(boxOf(moved, 1000)));
    // This area is 200 m from the reloaded one but 600 m from the first. It would reload if the
    // policy still compared with the first.
    EXPECT_FALSE(policy.shouldReload(boxOf(east(moved, 200), 1000)));
    // 400 m from the reloaded area, but just 200 m from the one refused above. The reload shows
    // that a refused area does not become the new reference.
    EXPECT_TRUE(policy.shouldReload(boxOf(east(moved, 400), 1000)));
}

// The step covers a share of the remaining way equal to speed times elapsed seconds. At 2 m the
// speed is 4, so 16 ms gives 4 * 0.016 = 0.064 of the way.
TEST(MapTracking, TheMarkerMovesByTheElapsedTimeAndNeverPassesTheTarget)
{
    const meta::LatLng target = east(kHere, 2);
    const meta::LatLng step = trackingStep(kHere, target, 16);
    EXPECT_NEAR((step.longitude - kHere.longitude) / (target.longitude - kHere.longitude), 0.064, 1e-9);
    // A frame 300 ms late, 20 m away (speed 8.5): lands on the target.
    const meta::LatLng far = east(kHere, 20);
    // 8.5 * 0.3 s would be 2.55 times the way, so the share is cut to 1. The result must equal the
    // target exactly, with no rounding left over.
    EXPECT_EQ(trackingStep(kHere, far, 300), far);
    // Within a centimetre it rests on the target.
    const meta::LatLng close { target.latitude, target.longitude + 5e-8 };
    EXPECT_EQ(trackingStep(close, target, 16), target);
}

// The members build on one another: the source on the view, the controller on the source, the
// state on the controller. C++ initialises them in the order declared and destroys them in
// reverse, so that order has to be kept.
class MapViewStateTest : public map_testing::MapSettingsFixture {
protected:
    MapViewStateTest()
    {
        MapBaseLayerDataSource::instance().forgetSession();
        source.setPosition(MapPosition { kHere, std::nullopt, 17 }, true);
        controller.attachMap(camera.get());
        runTask(controller.initState());
        // Collects the flag of each request: true is a rebuild during a move, without the point
        // markers, and false is the full one after the pause.
        QObject::connect(&state, &MapViewState::layersRequested, [this](bool moving) { requests.push_back(moving); });
    }
    ~MapViewStateTest() override
    {
        // The state works through the controller, so it is shut down first, while the controller
        // can still answer it.
        state.dispose();
        controller.dispose();
        locationEnabled().setValue(false);
    }

    testing_support::TempAppData appData;
    testing_support::FakeClock clock;
    std::unique_ptr<MapController> camera = drawnCamera(kHere, 17);
    FixedViewDataSource view;
    MapDataSource source { &view };
    FakeLocation *location = nullptr;
    MapViewController controller { source,
        { .makeLocation =
                [this] {
                    auto made = std::make_unique<FakeLocation>();
                    location = made.get();
                    return made;
                },
            .lastKnownPosition = [] { return std::optional<meta::LatLng>(); } } };
    MapViewState state { controller };
    std::vector<bool> requests;
};

TEST_F(MapViewStateTest, MovesRebuildOnceAtTheStartAndOnceAfterThePause)
{
    // Moves the camera and then reports the move, as the map would for a real one. An ASSERT in
    // here leaves just the lambda, so the test body carries on after a failure.
    const auto moveBy = [&](double dx, bool gesture) {
        ASSERT_TRUE(camera->move(camera->currentCamera().movedBy({ dx, 0 }).center(), 17.3).isSuccess());
        state.onPositionChanged(camera->currentCamera(), gesture);
    };
    // The first gesture turns the mode into user panning, which rebuilds once by itself.
    moveBy(10, true);
    EXPECT_EQ(source.trackingMode(), MapTrackingMode::userPanning);
    requests.clear();
    clock.advance(MapViewState::kPanDelay);
    // The pause has just produced its own request. Clearing again lets the three moves below start
    // from a settled map with an empty list.
    requests.clear();
    moveBy(10, true);
    moveBy(10, true);
    moveBy(10, true);
    // Three moves within one pause give a single request: the first one rebuilds and the others
    // just keep the pan timer running.
    EXPECT_EQ(requests, (std::vector { true }));
    EXPECT_TRUE(state.panTimerActive());
    clock.advance(MapViewState::kPanDelay);
    EXPECT_EQ(requests, (std::vector { true, false }));

    // A quiet move rebuilds without the point markers and starts no pan timer.
    requests.clear();
    moveBy(10, false);
    EXPECT_EQ(requests, (std::vector { true }));
    EXPECT_FALSE(state.panTimerActive());
    // The markers come back 200 ms after the last quiet move.
    clock.advance(MapViewState::kPanDelay);
    EXPECT_EQ(requests, (std::vector { true, false }));
}

// The countdown is put at 2 before each move, so its return to 4 is visible. Both moves reset it,
// but 16.9 still counts as below and leaves it stopped, while 17.0 starts it.
TEST_F(MapViewStateTest, AUserMoveAbove16RestartsTheCountdownAndBelowStopsIt)
{
    controller.setCountdown(2);
    state.onMove(MapPosition { kHere, std::nullopt, 16.9 }, false);
    EXPECT_EQ(controller.countdown(), 4);
    EXPECT_FALSE(controller.countdownRunning());
    controller.setCountdown(2);
    state.onMove(MapPosition { kHere, std::nullopt, 17.0 }, false);
    EXPECT_EQ(controller.countdown(), 4);
    EXPECT_TRUE(controller.countdownRunning());
    clock.advance(meta::Duration(1000));
    EXPECT_EQ(controller.countdown(), 3);
}

TEST_F(MapViewStateTest, TrackingFollowsTheDeviceUntilTheUserDragsTheMap)
{
    ASSERT_TRUE(location);
    // Following needs both the tracking mode and the location switch. With the mode set first,
    // turning the switch on is what starts it.
    source.setTrackingMode(MapTrackingMode::tracking);
    locationEnabled().setValue(true);
    EXPECT_TRUE(state.trackingStarted());
    location->fix(kHere);
    // The first position is shown at once, without the clock moving. There is no earlier place
    // from which the marker could glide.
    EXPECT_EQ(state.shownPosition(), kHere);
    // A fix 0.4 m from the target is dropped, one 0.6 m away is taken.
    location->fix(east(kHere, 0.4));
    EXPECT_EQ(state.targetPosition(), kHere);
    const meta::LatLng next = east(kHere, 0.6);
    location->fix(next);
    EXPECT_EQ(state.targetPosition(), next);
    // A later position becomes the target straight away, and the marker and the camera approach it
    // frame by frame. The exact equality afterwards relies on trackingStep() snapping to the
    // target at the end.
    for (int frame = 0; frame < 100; ++frame)
        clock.advance(MapViewState::kFrameInterval);
    EXPECT_EQ(state.shownPosition(), next);
    EXPECT_NEAR(camera->currentCamera().center().longitude, next.longitude, 1e-9);

    // A drag ends the following.
    state.onPositionChanged(camera->currentCamera().movedBy({ 50, 0 }), true);
    EXPECT_EQ(source.trackingMode(), MapTrackingMode::userPanning);
    const meta::LatLng before = camera->currentCamera().center();
    location->fix(east(kHere, 30));
    for (int frame = 0; frame < 40; ++frame)
        clock.advance(MapViewState::kFrameInterval);
    EXPECT_EQ(camera->currentCamera().center(), before);
}

// A point drawing holds one point, so the second tap replaces the first. A line takes each one,
// from taps and from a long press alike, and keeps a place that comes twice.
TEST_F(MapViewStateTest, TapsAddOrReplaceDrawnPointsByMode)
{
    const meta::LatLng a { -37.80, 144.95 };
    const meta::LatLng b { -37.82, 144.97 };
    source.startNewDrawing(GeometryType::point);
    runTask(state.select(a));
    runTask(state.select(b));
    EXPECT_EQ(source.drawnPoints(), (std::vector { b }));
    source.cancelDrawing();
    source.drawnPoints().clear();
    source.startNewDrawing(GeometryType::lineString);
    runTask(state.select(a));
    runTask(state.select(b));
    runTask(state.edit(a, nullptr));
    EXPECT_EQ(source.drawnPoints(), (std::vector { a, b, a }));
}

TEST_F(MapViewStateTest, ALongPressOnEmptyGroundRunsTheNewAssetCommandOnlineFrom402)
{
    const meta::LatLng pressed { -37.805, 144.955 };
    map_testing::ScopedOfflineMode mode;
    struct Case {
        const char *version;
        bool offline;
        const char *caption;
        bool runs;
    };
    // The first row meets the conditions. Each other row breaks one of them: a server below 4.0.2,
    // being offline, or a command with another caption.
    for (const Case &c : { Case { "4.0.2", false, "New Asset", true }, Case { "4.0.1", false, "New Asset", false },
             Case { "4.4.3", true, "New Asset", false }, Case { "4.4.3", false, "Other", false } }) {
        GateScope gate(c.version);
        mode.offline = c.offline;
        ScopedCommand command("new_asset", c.caption);
        runTask(state.edit(pressed, nullptr));
        // The run may arrive through the event loop. Handling the pending events first makes the
        // zero in the refused cases mean something.
        testing_support::processPendingEvents();
        // An ASSERT, because the run is read with front() below and that needs a list with
        // something in it.
        ASSERT_EQ(command.runs().size(), c.runs ? 1u : 0u) << c.version << c.offline << c.caption;
        if (!c.runs)
            continue;
        const record::CallerParameters &run = command.runs().front();
        EXPECT_EQ(run.recordKey.type(), meta::RecordType::Command);
        EXPECT_EQ(run.recordKey.typeParameter(), "new_asset");
        EXPECT_EQ(run.recordKey.objectKey().objecttype(), miravolt_api::ObjectType_Asset);
        ASSERT_EQ(run.record.fields().size(), 2u);
        // The cast gives null when the field is missing or holds another type, so one check covers
        // both before the value is read.
        const auto *geography = dynamic_cast<const meta::GeographyDataValue *>(run.record.fields()["GeographyData"].get());
        ASSERT_TRUE(geography && geography->value());
        // Compared without a tolerance: the pressed coordinates must reach the command unrounded.
        EXPECT_EQ(geography->value()->latitude(), pressed.latitude);
        EXPECT_EQ(geography->value()->longitude(), pressed.longitude);
        EXPECT_TRUE(geography->value()->pin());
        const auto *permission = dynamic_cast<const meta::EnumerationValue *>(run.record.fields()["Permission"].get());
        ASSERT_TRUE(permission);
        EXPECT_EQ(permission->value(), 11);
    }
}

} // namespace map_view_state_test
