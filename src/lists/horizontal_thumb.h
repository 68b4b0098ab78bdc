#pragma once

// The rules of the draggable horizontal thumb of a wide table: where the 60-wide thumb stands
// on its bar for the table's horizontal scroll position, how wheel and scroll deltas move it,
// and where a drag of the thumb scrolls the table.

namespace lists {

class HorizontalThumb {
public:
    static constexpr double thumbWidth = 60;
    static constexpr double thumbHeight = 9;

    // `viewExtent`: the largest scroll offset (0 while unknown); `barWidth`: the bar's width;
    // `minimum`: the smallest scroll offset.
    void setMetrics(double viewExtent, double barWidth, double minimum = 0);

    // The thumb shows while there is more than 1e-10 of content beside the visible part.
    bool visible(double currentOffset) const;
    double thumbOffset() const { return m_thumbOffset; }
    double viewOffset() const { return m_viewOffset; }
    bool dragging() const { return m_dragging; }
    // The room the thumb moves in: the bar's width less the thumb; never below 0.
    double barExtent() const;

    // The content scrolled horizontally by `delta` (ignored while dragging).
    void scrolledBy(double delta);
    void startDrag() { m_dragging = true; }
    void endDrag() { m_dragging = false; }
    // The thumb dragged by `dx` from the content's current offset; answers the offset the
    // content jumps to.
    double dragBy(double dx, double currentOffset);

private:
    double m_viewExtent = 0;
    double m_barWidth = 0;
    double m_minimum = 0;
    double m_thumbOffset = 0;
    double m_viewOffset = 0;
    bool m_dragging = false;
};

} // namespace lists
