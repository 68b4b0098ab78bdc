/*
 * Maps action ids to callbacks in one shared registry; removing or running an unknown id does
 * nothing.
 */
#include "actions/diaries_controller.h"

namespace actions {

DiariesController::Refresh DiariesController::addDiary(int actionId, Refresh refresh)
{
    m_refreshes[actionId] = refresh;
    return refresh;
}

DiariesController::Refresh DiariesController::removeDiary(int actionId)
{
    const auto found = m_refreshes.find(actionId);
    if (found == m_refreshes.end())
        return {};
    // Moved out before the erase, which destroys the map's own copy, so the caller still receives
    // a usable function.
    Refresh removed = std::move(found->second);
    m_refreshes.erase(found);
    return removed;
}

void DiariesController::refresh(int actionId) const
{
    const auto found = m_refreshes.find(actionId);
    if (found == m_refreshes.end() || !found->second)
        return;
    // A copy: the function may replace its own entry.
    const Refresh refresh = found->second;
    refresh();
}

DiariesController &diaries()
{
    static DiariesController registry;
    return registry;
}

} // namespace actions
