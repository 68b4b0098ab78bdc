/*
 * Turns pointer, touch, wheel and key input into taps, long presses and camera changes on the
 * controller. A press picks a phase, moves advance it, and the release decides by the phase
 * whether a tap, a double-tap zoom, a fling or nothing follows. Touch input with one finger is
 * passed through the same pointer methods, while two or more fingers run the pinch. Timers carry
 * on what outlasts an event: the long press, the wait for a second tap and the fling's frames.
 * Permissions are asked again at each step, so a gesture switched off midway stops moving the map.
 */
#include "map/canvas/core/map_gesture_recognizer.h"

#include "map/canvas/core/map_controller.h"

#include <QLineF>
#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace map {

namespace {

// Samples older than this before the release do not count for the fling's velocity, and a
// pointer that rested this long before the release does not fling at all.
constexpr std::int64_t kVelocityWindowMs = 100;
constexpr std::int64_t kStoppedBeforeReleaseMs = 40;
// The fling's speed falls by e every this many seconds.
constexpr double kFlingTimeConstant = 0.3;
// Once less than this many pixels remain, the frame covers the rest at once and the fling ends.
constexpr double kFlingRestDistance = 0.5;
// The exponential never quite arrives. This limit ends flings of more than about 393 pixels, which
// would still have over half a pixel left after two seconds.
constexpr std::int64_t kFlingLongestMs = 2000;

double lengthOf(const QPointF &vector)
{
    return std::hypot(vector.x(), vector.y());
}

// An angle difference in degrees brought into −180 … 180.
double normalizedDegrees(double degrees)
{
    // fmod keeps the sign and stays within one turn, so a single correction is enough: 350 becomes
    // -10 and -190 becomes 170.
    double d = std::fmod(degrees, 360);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

} // namespace

MapGestureRecognizer::MapGestureRecognizer(MapController &controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
}

MapGestureRecognizer::~MapGestureRecognizer()
{
    stopTimers();
    stopFling();
}

bool MapGestureRecognizer::allows(int gesture) const
{
    // An area drag blocks every gesture, whatever the flags say.
    return !m_areaDrag && m_controller.interaction().flags.testFlag(MapGesture(gesture));
}

std::int64_t MapGestureRecognizer::now() const
{
    // Wall-clock milliseconds; velocity samples, the double-tap wait and the fling all measure
    // with it.
    return meta::clock().now().toMSecsSinceEpoch();
}

double MapGestureRecognizer::slop(bool touch) const
{
    return touch ? kTouchSlop : kMouseSlop;
}

MapCamera MapGestureRecognizer::camera() const
{
    // Read anew for each step, so gestures build on moves that code made in between. It also
    // answers before the first drawing, when applyGesture ignores the result.
    return m_controller.currentCamera();
}

void MapGestureRecognizer::setAreaDrag(bool active)
{
    m_areaDrag = active;
    if (active) {
        stopFling();
        // Only phases that move the camera are ended; a plain press can still become a tap or a
        // long press. For a single pointer, Lifting ignores moves until the release.
        if (m_phase == Phase::Dragging || m_phase == Phase::DoubleTapDragging || m_phase == Phase::CursorRotating ||
            m_phase == Phase::Pinching)
            m_phase = Phase::Lifting;
    }
}

bool MapGestureRecognizer::rotationTriggered(int modifiers) const
{
    const std::set<int> &keys = m_controller.interaction().cursorKeyboardRotation.triggerKeys;
    // A key counts if keyDown reported it or if the pointer event carries its modifier. With an
    // empty trigger set nothing matches.
    for (int key : m_heldKeys)
        if (keys.count(key))
            return true;
    // Modifier bits and key codes are different values, so each pair is matched by hand.
    const auto held = [&](int modifier, int key) { return (modifiers & modifier) && keys.count(key); };
    return held(Qt::ControlModifier, Qt::Key_Control) || held(Qt::ShiftModifier, Qt::Key_Shift) ||
           held(Qt::AltModifier, Qt::Key_Alt) || held(Qt::MetaModifier, Qt::Key_Meta);
}

double MapGestureRecognizer::cursorAngle(const QPointF &position) const
{
    // Degrees clockwise from straight up, about the middle of the map.
    const QSizeF size = camera().size();
    // With x as the first argument, atan2 measures from straight down; negating and adding 180
    // gives 0 above the middle, 90 to its right, 180 below and 270 to its left.
    return -std::atan2(position.x() - size.width() / 2, position.y() - size.height() / 2) * 180 / std::numbers::pi + 180;
}

// Ends only the wait for a long press. The wait for a second tap must survive, because pointerDown
// calls this before it looks for a pending tap.
void MapGestureRecognizer::stopTimers()
{
    if (m_longPressTimer)
        m_longPressTimer->cancel();
    m_longPressTimer.reset();
}

void MapGestureRecognizer::stopFling()
{
    if (m_flingTimer)
        m_flingTimer->cancel();
    m_flingTimer.reset();
    // An empty m_fling also tells flingFrame to stop.
    m_fling.reset();
}

void MapGestureRecognizer::reportTap(const QPointF &position)
{
    m_controller.tap(position);
}

void MapGestureRecognizer::pointerDown(const PointerInput &input)
{
    stopFling();
    stopTimers();
    m_touchPointer = input.touch;
    m_pressPosition = input.position;
    m_lastPosition = input.position;
    m_samples.clear();
    m_samples.push_back(Sample{now(), input.position});
    // Cursor rotation and double-tap dragging compute from these start values rather than adding
    // up steps, so rounding doesn't pile up.
    m_startZoom = camera().zoom();
    m_startRotation = camera().rotation();
    m_rotated = false;

    // Turning with a key held is for the mouse only and takes precedence over a tap or drag.
    if (allows(int(MapGesture::Rotate)) && !input.touch && rotationTriggered(input.modifiers)) {
        m_phase = Phase::CursorRotating;
        m_startCursorAngle = cursorAngle(input.position);
        return;
    }
    // The second press must come soon after the first release and near it; otherwise it starts a
    // press of its own while the first tap keeps waiting.
    const bool secondTap = m_pendingTap && now() - m_lastTapUp <= kDoubleTapTimeout.count() &&
                           lengthOf(input.position - *m_pendingTap) <= kDoubleTapSlop;
    if (secondTap && (allows(int(MapGesture::DoubleTapZoom)) || allows(int(MapGesture::DoubleTapDragZoom)))) {
        // The first tap is now part of a double tap, so it is dropped without being reported.
        if (m_tapTimer)
            m_tapTimer->cancel();
        m_tapTimer.reset();
        m_pendingTap.reset();
        m_phase = Phase::DoubleTapPressed;
        return;
    }
    m_phase = Phase::Pressed;
    m_longPressTimer = meta::runAfter(kLongPressTimeout, this, [this] {
        m_longPressTimer.reset();
        if (m_phase != Phase::Pressed)
            return;
        m_phase = Phase::LongPressed;
        // A long press ends the wait for a second tap.
        if (m_tapTimer)
            m_tapTimer->cancel();
        // The pending tap is cleared before it is reported, so it can't be reported twice.
        if (m_pendingTap)
            reportTap(*std::exchange(m_pendingTap, std::nullopt));
        m_controller.longPress(m_pressPosition);
    });
}

void MapGestureRecognizer::pointerMove(const PointerInput &input)
{
    const QPointF delta = input.position - m_lastPosition;
    // Measured from the press rather than the last move, so slow movement adds up too.
    const bool beyondSlop = lengthOf(input.position - m_pressPosition) > slop(input.touch);
    switch (m_phase) {
    case Phase::Pressed:
        if (!beyondSlop)
            return;
        // A pointer that has left the slop can no longer become a long press.
        stopTimers();
        // Without permission to drag, the press is spent: Lifting gives neither a tap nor a move.
        m_phase = allows(int(MapGesture::Drag)) ? Phase::Dragging : Phase::Lifting;
        if (m_phase == Phase::Dragging) {
            // The drag starts from the press: the content stays under the pointer.
            m_controller.applyGesture(camera().movedBy(input.position - m_pressPosition));
            m_samples.push_back(Sample{now(), input.position});
        }
        break;
    case Phase::Dragging:
        if (!allows(int(MapGesture::Drag))) {
            m_phase = Phase::Lifting;
            break;
        }
        m_controller.applyGesture(camera().movedBy(delta));
        m_samples.push_back(Sample{now(), input.position});
        // Old samples go until the rest span at most 100 ms, but two always stay. With samples at
        // 0, 40, 90 and 130 ms the first is dropped, leaving a span of 90.
        while (m_samples.size() > 2 && m_samples.back().time - m_samples.front().time > kVelocityWindowMs)
            m_samples.pop_front();
        break;
    case Phase::DoubleTapPressed:
        if (!beyondSlop)
            return;
        // The move that leaves the slop falls through and already zooms; if dragging isn't
        // allowed, the next case breaks off at once.
        m_phase = allows(int(MapGesture::DoubleTapDragZoom)) ? Phase::DoubleTapDragging : Phase::Lifting;
        [[fallthrough]];
    case Phase::DoubleTapDragging:
        if (m_phase != Phase::DoubleTapDragging)
            break;
        if (!allows(int(MapGesture::DoubleTapDragZoom))) {
            m_phase = Phase::Lifting;
            break;
        }
        // Screen y grows downwards, so dragging down zooms in and dragging up zooms out, about the
        // point first pressed.
        m_controller.applyGesture(camera().zoomedAround(
            m_pressPosition, m_startZoom + (input.position.y() - m_pressPosition.y()) / kDoubleTapDragPixelsPerLevel));
        break;
    case Phase::CursorRotating: {
        if (!allows(int(MapGesture::Rotate))) {
            m_phase = Phase::Lifting;
            break;
        }
        // Normalizing carries the turn across the top: from 350 to 10 degrees is -340, which
        // becomes 20.
        const double travelled = normalizedDegrees(cursorAngle(input.position) - m_startCursorAngle);
        // Remembered so that the release isn't taken for a click that resets the map to north.
        if (travelled != 0)
            m_rotated = true;
        // The content turns with the cursor.
        m_controller.applyGesture(camera().withRotation(m_startRotation - travelled));
        break;
    }
    case Phase::Idle:
    case Phase::LongPressed:
    case Phase::Pinching:
    case Phase::Lifting:
        break;
    }
    // Moves within the slop return earlier and leave this at the press, so a touch tap, which is
    // released at m_lastPosition, is reported where the finger went down.
    m_lastPosition = input.position;
}

void MapGestureRecognizer::pointerUp(const PointerInput &input)
{
    stopTimers();
    // The phase is idle before anything is reported, so a callback finds the press already
    // finished.
    const Phase phase = std::exchange(m_phase, Phase::Idle);
    switch (phase) {
    case Phase::Pressed:
        // With either double-tap gesture allowed a tap is reported late, after the timeout;
        // without them it is reported at once.
        if (allows(int(MapGesture::DoubleTapZoom)) || allows(int(MapGesture::DoubleTapDragZoom))) {
            // Wait whether a second press makes this a double tap.
            if (m_pendingTap && m_tapTimer)
                reportTap(*m_pendingTap);
            // An earlier tap whose second press came too far away has just been reported; its
            // timer must not run on beside the new one.
            if (m_tapTimer)
                m_tapTimer->cancel();
            m_pendingTap = input.position;
            m_lastTapUp = now();
            m_tapTimer = meta::runAfter(kDoubleTapTimeout, this, [this] {
                m_tapTimer.reset();
                if (m_pendingTap)
                    reportTap(*std::exchange(m_pendingTap, std::nullopt));
            });
        } else {
            reportTap(input.position);
        }
        break;
    case Phase::DoubleTapPressed:
        if (allows(int(MapGesture::DoubleTapZoom)))
            m_controller.applyGesture(camera().zoomedAround(input.position, camera().zoom() + 1));
        break;
    case Phase::Dragging: {
        // A velocity needs two samples.
        if (!allows(int(MapGesture::FlingAnimation)) || m_samples.size() < 2)
            break;
        const std::int64_t released = now();
        // The pointer rested before the release, so the map stays where it was put.
        if (released - m_samples.back().time > kStoppedBeforeReleaseMs)
            break;
        const Sample &first = m_samples.front();
        const Sample &last = m_samples.back();
        const double seconds = double(last.time - first.time) / 1000;
        // Samples within the same millisecond would divide by zero.
        if (seconds <= 0)
            break;
        // In pixels per second: 60 pixels in 80 ms make 750.
        const QPointF velocity = (last.position - first.position) / seconds;
        if (lengthOf(velocity) >= kMinFlingVelocity)
            startFling(velocity);
        break;
    }
    case Phase::CursorRotating:
        if (!m_rotated && m_controller.interaction().cursorKeyboardRotation.setNorthOnClick && allows(int(MapGesture::Rotate)))
            m_controller.applyGesture(camera().withRotation(0));
        break;
    case Phase::Idle:
    case Phase::DoubleTapDragging:
    case Phase::LongPressed:
    case Phase::Pinching:
    case Phase::Lifting:
        break;
    }
    m_samples.clear();
}

// Drops the current press without a tap or fling. What a drag has already moved stays moved, and a
// tap waiting from an earlier press is still reported by its timer.
void MapGestureRecognizer::pointerCancel()
{
    stopTimers();
    m_phase = Phase::Idle;
    m_samples.clear();
}

void MapGestureRecognizer::startFling(const QPointF &velocity)
{
    double speed = lengthOf(velocity);
    // The velocity must not be zero here. The direction is taken before the cap, which limits only
    // the speed.
    const QPointF direction = velocity / speed;
    speed = std::min(speed, kMaxFlingVelocity);
    const QSizeF size = camera().size();
    Fling fling;
    fling.direction = direction;
    // A speed that falls by e every 0.3 seconds covers speed times 0.3 in total, so 1000 pixels
    // per second go 300 pixels. The map's shorter side is the limit.
    fling.distance = std::min(speed * kFlingTimeConstant, std::min(size.width(), size.height()));
    fling.start = now();
    m_fling = fling;
    m_flingTimer = meta::runAfter(kFlingFrame, this, [this] { flingFrame(); });
}

void MapGestureRecognizer::flingFrame()
{
    m_flingTimer.reset();
    // If a listener stops the fling during a frame's move, that frame still schedules the next
    // one, which ends here.
    if (!m_fling || !allows(int(MapGesture::FlingAnimation))) {
        m_fling.reset();
        return;
    }
    const std::int64_t elapsed = now() - m_fling->start;
    const double seconds = double(elapsed) / 1000;
    // The place follows from the time passed, not from the number of frames, so late frames don't
    // change the path. Of 300 pixels, about 190 are covered after 0.3 seconds.
    double reached = m_fling->distance * (1 - std::exp(-seconds / kFlingTimeConstant));
    const bool last = m_fling->distance - reached < kFlingRestDistance || elapsed >= kFlingLongestMs;
    if (last)
        reached = m_fling->distance;
    // Only the part since the last frame is applied, on top of the camera as it is now.
    const double step = reached - m_fling->travelled;
    m_fling->travelled = reached;
    if (step > 0)
        m_controller.applyGesture(camera().movedBy(m_fling->direction * step));
    if (last) {
        m_fling.reset();
        return;
    }
    m_flingTimer = meta::runAfter(kFlingFrame, this, [this] { flingFrame(); });
}

void MapGestureRecognizer::wheel(const QPointF &position, double angleDelta)
{
    if (!allows(int(MapGesture::ScrollWheelZoom)) || angleDelta == 0)
        return;
    stopFling();
    // Qt reports 120 units for one notch of a common wheel, so -240 counts as two notches back;
    // finer devices give fractions.
    const double pixels = angleDelta / 120 * kWheelPixelsPerNotch;
    // Clamped before zooming around the pointer, so at the end of the range the centre stays put
    // instead of shifting for a zoom that isn't reached.
    const double zoom = m_controller.options().clampZoom(camera().zoom() + pixels * m_controller.interaction().scrollWheelVelocity);
    m_controller.applyGesture(camera().zoomedAround(position, zoom));
}

void MapGestureRecognizer::touch(const std::vector<QPointF> &points)
{
    if (points.size() >= 2) {
        if (m_phase != Phase::Pinching) {
            // The second finger ends whatever the first had begun, including a long press about to
            // fire and a tap still waiting.
            stopTimers();
            stopFling();
            if (m_tapTimer)
                m_tapTimer->cancel();
            m_pendingTap.reset();
            m_phase = Phase::Pinching;
            m_pinch.reset();
        }
        pinch(points);
        return;
    }
    if (m_phase == Phase::Pinching) {
        // Lifting one of two fingers ends the pinch; the other moves nothing until it lifts.
        m_pinch.reset();
        m_phase = points.empty() ? Phase::Idle : Phase::Lifting;
        return;
    }
    if (points.empty()) {
        // The last finger of a finished or refused gesture lifts without a tap.
        if (m_phase == Phase::Lifting)
            m_phase = Phase::Idle;
        else if (m_phase != Phase::Idle)
            pointerUp(PointerInput{m_lastPosition, 0, true});
        return;
    }
    // An idle recognizer takes the first contact as a press; later contacts count as moves.
    if (m_phase == Phase::Idle)
        pointerDown(PointerInput{points.front(), 0, true});
    else
        pointerMove(PointerInput{points.front(), 0, true});
}

void MapGestureRecognizer::pinch(const std::vector<QPointF> &points)
{
    const QPointF a = points[0];
    const QPointF b = points[1];
    const QPointF middle = (a + b) / 2;
    const double distance = lengthOf(b - a);
    const double angle = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / std::numbers::pi;
    // The first call only records where the fingers are; changes are measured from the next one
    // on.
    if (!m_pinch) {
        Pinch start;
        start.startMiddle = middle;
        start.startDistance = distance;
        start.startAngle = angle;
        start.lastMiddle = middle;
        m_pinch = start;
        return;
    }
    Pinch &p = *m_pinch;
    const InteractionOptions &options = m_controller.interaction();
    // Fingers twice as far apart give log2(2) = 1, one zoom level. Fingers on the same spot count
    // as no change, which avoids a division by zero.
    const double zoomDelta = p.startDistance > 0 && distance > 0 ? std::log2(distance / p.startDistance) : 0;
    const double angleDelta = normalizedDegrees(angle - p.startAngle);
    const double moved = lengthOf(middle - p.startMiddle);
    const bool raced = options.enableMultiFingerGestureRace;
    // In a race the first movement to pass its threshold shuts out the others until the pinch
    // ends. If several pass in the same event, moving comes before zooming and zooming before
    // turning.
    const auto free = [&](bool self) { return !raced || self || !(p.moving || p.zooming || p.rotating); };
    if (!p.moving && free(false) && allows(int(MapGesture::PinchMove)) && moved >= options.pinchMoveThreshold)
        p.moving = true;
    if (!p.zooming && free(false) && allows(int(MapGesture::PinchZoom)) && std::abs(zoomDelta) >= options.pinchZoomThreshold)
        p.zooming = true;
    if (!p.rotating && free(false) && allows(int(MapGesture::Rotate)) && std::abs(angleDelta) >= options.rotationThreshold)
        p.rotating = true;

    // The steps build on one local camera, so listeners hear of one change per event instead of up
    // to three.
    MapCamera next = camera();
    if (p.moving && allows(int(MapGesture::PinchMove)))
        next = next.movedBy(middle - p.lastMiddle);
    if (p.zooming && allows(int(MapGesture::PinchZoom)))
        next = next.zoomedAround(middle, m_controller.options().clampZoom(next.zoom() + zoomDelta - p.lastZoomDelta));
    // The finger angle grows clockwise on screen while a positive rotation turns the content
    // anticlockwise, hence the minus.
    if (p.rotating && allows(int(MapGesture::Rotate)))
        next = next.rotatedAround(middle, next.rotation() - (angleDelta - p.lastAngleDelta));
    // Kept up to date even while a threshold isn't reached, so the map starts smoothly from there
    // instead of jumping by the amount already moved.
    p.lastMiddle = middle;
    p.lastZoomDelta = zoomDelta;
    p.lastAngleDelta = angleDelta;
    if (!(next == camera()))
        m_controller.applyGesture(next);
}

void MapGestureRecognizer::keyDown(int key)
{
    // Held keys are looked at only when a press begins; letting go during a cursor rotation
    // doesn't end it.
    m_heldKeys.insert(key);
}

void MapGestureRecognizer::keyUp(int key)
{
    m_heldKeys.erase(key);
}

} // namespace map

#include "moc_map_gesture_recognizer.cpp"
