#pragma once

// Small widgets that follow their owner's life or an observable object: a run-once-after-the-
// first-frame helper, a delayed fade-in, a hoverable link, the drag handle between panes and
// a builder that rebuilds on every change of a notifier.

#include "meta/runtime/clock.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

namespace widgets {

// Runs a callback once, after the first frame in which its owner was built; never reset.
class OnWidgetBuiltMiddleware {
public:
    // The first call registers `onWidgetBuilt` to run after the current frame (not once
    // `context` is gone); later calls do nothing.
    void call(QObject *context, std::function<void()> onWidgetBuilt);
    bool built() const { return m_built; }

private:
    bool m_built = false;
};

// `child` at opacity 0; after its first frame it waits `delay`, then becomes visible, its
// opacity rising linearly to 1 over `duration`. Timed on meta::clock().
class FadeInAnimation final : public QWidget {
    Q_OBJECT
public:
    FadeInAnimation(QWidget *child, meta::Duration delay, meta::Duration duration, QWidget *parent = nullptr);

    qreal opacity() const;
    bool visibleFlag() const { return m_visible; }

private:
    void start();
    void step();

    QGraphicsOpacityEffect *m_effect;
    meta::Duration m_delay;
    meta::Duration m_duration;
    OnWidgetBuiltMiddleware m_middleware;
    bool m_visible = false;
    QDateTime m_startedAt;
    meta::Timer m_timer;
};

// "Don't have your account details?" in 0xFF3375CC, weight 600, underlined while the mouse
// is over it, with the pointing-hand cursor; a click runs `onTap`.
class HoverableLink final : public QLabel {
    Q_OBJECT
public:
    explicit HoverableLink(std::function<void()> onTap, QWidget *parent = nullptr);
    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);

    std::function<void()> m_onTap;
    bool m_hovered = false;
};

// The 10-pixel strip between two panes with the drag-handle glyph turned upright and the
// column-resize cursor; horizontal drags are handed to `onDragUpdate` as the x movement.
class DraggableResizeWidget final : public QWidget {
    Q_OBJECT
public:
    explicit DraggableResizeWidget(std::function<void(int dx)> onDragUpdate, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::function<void(int)> m_onDragUpdate;
    int m_lastX = 0;
};

// An observable object: it tells its listeners when it changes.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

// Builds its content from the notifier, and again on each of its changes.
class ChangeNotifierBuilder final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *parent, ChangeNotifier *notifier)>;
    ChangeNotifierBuilder(ChangeNotifier *notifier, Builder builder, QWidget *parent = nullptr);

    // Follows `notifier` from now on, and no longer the old one.
    void setNotifier(ChangeNotifier *notifier);
    QWidget *content() const { return m_content; }
    int builds() const { return m_builds; }

private:
    void rebuild();

    QPointer<ChangeNotifier> m_notifier;
    Builder m_builder;
    QMetaObject::Connection m_connection;
    QWidget *m_content = nullptr;
    int m_builds = 0;
};

} // namespace widgets
