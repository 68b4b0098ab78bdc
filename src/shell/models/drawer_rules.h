#pragma once

// The rules of the drawer frames, without widgets: the rows of the navigation panel menu, the
// end drawer's width, collapse control and hover opening.

#include "meta/runtime/clock.h"
#include "widgets/navigation/drawer_width.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <vector>

namespace shell {

// The end drawer's width, shared with the record pages' task drawer.
inline constexpr double expandedTaskDrawerWidth = 304.0;
inline constexpr double collapsedTaskDrawerWidth = 55.0;
widgets::ObservableReal &taskDrawerWidth();

// How long the pointer rests on a collapsed end drawer before it opens.
inline constexpr std::chrono::seconds endDrawerHoverDelay{1};

enum class NavigationMenuItem { Stash, Divider, Help, Logging, SignOut, ContextTool };

struct NavigationMenuRow {
    NavigationMenuItem item;
    QString title;
    bool enabled = true;
    // A tap first closes the drawer when it is modal.
    bool closesModalDrawer = true;
};

std::vector<NavigationMenuRow> navigationMenuRows(bool connected, bool offline, bool featuresInDevelopment);

// The end drawer is collapsed while its width is at most 55.
bool endDrawerCollapsed(double width);

enum class CollapseControl { None, CollapseRow, ExpandSquare };
// Nothing while open by hover, else the row that collapses or the square that expands.
CollapseControl endDrawerCollapseControl(double width, bool openByHover);

// Opens a collapsed end drawer once the pointer has rested on it for a second, and puts the
// width back when it leaves. The timer is bound to this object.
class EndDrawerHover final : public QObject {
    Q_OBJECT
public:
    explicit EndDrawerHover(QObject *parent = nullptr);
    ~EndDrawerHover() override;

    void enter();
    void exit();
    bool openByHover() const { return m_openByHover; }

Q_SIGNALS:
    void changed();

private:
    bool m_openByHover = false;
    double m_remembered = expandedTaskDrawerWidth;
    meta::Timer m_timer;
};

} // namespace shell
