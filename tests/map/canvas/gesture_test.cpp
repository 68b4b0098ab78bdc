// The gesture recognizer over a drawn controller and a fake clock: each gesture as a sequence
// of inputs and the camera it leaves, each flag switching its gesture off, the area drag, taps,
// long presses and the rotation with a held key.
#include "map/canvas/core/map_controller.h"
#include "map/canvas/core/map_gesture_recognizer.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace map;
using testing_support::FakeClock;

namespace {

// Feeds raw pointer, key, wheel and touch input to a recognizer and looks at the camera its
// controller ends up with. Time passes only when a test advances the fake clock, so taps, long
// presses and coasting need no real waiting. The main test is a table whose rows run with all
// gestures on, with the row's own flag off, and with all on during an area drag. This point begins
// in the middle of the view, so where it shows afterwards gives the pan in pixels.
const meta::LatLng kStart{-37.8136, 144.9631};
const QPointF kMiddle(400, 300);

// Members are built in the order declared: the recognizer needs the controller, and the clock
// outlives both. The callbacks capture this, so a fixture must stay where it was built.
struct GestureFixture {
    FakeClock clock;
    MapController controller{MapOptions{kStart, 16}};
    MapGestureRecognizer recognizer{controller};
    std::vector<QPointF> taps, longPresses;
    int gestureChanges = 0;

    explicit GestureFixture(MapGestures flags = MapGesture::All)
    {
        InteractionOptions interaction;
        interaction.flags = flags;
        controller.setInteraction(interaction);
        controller.setViewportSize(QSizeF(800, 600));
        controller.markDrawn();
        controller.enableCallbacks(MapCallbacks{
            [this](const QPointF &at, const meta::LatLng &) { taps.push_back(at); },
            [this](const QPointF &at, const meta::LatLng &) { longPresses.push_back(at); },
            [this](const MapCamera &, bool gesture) { gestureChanges += gesture ? 1 : 0; },
        });
    }
    const MapCamera &camera() const { return controller.currentCamera(); }
    void press(QPointF at, int modifiers = 0) { recognizer.pointerDown({at, modifiers}); }
    void move(QPointF at, int modifiers = 0) { recognizer.pointerMove({at, modifiers}); }
    void release(QPointF at) { recognizer.pointerUp({at}); }
    void after(int ms) { clock.advance(meta::Duration(ms)); }
    // A drag; with a rest before the release it does not coast on.
    void drag(QPointF from, QPointF to, int steps = 5, int msPerStep = 10, int restMs = 0)
    {
        press(from);
        // The wait comes before each move, so the last move lands on the target right at the
        // release unless a rest follows. With 5 steps, a drag by (100, 40) goes in moves of (20,
        // 8).
        for (int i = 1; i <= steps; ++i) {
            after(msPerStep);
            move(from + (to - from) * (double(i) / steps));
        }
        after(restMs);
        release(to);
    }
    // Where the starting centre now shows on screen.
    QPointF startOnScreen() const { return camera().latLngToScreen(kStart); }
};

} // namespace

TEST(GestureTest, EachGestureMovesTheCameraAndItsFlagSwitchesItOff)
{
    struct Case {
        std::string name;
        MapGesture flag;
        std::function<void(GestureFixture &)> act;
        // The camera the gesture left, checked against the starting one.
        std::function<void(const GestureFixture &)> check;
    };
    const std::vector<Case> cases{
        {"drag pans", MapGesture::Drag,
         [](GestureFixture &f) {
             // The 100 ms rest ends the movement, so the start point shows at exactly the drag's
             // offset, (500, 340), even after three more seconds.
             f.drag(kMiddle, kMiddle + QPointF(100, 40), 5, 10, 100);
             f.after(3000);
         },
         [](const GestureFixture &f) {
             EXPECT_NEAR(f.startOnScreen().x(), 500, 1e-6);
             EXPECT_NEAR(f.startOnScreen().y(), 340, 1e-6);
         }},
        {"a fling coasts on", MapGesture::FlingAnimation,
         [](GestureFixture &f) {
             // The pointer covers 20 px every 10 ms and is released without a rest. The drag alone
             // would leave the start point at 600, so anything beyond that is coasting.
             f.drag(kMiddle, kMiddle + QPointF(200, 0), 10, 10);
             f.after(3000);
         },
         [](const GestureFixture &f) {
             EXPECT_GT(f.startOnScreen().x(), 600 + 1);
             EXPECT_FALSE(f.recognizer.isFlinging());
         }},
        {"the wheel zooms around the cursor", MapGesture::ScrollWheelZoom,
         [](GestureFixture &f) { f.recognizer.wheel(QPointF(100, 100), 120); },
         [](const GestureFixture &f) { EXPECT_NEAR(f.camera().zoom(), 16.3, 1e-9); }},
        {"a double tap zooms in", MapGesture::DoubleTapZoom,
         [](GestureFixture &f) {
             f.press(kMiddle);
             f.release(kMiddle);
             f.after(100);
             f.press(kMiddle);
             f.release(kMiddle);
         },
         [](const GestureFixture &f) { EXPECT_EQ(f.camera().zoom(), 17); }},
        {"double-tap-drag zooms", MapGesture::DoubleTapDragZoom,
         [](GestureFixture &f) {
             f.press(kMiddle);
             f.release(kMiddle);
             f.after(100);
             f.press(kMiddle);
             f.move(kMiddle + QPointF(0, 50));
             f.release(kMiddle + QPointF(0, 50));
         },
         [](const GestureFixture &f) { EXPECT_NEAR(f.camera().zoom(), 16.5, 1e-9); }},
        {"pinch moves", MapGesture::PinchMove,
         [](GestureFixture &f) {
             // Each call passes all fingers now on the screen, and an empty list lifts them. Their
             // distance stays 200 px, so only the midpoint moves: 400, 430, 450, 480.
             f.recognizer.touch({QPointF(300, 300), QPointF(500, 300)});
             f.recognizer.touch({QPointF(330, 300), QPointF(530, 300)});
             EXPECT_NEAR(f.startOnScreen().x(), 400, 1e-6) << "30 px is below the threshold";
             f.recognizer.touch({QPointF(350, 300), QPointF(550, 300)});
             f.recognizer.touch({QPointF(380, 300), QPointF(580, 300)});
             f.recognizer.touch({});
         },
         // The travel before the threshold is not made up for: 20 px then 30 px.
         [](const GestureFixture &f) { EXPECT_NEAR(f.startOnScreen().x(), 450, 1e-6); }},
        {"pinch zooms", MapGesture::PinchZoom,
         [](GestureFixture &f) {
             // The distance doubles from 200 to 400 px, and log2(2) is one level. The first step
             // counts in full, unlike the travel lost when a pinch moves.
             f.recognizer.touch({QPointF(300, 300), QPointF(500, 300)});
             f.recognizer.touch({QPointF(250, 300), QPointF(550, 300)});
             f.recognizer.touch({QPointF(200, 300), QPointF(600, 300)});
             f.recognizer.touch({});
         },
         [](const GestureFixture &f) { EXPECT_NEAR(f.camera().zoom(), 17, 1e-9); }},
        {"the rotation starts beyond its threshold", MapGesture::Rotate,
         [](GestureFixture &f) {
             // Turned 15°: below the threshold, nothing turns.
             const auto at = [](double degrees) {
                 // The two fingers sit opposite each other, 100 px from the middle. Midpoint and
                 // distance stay the same, so neither pan nor zoom joins in. Screen y points down,
                 // so growing degrees turn clockwise.
                 const double a = degrees * M_PI / 180;
                 return std::vector<QPointF>{kMiddle - QPointF(100 * std::cos(a), 100 * std::sin(a)),
                                             kMiddle + QPointF(100 * std::cos(a), 100 * std::sin(a))};
             };
             f.recognizer.touch(at(0));
             f.recognizer.touch(at(15));
             EXPECT_EQ(f.camera().rotation(), 0);
             // The turn counts from the last position below the threshold: 15 to 25 and 25 to 30
             // give 15 degrees, not 30.
             f.recognizer.touch(at(25));
             f.recognizer.touch(at(30));
             f.recognizer.touch({});
         },
         // Fingers turning clockwise turn the content with them, from the threshold on.
         [](const GestureFixture &f) { EXPECT_NEAR(f.camera().rotation(), -15, 1e-6); }},
        {"a held key and the cursor rotate", MapGesture::Rotate,
         [](GestureFixture &f) {
             f.recognizer.keyDown(Qt::Key_Control);
             // From straight above the middle to straight right of it is a quarter turn around
             // (400, 300).
             f.press(QPointF(400, 100));
             f.move(QPointF(600, 300));
             f.release(QPointF(600, 300));
             f.recognizer.keyUp(Qt::Key_Control);
         },
         [](const GestureFixture &f) { EXPECT_NEAR(std::abs(f.camera().rotation()), 90, 1e-6); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            GestureFixture on;
            const MapCamera before = on.camera();
            c.act(on);
            c.check(on);
            EXPECT_FALSE(on.camera() == before);
            EXPECT_GT(on.gestureChanges, 0);
        }
        // The first pass runs the row without its flag; the second keeps all flags and lets the
        // area drag hold the gestures back. Expectations inside act run here too and still hold,
        // as they say that nothing has moved yet.
        for (const bool areaDrag : {false, true}) {
            GestureFixture off(areaDrag ? MapGestures(MapGesture::All) : MapGestures(MapGesture::All) & ~MapGestures(c.flag));
            off.recognizer.setAreaDrag(areaDrag);
            const MapCamera before = off.camera();
            c.act(off);
            // Only the coasting is gone; the drag itself still pans by its 200 px, so the check
            // for an unchanged camera does not apply.
            if (c.flag == MapGesture::FlingAnimation && !areaDrag) {
                EXPECT_NEAR(off.startOnScreen().x(), 600, 1e-6) << "the drag without its coasting";
                continue;
            }
            if (c.flag == MapGesture::DoubleTapZoom && !areaDrag)
                continue; // The second press still zooms by dragging; released in place it does nothing.
            // Without rotation a drag with a held key pans; the camera keeps its rotation.
            const bool onlyRotation = c.flag == MapGesture::Rotate && !areaDrag;
            EXPECT_TRUE((onlyRotation || (off.camera().zoom() == before.zoom() && off.camera().center() == before.center())) &&
                        off.camera().rotation() == before.rotation())
                << (areaDrag ? "during an area drag" : "with the flag off");
        }
    }
}

TEST(GestureTest, TapsLongPressesAndNorthOnClick)
{
    GestureFixture f;
    f.press(QPointF(10, 20));
    f.release(QPointF(10, 20));
    EXPECT_TRUE(f.taps.empty()) << "waits whether a second tap follows";
    f.after(300);
    EXPECT_EQ(f.taps, std::vector<QPointF>{QPointF(10, 20)});

    f.press(QPointF(50, 60));
    // The long press fires at 500 ms while the pointer is still down: nothing at 499, one entry a
    // millisecond later.
    f.after(499);
    EXPECT_TRUE(f.longPresses.empty());
    f.after(1);
    EXPECT_EQ(f.longPresses, std::vector<QPointF>{QPointF(50, 60)});
    f.release(QPointF(50, 60));
    // Longer than the 300 ms a tap was given above, so a delayed tap would have shown up by now.
    f.after(400);
    EXPECT_EQ(f.taps.size(), 1u) << "a long press is no tap";

    // Without double tap zoom a tap is reported at once.
    GestureFixture quick(MapGestures(MapGesture::All) & ~MapGestures(MapGesture::DoubleTapZoom | MapGesture::DoubleTapDragZoom));
    quick.press(kMiddle);
    quick.release(kMiddle);
    EXPECT_EQ(quick.taps.size(), 1u);

    // A click with a trigger key and no turn sets north up again.
    ASSERT_TRUE(f.controller.rotate(40).isSuccess());
    // The key arrives as a modifier of the press, without a keyDown. Press and release at one
    // place mean no turn, so the 40 degrees drop to 0 instead of being rotated further.
    f.press(QPointF(100, 100), Qt::ShiftModifier);
    f.release(QPointF(100, 100));
    EXPECT_EQ(f.camera().rotation(), 0);
}
