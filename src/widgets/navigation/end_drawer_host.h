#pragma once

// A page whose frame has an end drawer (the panel of tasks at its right edge that a "Tasks"
// button opens). The record views' "Tasks" button asks the nearest such page above it.

class QWidget;

namespace widgets {

class EndDrawerHost {
public:
    virtual ~EndDrawerHost() = default;
    // The page's frame has an end drawer now.
    virtual bool hasEndDrawer() const = 0;
    // Shows the end drawer; nothing without one.
    virtual void openEndDrawer() = 0;
};

// The nearest host among `context` and the widgets above it; null without one.
EndDrawerHost *nearestEndDrawerHost(const QWidget *context);

} // namespace widgets
