#pragma once

// What the bars at the top of pages need of screens built elsewhere: the action builders of
// the home tabs, the application controller, the pinned items, the home route and the object
// page marker. Each is a small interface or hook that the owning screen installs.

#include <QList>
#include <QObject>

#include <functional>

class QWidget;

namespace widgets {

// The app-bar actions of one home tab. It tells its listeners (`changed`) when its actions
// change; the tabbed app bar then builds them again.
class TabAppBarBuildersBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The action widgets for the bar at `context`; the bar takes them.
    virtual QList<QWidget *> buildActionBar(QWidget *context) = 0;

Q_SIGNALS:
    void changed();
};

// The application controller as the bars see it: a change signal and whether the navigation
// drawer is locked open. The root provides it (meta::provide) to the views below it.
class AppControllerBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool drawerLockedOpen() const = 0;

Q_SIGNALS:
    void changed();
};

// Marks the active pinned item inactive; the pinned-items store installs it. Without one
// nothing happens.
using PinnedItemDeactivator = std::function<void()>;
void setActivePinnedItemInactive();
PinnedItemDeactivator setPinnedItemDeactivator(PinnedItemDeactivator deactivator);

// Opens the home page; the route table installs it. Without one it prints.
using HomeOpener = std::function<void(QWidget *context)>;
void showHome(QWidget *context);
HomeOpener setHomeOpener(HomeOpener opener);

// The object page marks its root; the bars inside it show its own actions.
void markObjectPage(QWidget *page);
bool insideObjectPage(const QWidget *widget);

} // namespace widgets
