/*
 * Keeps a stack of routes and shows it: pages are direct children, while a dialog sits inside an
 * overlay that dims the whole area. push adds a route and removeAt takes one away; both lay out
 * the stack again and emit routesChanged. A pop and the deletion of a route from elsewhere both
 * end in removeAt, which fulfils the route's completion through the event queue. The static
 * lookups climb the parent chain and, except for nearest, supply a fallback navigator when they
 * find none.
 */
#include "widgets/navigation/navigator.h"

#include "widgets/theme/theme_style_sheet.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace widgets {

namespace {

// The barrier of a dialog: the navigator's area darkened, the dialog centred on it.
class DialogOverlay final : public QWidget {
public:
    DialogOverlay(QWidget *dialog, QWidget *parent) : QWidget(parent), m_dialog(dialog)
    {
        setObjectName(QStringLiteral("dialogBarrier"));
        setAttribute(Qt::WA_StyledBackground, true);
        // Black with alpha 0x8A, 138 of 255, is about 54 percent opaque. The id selector keeps the
        // rule off the dialog's own widgets.
        setStyleSheet(QStringLiteral("#dialogBarrier { background: %1; }").arg(cssColor(QColor::fromRgba(0x8A000000))));
        // As a child, the dialog is deleted together with the overlay.
        dialog->setParent(this);
    }

    QWidget *dialog() const { return m_dialog; }

    void place()
    {
        if (!m_dialog)
            return;
        // The size hint is raised to the minimum size, then cut to the overlay. In an overlay 800
        // wide, a dialog 500 wide lands at x = 150.
        QSize size = m_dialog->sizeHint().expandedTo(m_dialog->minimumSize()).boundedTo(this->size());
        if (m_dialog->maximumWidth() < size.width())
            size.setWidth(m_dialog->maximumWidth());
        m_dialog->resize(size);
        m_dialog->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    }

    std::function<void()> onBarrierTap;

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_dialog && !m_dialog->geometry().contains(event->position().toPoint()) && onBarrierTap)
            onBarrierTap();
    }
    // Accepting the press keeps it from passing on to the navigator and makes the matching release
    // arrive here, where a tap is judged.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    QPointer<QWidget> m_dialog;
};

} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator()
{
    // Routes go with the navigator; their waiters learn it once the event loop turns.
    for (Route &r : m_routes)
        if (r.widget)
            disconnect(r.widget, nullptr, this, nullptr);
    for (Route &r : m_routes) {
        // The queued call holds its own copy and is posted to qApp, because the navigator is gone
        // when it runs.
        meta::Completion<> closed = r.closed;
        QMetaObject::invokeMethod(qApp, [closed]() mutable { closed.complete(); }, Qt::QueuedConnection);
    }
}

meta::Completion<> Navigator::push(QWidget *route, RouteOptions options)
{
    Route r{route, nullptr, options, {}};
    if (options.dialog) {
        auto *overlay = new DialogOverlay(route, this);
        overlay->onBarrierTap = [this, route, dismissible = options.barrierDismissible] {
            // Only a tap on the top dialog's barrier may pop; otherwise pop() would remove some
            // other route.
            if (dismissible && topRoute() == route)
                pop();
        };
        r.overlay = overlay;
    } else {
        route->setParent(this);
    }
    connect(route, &QObject::destroyed, this, &Navigator::routeDestroyed);
    m_routes.push_back(r);
    // An empty fallback is hidden and may have an outdated size, so it takes the window's area and
    // comes to the front before the layout.
    if (m_fallback) {
        if (QWidget *p = parentWidget())
            setGeometry(p->rect());
        show();
        raise();
    }
    layoutRoutes();
    Q_EMIT routesChanged();
    return r.closed;
}

bool Navigator::pop()
{
    if (m_routes.empty())
        return false;
    removeAt(m_routes.size() - 1);
    return true;
}

bool Navigator::canPop() const
{
    // A single page in an ordinary navigator gives false; a single dialog, or a single page in a
    // fallback, gives true. pop() does not ask this itself and would remove the last page too.
    return m_routes.size() > 1 || (m_routes.size() == 1 && (m_routes.back().options.dialog || m_fallback));
}

QWidget *Navigator::topRoute() const
{
    return m_routes.empty() ? nullptr : m_routes.back().widget.data();
}

bool Navigator::topIsDialog() const
{
    return !m_routes.empty() && m_routes.back().options.dialog;
}

QWidget *Navigator::routeOf(const QWidget *widget) const
{
    // Climbing from the widget itself makes a route its own answer. Routes of a navigator nested
    // inside are not in m_routes, so the climb passes them until it meets one of this navigator's.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        for (const Route &r : m_routes)
            if (r.widget == w)
                return r.widget;
    return nullptr;
}

bool Navigator::isDialogRoute(const QWidget *route) const
{
    for (const Route &r : m_routes)
        if (r.widget == route)
            return r.options.dialog;
    return false;
}

bool Navigator::isInTopRoute(const QWidget *widget) const
{
    QWidget *route = routeOf(widget);
    return route && route == topRoute();
}

Navigator *Navigator::nearest(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *n = qobject_cast<Navigator *>(const_cast<QWidget *>(w)))
            return n;
    return nullptr;
}

namespace {

Navigator *fallbackOf(QWidget *context)
{
    QWidget *window = context ? context->window() : nullptr;
    if (window) {
        if (auto *existing = window->findChild<Navigator *>(QStringLiteral("fallbackNavigator"), Qt::FindDirectChildrenOnly))
            return existing;
    }
    auto *n = new Navigator(window);
    // Replaces the name set by the constructor; the lookup above finds the fallback by it, so a
    // window's fallback is reused.
    n->setObjectName(QStringLiteral("fallbackNavigator"));
    return n;
}

} // namespace

Navigator *Navigator::of(QWidget *context)
{
    if (Navigator *n = nearest(context))
        return n;
    Navigator *fallback = fallbackOf(context);
    fallback->m_fallback = true;
    // A child that was not hidden explicitly would appear when its window is shown, so an empty
    // fallback is hidden here.
    if (!fallback->m_routes.size())
        fallback->hide();
    return fallback;
}

Navigator *Navigator::rootOf(QWidget *context)
{
    // The climb goes on after a match, so the last navigator found, the outermost, wins.
    Navigator *outer = nullptr;
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *n = qobject_cast<Navigator *>(w))
            outer = n;
    return outer ? outer : of(context);
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRoutes();
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    // No layout manages the fallback, so it follows its parent's size through this filter. The
    // event is passed on, not consumed.
    if (m_fallback && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Navigator::layoutRoutes()
{
    if (m_fallback && parentWidget()) {
        parentWidget()->removeEventFilter(this);
        parentWidget()->installEventFilter(this);
    }
    // The top page and every dialog above it show; pages below the top page are hidden.
    std::size_t topPage = m_routes.size();
    // Without a page, topPage keeps the value m_routes.size(), which the visibility test below
    // reads as "show every dialog".
    for (std::size_t i = m_routes.size(); i-- > 0;)
        if (!m_routes[i].options.dialog) {
            topPage = i;
            break;
        }
    for (std::size_t i = 0; i < m_routes.size(); ++i) {
        Route &r = m_routes[i];
        QWidget *shown = r.options.dialog ? r.overlay.data() : r.widget.data();
        if (!shown)
            continue;
        shown->setGeometry(rect());
        // For page, dialog, page, dialog at 0 to 3, topPage is 2: routes 2 and 3 show, 0 and 1 are
        // hidden. Raising them in stack order leaves the last one in front.
        const bool visible = r.options.dialog ? (topPage == m_routes.size() || i > topPage) : i == topPage;
        shown->setVisible(visible);
        if (visible)
            shown->raise();
        // Only push sets an overlay, and it is a DialogOverlay, so the cast holds. An unchanged
        // geometry sends no resize event, so the dialog is placed explicitly.
        if (r.options.dialog)
            static_cast<DialogOverlay *>(shown)->place();
    }
}

void Navigator::removeAt(std::size_t index)
{
    // Copied before the erase, since the widget, overlay and completion are still needed below.
    Route r = m_routes[index];
    m_routes.erase(m_routes.begin() + std::ptrdiff_t(index));
    if (r.widget)
        disconnect(r.widget, &QObject::destroyed, this, &Navigator::routeDestroyed);
    // For a dialog the overlay goes, taking the dialog with it; it is removed even when the dialog
    // itself is already deleted.
    QWidget *gone = r.overlay ? r.overlay.data() : r.widget.data();
    if (gone) {
        // Hiding the focus widget hands the focus on to the next input of the page below,
        // and an input that opens its picker on focus would open it (or ask its guard again):
        // the focus is taken first.
        if (QWidget *focused = QApplication::focusWidget(); focused && gone->isAncestorOf(focused))
            focused->clearFocus();
        gone->hide();
        // The pop may come from a handler inside this route, such as a button's click, so the
        // deletion waits for the event loop.
        gone->deleteLater();
    }
    layoutRoutes();
    if (m_fallback && m_routes.empty())
        hide();
    meta::Completion<> closed = r.closed;
    QMetaObject::invokeMethod(qApp, [closed]() mutable { closed.complete(); }, Qt::QueuedConnection);
    Q_EMIT routesChanged();
}

void Navigator::routeDestroyed(QObject *object)
{
    // QPointers are cleared before destroyed is emitted, so the null test is what finds the route.
    for (std::size_t i = 0; i < m_routes.size(); ++i)
        if (m_routes[i].widget == object || !m_routes[i].widget) {
            removeAt(i);
            return;
        }
}

} // namespace widgets

#include "moc_navigator.cpp"
