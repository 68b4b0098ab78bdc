/*
 * Converts between a table's scroll offset and the thumb's place on its bar, in both directions.
 * The ranges come from setMetrics, and until it gives a positive view extent scrolledBy does
 * nothing. After that scrolledBy moves the thumb with the content, while dragBy moves the content
 * with the thumb.
 */
#include "lists/horizontal_thumb.h"

#include <algorithm>

namespace lists {

void HorizontalThumb::setMetrics(double viewExtent, double barWidth, double minimum)
{
    m_viewExtent = std::max(0.0, viewExtent);
    m_barWidth = barWidth;
    // std::clamp needs a low bound no greater than its high one, so the minimum is capped at the
    // view extent.
    m_minimum = std::min(minimum, m_viewExtent);
    m_thumbOffset = std::clamp(m_thumbOffset, 0.0, barExtent());
    m_viewOffset = std::clamp(m_viewOffset, m_minimum, m_viewExtent);
}

double HorizontalThumb::barExtent() const
{
    return std::max(0.0, m_barWidth - thumbWidth);
}

bool HorizontalThumb::visible(double currentOffset) const
{
    const double before = currentOffset - m_minimum;
    const double after = m_viewExtent - currentOffset;
    return before > 1e-10 || after > 1e-10;
}

void HorizontalThumb::scrolledBy(double delta)
{
    if (m_dragging || m_viewExtent <= 0)
        return;
    // With a bar 360 wide and a view extent of 1500 the thumb has 300 to move in, so a delta of 50
    // moves it by 10. dragBy applies the inverse ratio.
    m_thumbOffset = std::clamp(m_thumbOffset + barExtent() * delta / m_viewExtent, 0.0, barExtent());
    m_viewOffset = std::clamp(m_viewOffset + delta, m_minimum, m_viewExtent);
}

double HorizontalThumb::dragBy(double dx, double currentOffset)
{
    const double extent = barExtent();
    m_thumbOffset = std::clamp(m_thumbOffset + dx, 0.0, extent);
    if (extent <= 0 || m_viewExtent <= 0)
        return m_viewOffset = std::clamp(currentOffset, m_minimum, m_viewExtent);
    m_viewOffset = std::clamp(currentOffset + dx * m_viewExtent / extent, m_minimum, m_viewExtent);
    return m_viewOffset;
}

} // namespace lists
