/*
 * Holds the drawer's collapsed flag and width as process-wide observables. resizedMenuWidth only
 * computes a width; the caller has to store it.
 */
#include "widgets/navigation/drawer_width.h"

#include <algorithm>

namespace widgets {

void ObservableReal::set(double value)
{
    // Setting an equal value emits no signal.
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT changed(value);
}

ObservableFlag &isMenuCollapsed()
{
    static ObservableFlag flag(false);
    return flag;
}

ObservableReal &menuListWidth()
{
    static ObservableReal width(expandedMenuWidth);
    return width;
}

void collapseMenu()
{
    // The width changes first, so listeners of the flag already read the new one.
    menuListWidth().set(collapsedMenuWidth);
    isMenuCollapsed().set(true);
}

void expandMenu()
{
    menuListWidth().set(expandedMenuWidth);
    isMenuCollapsed().set(false);
}

double resizedMenuWidth(double width, double delta)
{
    if (width < minimumMenuWidth)
        return width;
    // 650 dragged by 100 gives 700.
    return std::clamp(width + delta, minimumMenuWidth, maximumMenuWidth);
}

} // namespace widgets

#include "moc_drawer_width.cpp"
