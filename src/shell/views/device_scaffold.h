#pragma once

// The frame of every session state's content: a nested page stack of its own, the drawer at
// the left when the window is wide, and the client-wide width class and workstation latch
// (widgets::deviceWidth(), widgets::workstationMode()), of which it is the only writer.

#include "widgets/observable_values.h"

#include <QStackedWidget>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace shell {

// Wider than this many pixels is Wide.
inline constexpr int wideWidthThreshold = 940;

// "DeviceWidth." followed by the value's name.
QString deviceWidthText(widgets::DeviceWidth width);

// The width class of a width; none (no screen information) is Unknown.
widgets::DeviceWidth selectDeviceWidth(std::optional<int> width);

// How long a pushed page takes to fade in over the one below.
inline constexpr std::chrono::milliseconds pageTransitionDuration{100};

// A stack of pages: push, replace, pop. Pops remove the page's route from the route list.
class PageStack : public QStackedWidget {
    Q_OBJECT

public:
    explicit PageStack(QWidget *parent = nullptr);

    void push(QWidget *page);
    void replace(QWidget *page);
    // Pops the top page when there is one below it; answers whether it did.
    bool pop();
    bool canPop() const { return count() > 1; }
    // Whether `widget` lies in the top page.
    bool isInTopRoute(const QWidget *widget) const;
    QWidget *top() const { return currentWidget(); }

Q_SIGNALS:
    void popped(QWidget *page);
};

class DeviceScaffold : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<QWidget *(QWidget *parent)>;

    DeviceScaffold(Builder builder, Builder drawerBuilder, QWidget *parent = nullptr);
    ~DeviceScaffold() override;

    // The nearest scaffold above `widget`, or null; never throws.
    static DeviceScaffold *of(const QWidget *widget);
    // With a scaffold above: whether the shared class is Wide; else the screen's width.
    static bool isWide(const QWidget *widget);
    // True without a scaffold above, or while the shared class is Narrow.
    static bool isModal(const QWidget *widget);
    // The setting enableDesktopLayout is on (true only for a stored true).
    static bool forWorkstation();
    // True on every desktop platform.
    static bool isDesktop() { return true; }

    // Null when this scaffold lies in a page of another (its content is then built directly).
    PageStack *nestedNavigator() const { return m_navigator; }
    QWidget *drawer() const { return m_drawer; }
    widgets::DeviceWidth lastWidth() const { return m_lastWidth; }

    // The back key: pops the nested navigator first; answers false when it had nothing to pop,
    // so that the outer navigator may.
    bool handlePop();

    // Measures the width now (what runs after each frame that changed the layout).
    void updateLayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scheduleLayout();
    void placeDrawer();

    Builder m_builder;
    Builder m_drawerBuilder;
    PageStack *m_navigator = nullptr;
    QWidget *m_drawer = nullptr;
    QHBoxLayout *m_row = nullptr;
    widgets::DeviceWidth m_lastWidth = widgets::DeviceWidth::Narrow;
    bool m_layoutScheduled = false;
};

} // namespace shell
