#pragma once

// What the tab controller of the workstation layout offers the close navigation; the root
// view provides it (meta::provide) to everything below it.

namespace widgets {

class PageNavigation {
public:
    virtual ~PageNavigation() = default;
    // Removes the focused tab unless it holds the home page, then focuses the tab before it.
    virtual void closeCurrentTab() = 0;
    // Closes every tab but the home tab.
    virtual void clearAllTabs() = 0;
};

} // namespace widgets
