/*
 * Pure calculations for the tab strip, keeping no state between calls: a drag first gets its slot
 * from the item centres, then turns that slot into tab indexes, while the other functions stand
 * alone.
 */
#include "widgets/tabs/tab_view_rules.h"

#include <algorithm>

namespace widgets::tab_strip {

StripLayout stripLayout(qreal stripWidth, int tabCount)
{
    StripLayout layout;
    // Keeps the division below defined when there are no tabs.
    const int count = std::max(tabCount, 1);
    layout.preferredWidth = std::clamp(stripWidth / count, minTabWidth, maxTabWidth);
    layout.homeWidth = layout.preferredWidth / 1.5;
    // Uses the clamped width: at 1000 wide, four tabs clamp to 240 and need 960, over the 886
    // left, so they overflow; three need 720 and fit.
    layout.overflow = layout.preferredWidth * tabCount > stripWidth - buttonReserve;
    layout.closeAllMenu = tabCount > 1;
    return layout;
}

bool dividerShown(int index, int currentIndex, int tabCount)
{
    return index != currentIndex - 1 && index != currentIndex && index != tabCount - 1;
}

qreal closingWidth(std::optional<qreal> renderedWidth, int tabCount, qreal dividerThickness, qreal preferredWidth)
{
    if (!renderedWidth)
        return preferredWidth;
    return *renderedWidth + (tabCount - 1) * dividerThickness - 2 * dividerThickness;
}

std::pair<int, int> reorderIndexes(int from, int to)
{
    // List position 0 is tab 1, hence the added one. Moving towards the end, `to` still counts the
    // dragged item, which cancels it: (0, 2) gives tabs 1 and 2.
    if (to <= from)
        return {from + 1, to + 1};
    return {from + 1, to};
}

int dropSlot(int from, const std::vector<qreal> &centres, qreal draggedCentre)
{
    int before = 0;
    for (int i = 0; i < int(centres.size()); ++i)
        if (i != from && centres[std::size_t(i)] < draggedCentre)
            ++before;
    // In the convention, a slot towards the end counts the dragged item still in its place.
    return before >= from ? before + 1 : before;
}

std::optional<int> digitShortcutTarget(int digit, int tabCount)
{
    if (tabCount <= 0)
        return std::nullopt;
    if (digit == 9)
        return tabCount - 1;
    const int index = digit - 1;
    if (digit < 1 || digit > 8 || index > tabCount - 1)
        return std::nullopt;
    return index;
}

bool tabsChangedAfterCount(bool flag, int before, int after)
{
    if (after < before)
        return true;
    if (after > before)
        return false;
    // An equal count, as after a reorder, keeps the earlier flag.
    return flag;
}

} // namespace widgets::tab_strip
