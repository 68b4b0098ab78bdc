/*
 * Keeps the current page index between 0 and length - 1; moves go through one private step that
 * stores the old index before it emits `changed`.
 */
#include "widgets/tabs/tab_controller.h"

#include <algorithm>

namespace widgets {

namespace {

int clampIndex(int index, int length)
{
    // The inner maximum keeps the upper bound at 0 for an empty set, as `std::clamp` needs ordered
    // bounds.
    return std::clamp(index, 0, std::max(0, length - 1));
}

} // namespace

TabController::TabController(int length, int initialIndex, QObject *parent)
    : QObject(parent), m_length(std::max(0, length)), m_index(clampIndex(initialIndex, m_length)),
      m_previousIndex(m_index)
{
}

void TabController::animateTo(int index)
{
    move(index, true);
}

void TabController::setIndex(int index)
{
    move(index, false);
}

void TabController::setLength(int length)
{
    m_length = std::max(0, length);
    const int index = clampIndex(m_index, m_length);
    if (index != m_index)
        move(index, false);
}

void TabController::move(int index, bool animated)
{
    index = clampIndex(index, m_length);
    if (index == m_index)
        return;
    m_previousIndex = m_index;
    m_index = index;
    m_animating = animated;
    Q_EMIT changed();
}

} // namespace widgets

#include "moc_tab_controller.cpp"
