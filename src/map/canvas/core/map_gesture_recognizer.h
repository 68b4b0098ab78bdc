#pragma once

// Turns pointer, wheel, touch and key input on a map into camera changes and into taps and
// long presses, as the controller's interaction options allow. Timing (long press, double tap,
// the coasting of a fling) runs on meta::clock(). Offsets are logical pixels from the map's
// top-left corner.
//
// - A press that moves beyond the slop drags the map; released while still moving faster than
//   50 px/s it coasts on (a fling), slowing down, at most the map's shorter side.
// - A press held 500 ms without moving is a long press; a press released in place is a tap,
//   reported once the double-tap time (300 ms) has passed without a second press when double
//   tap zoom is on, at once otherwise.
// - A second press within 300 ms and 100 px of a tap zooms in by one level around it when
//   released in place, and zooms with the pointer's vertical travel while it drags (a level
//   per 100 px, down zooms in).
// - The wheel zooms around the cursor: a notch (120 eighths of a degree) is 60 px of scrolling
//   at the options' scroll-wheel velocity (0.3 levels at 0.005).
// - Two fingers move, zoom and turn the map about their middle, each once it passes its
//   threshold and from then on without a jump; with the gesture race only the first to pass.
// - With a trigger key held, a drag turns the map by the angle the cursor travels about the
//   middle of the map, and a click without a turn sets north up again.
// While an area drag runs no gesture moves the map.

#include "map/canvas/core/map_camera.h"

#include "meta/runtime/clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointF>

#include <deque>
#include <optional>
#include <set>
#include <vector>

namespace map {

class MapController;

struct PointerInput {
    QPointF position;
    // Keyboard modifiers held (Qt::KeyboardModifiers as an int), read with the tracked keys
    // for the rotation trigger.
    int modifiers = 0;
    bool touch = false;
};

class MapGestureRecognizer : public QObject {
    Q_OBJECT

public:
    explicit MapGestureRecognizer(MapController &controller, QObject *parent = nullptr);
    ~MapGestureRecognizer() override;

    void setAreaDrag(bool active);
    bool areaDrag() const { return m_areaDrag; }

    // The primary button (or one finger) went down, moved, came up; a cancel forgets the
    // press without a tap.
    void pointerDown(const PointerInput &input);
    void pointerMove(const PointerInput &input);
    void pointerUp(const PointerInput &input);
    void pointerCancel();
    // Eighths of a degree, positive when the wheel turns away from the user (zoom in).
    void wheel(const QPointF &position, double angleDelta);
    // The fingers on the map at every touch change; none when the last one lifted. One finger
    // acts as the pointer, two or more pinch.
    void touch(const std::vector<QPointF> &points);
    void keyDown(int key);
    void keyUp(int key);

    bool isFlinging() const { return bool(m_fling); }

    static constexpr meta::Duration kLongPressTimeout{500};
    static constexpr meta::Duration kDoubleTapTimeout{300};
    static constexpr meta::Duration kFlingFrame{16};
    static constexpr double kDoubleTapSlop = 100;
    static constexpr double kMouseSlop = 2;
    static constexpr double kTouchSlop = 18;
    static constexpr double kMinFlingVelocity = 50;
    static constexpr double kMaxFlingVelocity = 8000;
    static constexpr double kWheelPixelsPerNotch = 60;
    static constexpr double kDoubleTapDragPixelsPerLevel = 100;

private:
    enum class Phase { Idle, Pressed, Dragging, DoubleTapPressed, DoubleTapDragging, LongPressed, CursorRotating, Pinching, Lifting };
    struct Sample {
        std::int64_t time;
        QPointF position;
    };
    struct Pinch {
        QPointF startMiddle;
        double startDistance = 0;
        double startAngle = 0;
        QPointF lastMiddle;
        double lastZoomDelta = 0;
        double lastAngleDelta = 0;
        bool moving = false;
        bool zooming = false;
        bool rotating = false;
    };
    struct Fling {
        QPointF direction;
        double distance = 0;
        double travelled = 0;
        std::int64_t start = 0;
    };

    bool allows(int gesture) const;
    std::int64_t now() const;
    double slop(bool touch) const;
    bool rotationTriggered(int modifiers) const;
    double cursorAngle(const QPointF &position) const;
    void stopTimers();
    void stopFling();
    void startFling(const QPointF &velocity);
    void flingFrame();
    void reportTap(const QPointF &position);
    void pinch(const std::vector<QPointF> &points);
    MapCamera camera() const;

    MapController &m_controller;
    Phase m_phase = Phase::Idle;
    bool m_areaDrag = false;
    bool m_touchPointer = false;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    double m_startZoom = 0;
    double m_startRotation = 0;
    double m_startCursorAngle = 0;
    bool m_rotated = false;
    std::deque<Sample> m_samples;
    std::optional<QPointF> m_pendingTap;
    std::int64_t m_lastTapUp = 0;
    meta::Timer m_longPressTimer;
    meta::Timer m_tapTimer;
    meta::Timer m_flingTimer;
    std::optional<Fling> m_fling;
    std::optional<Pinch> m_pinch;
    std::set<int> m_heldKeys;
};

} // namespace map
