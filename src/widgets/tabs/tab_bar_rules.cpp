/*
 * Picks the border widths and fills of secondary tabs from their direction, selection and hover,
 * and keeps one process-wide hover index and row height whose setters emit `changed` after storing
 * a value that differs.
 */
#include "widgets/tabs/tab_bar_rules.h"

#include <algorithm>

namespace widgets::tab_bar {

Borders iconTabBorders(bool vertical, bool selected)
{
    if (vertical)
        return {1, selected ? 0 : 1, 1, 1};
    return {1, 2, 1, selected ? 0 : 1};
}

Borders titleTabBorders(bool vertical, bool selected)
{
    if (vertical)
        return {1, selected ? 0 : 1, 1, 2};
    return {1, 2, 1, selected ? 0 : 1};
}

QColor iconTabFill(bool selected, bool hovered, const QColor &secondaryTabFill)
{
    if (selected)
        return selectedFill;
    return hovered ? hoveredFill : secondaryTabFill;
}

QColor titleTabFill(bool selected, int index, int hoveredIndex, const QColor &secondaryTabFill)
{
    if (selected)
        return selectedFill;
    return index == hoveredIndex ? hoveredFill : secondaryTabFill;
}

int initialTabIndex(int initialIndex)
{
    // A negative index such as -1 becomes 0. There is no upper bound here, since the page count is
    // not known.
    return std::max(0, initialIndex);
}

int tabPageContentHeight(int offeredHeight)
{
    return offeredHeight - pageViewBarAllowance;
}

void TitleTabState::setHoveredIndex(int index)
{
    if (index == m_hoveredIndex)
        return;
    m_hoveredIndex = index;
    Q_EMIT changed();
}

void TitleTabState::setRowHeight(qreal height)
{
    if (height == m_rowHeight)
        return;
    m_rowHeight = height;
    Q_EMIT changed();
}

TitleTabState &titleTabState()
{
    // Built on the first call; later calls return the same object, so all bars share its values.
    static TitleTabState state;
    return state;
}

} // namespace widgets::tab_bar

#include "moc_tab_bar_rules.cpp"
