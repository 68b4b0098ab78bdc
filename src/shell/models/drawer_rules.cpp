/*
 * Works out the menu rows and the end drawer's collapse state from plain arguments, and widens the
 * drawer for a resting pointer. EndDrawerHover::enter() arms a timer, its callback remembers the
 * width and sets 304, and exit() cancels the wait or puts the width back. The width is shared
 * through taskDrawerWidth(), so hovering also moves the record pages' task drawer.
 */
#include "shell/models/drawer_rules.h"

#include "form/task_drawer_model.h"

namespace shell {

widgets::ObservableReal &taskDrawerWidth()
{
    // One width for the end drawer and every record's task drawer.
    return form::kTaskDrawerWidth();
}

std::vector<NavigationMenuRow> navigationMenuRows(bool connected, bool offline, bool featuresInDevelopment)
{
    std::vector<NavigationMenuRow> rows;
    if (connected) {
        rows.push_back({NavigationMenuItem::Stash, QStringLiteral("Stash")});
        rows.push_back({NavigationMenuItem::Divider, {}});
    }
    rows.push_back({NavigationMenuItem::Help, QStringLiteral("Help")});
    rows.push_back({NavigationMenuItem::Logging, QStringLiteral("Logging")});
    // Offline, the row stays in the menu but is disabled.
    rows.push_back({NavigationMenuItem::SignOut, QStringLiteral("Sign out"), !offline});
    if (featuresInDevelopment) {
        rows.push_back({NavigationMenuItem::Divider, {}});
        rows.push_back({NavigationMenuItem::ContextTool, QStringLiteral("Context Tool"), true, false});
    }
    return rows;
}

bool endDrawerCollapsed(double width)
{
    return width <= collapsedTaskDrawerWidth;
}

CollapseControl endDrawerCollapseControl(double width, bool openByHover)
{
    // Width decides before hover does: at 55 the square shows even with openByHover true, while at
    // 304 a hover gives None.
    const bool expanded = !endDrawerCollapsed(width);
    if (openByHover && expanded)
        return CollapseControl::None;
    return expanded ? CollapseControl::CollapseRow : CollapseControl::ExpandSquare;
}

EndDrawerHover::EndDrawerHover(QObject *parent) : QObject(parent) {}

EndDrawerHover::~EndDrawerHover()
{
    if (m_timer)
        m_timer->cancel();
}

void EndDrawerHover::enter()
{
    if (!endDrawerCollapsed(taskDrawerWidth().value()))
        return;
    // Entering again restarts the full second.
    if (m_timer)
        m_timer->cancel();
    m_timer = meta::runAfter(endDrawerHoverDelay, this, [this] {
        m_timer.reset();
        // Set before the width, so code reacting to the new width already reads openByHover() as
        // true.
        m_openByHover = true;
        m_remembered = taskDrawerWidth().value();
        taskDrawerWidth().set(expandedTaskDrawerWidth);
        Q_EMIT changed();
    });
}

void EndDrawerHover::exit()
{
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    if (!m_openByHover)
        return;
    m_openByHover = false;
    taskDrawerWidth().set(m_remembered);
    Q_EMIT changed();
}

} // namespace shell

#include "moc_drawer_rules.cpp"
