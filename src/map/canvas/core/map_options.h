#pragma once

// How a map starts and which gestures it answers: the initial camera, the zoom range that
// every camera change is kept within, the colour shown where no tile is drawn, and the
// interaction options with the thresholds that start a two-finger gesture.

#include "meta/values/lat_lng.h"

#include <QFlags>
#include <QtCore/qnamespace.h>

#include <cstdint>
#include <set>

namespace map {

enum class MapGesture : std::uint16_t {
    None = 0,
    Drag = 1 << 0,
    FlingAnimation = 1 << 1,
    PinchMove = 1 << 2,
    PinchZoom = 1 << 3,
    DoubleTapZoom = 1 << 4,
    DoubleTapDragZoom = 1 << 5,
    ScrollWheelZoom = 1 << 6,
    Rotate = 1 << 7,
    All = 0xff,
};
Q_DECLARE_FLAGS(MapGestures, MapGesture)
Q_DECLARE_OPERATORS_FOR_FLAGS(MapGestures)

// Rotation with a held key and the cursor: while one of the trigger keys is held, dragging
// turns the map by the angle the cursor travels about the map's middle, and a click without a
// turn sets north up again.
struct CursorKeyboardRotationOptions {
    // Qt key codes; by default Control, Shift and Alt (either side).
    std::set<int> triggerKeys = defaultTriggerKeys();
    bool setNorthOnClick = true;

    static std::set<int> defaultTriggerKeys();
};

struct InteractionOptions {
    MapGestures flags = MapGesture::All;
    // A two-finger gesture starts once it passes its threshold: the fingers' line turned by
    // this many degrees, the zoom changed by this many levels, their middle moved this many
    // pixels.
    double rotationThreshold = 20;
    double pinchZoomThreshold = 0.5;
    double pinchMoveThreshold = 40;
    // Zoom levels per pixel of wheel scrolling.
    double scrollWheelVelocity = 0.005;
    // With a race the first two-finger gesture to pass its threshold keeps the others off.
    bool enableMultiFingerGestureRace = false;
    CursorKeyboardRotationOptions cursorKeyboardRotation;

    bool allows(MapGesture gesture) const { return flags.testFlag(gesture); }
};

struct MapOptions {
    meta::LatLng initialCenter;
    double initialZoom = 13;
    double initialRotation = 0;
    double minZoom = 0;
    double maxZoom = 21;
    // ARGB.
    std::uint32_t backgroundColor = 0xFFE0E0E0;
    InteractionOptions interaction;

    // The zoom brought into minZoom … maxZoom.
    double clampZoom(double zoom) const;
};

} // namespace map
