#pragma once

// The registry of the open diary lists (`diaries`): one refresh function per action id, so
// that another screen (the new-diary form, a tile's delete) can ask the open list of an
// action to reload.

#include <functional>
#include <map>

namespace actions {

class DiariesController {
public:
    using Refresh = std::function<void()>;

    // Stores `refresh` under the action id, replacing an earlier one; returns it.
    Refresh addDiary(int actionId, Refresh refresh);
    // Removes the entry; returns the removed function, empty when there was none.
    Refresh removeDiary(int actionId);
    // Runs the function of the action id (which starts a load and returns); nothing without one.
    void refresh(int actionId) const;
    bool contains(int actionId) const { return m_refreshes.count(actionId) > 0; }

private:
    std::map<int, Refresh> m_refreshes;
};

// The run's registry, made on first use.
DiariesController &diaries();

} // namespace actions
