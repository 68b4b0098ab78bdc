#pragma once

// Work the first screen does not need waits until the window has painted it once.

#include <functional>

class QWidget;

namespace app {

// Runs `work` once, on the event loop's turn after the first paint of `window` or of a widget
// inside it (the paint runs to its end first).
void runAfterFirstPaint(QWidget &window, std::function<void()> work);

} // namespace app
