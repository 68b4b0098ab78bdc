#pragma once

// A left-button drag over the record form's background, without widgets: once the pointer has
// moved the platform's drag distance from its press the content follows it, and a drag that
// started with the form at its top and ends widgets::pullDistance or more lower is a pull.

#include <QPoint>

#include <optional>

namespace form {

class BackgroundDrag {
public:
    enum class End {
        Click, // no press seen, or the pointer never left the press: the release goes on
        Drag,  // the content followed the pointer: the release is no click
        Pull,  // refreshes: the release is no click either
    };

    explicit BackgroundDrag(int startDistance) : m_startDistance(startDistance) {}

    // A press at `at` with the content scrolled to `scroll`; `atTop`: as far up as it goes.
    void press(QPoint at, QPoint scroll, bool atTop);
    // The scroll position that keeps the content under the pointer at `at`; none while no press
    // was seen or the pointer is still within the drag distance of it.
    std::optional<QPoint> move(QPoint at);
    // Ends the press.
    End release(QPoint at);
    bool pressed() const { return m_press.has_value(); }

private:
    int m_startDistance;
    std::optional<QPoint> m_press;
    QPoint m_scroll;
    bool m_atTop = false;
    bool m_dragging = false;
};

} // namespace form
