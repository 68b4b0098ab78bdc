#pragma once

// A stack of routes: pages, each filling the navigator, and modal dialogs, each an overlay over
// the navigator's area with a barrier that closes it when the dialog is dismissible. The top
// route is the one the user works in. A context without a navigator above it gets the
// window's fallback navigator, which covers the window only while it holds a route.

#include "meta/runtime/async.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace widgets {

struct RouteOptions {
    bool dialog = false;
    // A tap on the barrier closes the dialog.
    bool barrierDismissible = true;
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // Puts `route` on top and takes it; the completion is fulfilled (after the current event)
    // once the route has gone, by a pop or otherwise.
    meta::Completion<> push(QWidget *route, RouteOptions options = {});
    // Removes the top route; false when there is none.
    bool pop();
    // More than one route, or a dialog on top.
    bool canPop() const;
    int routeCount() const { return int(m_routes.size()); }
    QWidget *topRoute() const;
    bool topIsDialog() const;

    // The route `widget` lies in; null when it lies in none of this navigator.
    QWidget *routeOf(const QWidget *widget) const;
    bool isDialogRoute(const QWidget *route) const;
    // Whether `widget` lies in this navigator's top route.
    bool isInTopRoute(const QWidget *widget) const;

    // The nearest navigator above `context` (a widget in one of its routes, or the navigator
    // itself); else the fallback navigator of the context's window.
    static Navigator *of(QWidget *context);
    // The outermost navigator above `context`; else the fallback navigator of its window.
    static Navigator *rootOf(QWidget *context);
    // The nearest navigator above `context`, or null (no fallback).
    static Navigator *nearest(const QWidget *context);

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Route {
        QPointer<QWidget> widget;
        // The overlay holding a dialog; null for a page.
        QPointer<QWidget> overlay;
        RouteOptions options;
        meta::Completion<> closed;
    };

    void layoutRoutes();
    void removeAt(std::size_t index);
    void routeDestroyed(QObject *object);

    bool m_fallback = false;
    std::vector<Route> m_routes;
};

} // namespace widgets
