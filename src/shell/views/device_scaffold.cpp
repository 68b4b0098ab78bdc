/*
 * Builds a content area from two builder callbacks and adjusts it as the measured width changes. A
 * resize, a show or a settings change schedules one measurement after the frame; a wide result
 * goes into the shared width value, whose change signal makes a scaffold with its own page stack
 * add or remove its drawer. The stack fades in pages pushed over others and announces a pop before
 * the page is destroyed. The static queries climb the parent chain to find the scaffold around a
 * widget.
 */
#include "shell/views/device_scaffold.h"

#include "meta/runtime/async.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScreen>

namespace shell {

QString deviceWidthText(widgets::DeviceWidth width)
{
    switch (width) {
    case widgets::DeviceWidth::Unknown:
        return QStringLiteral("DeviceWidth.Unknown");
    case widgets::DeviceWidth::Narrow:
        return QStringLiteral("DeviceWidth.Narrow");
    case widgets::DeviceWidth::Wide:
        break;
    }
    return QStringLiteral("DeviceWidth.Wide");
}

widgets::DeviceWidth selectDeviceWidth(std::optional<int> width)
{
    // The boundary itself is Narrow: 940 gives Narrow, 941 gives Wide.
    if (!width)
        return widgets::DeviceWidth::Unknown;
    return *width > wideWidthThreshold ? widgets::DeviceWidth::Wide : widgets::DeviceWidth::Narrow;
}

PageStack::PageStack(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("nestedNavigator"));
}

void PageStack::push(QWidget *page)
{
    addWidget(page);
    setCurrentWidget(page);
    // A page pushed over another fades in.
    if (count() > 1 && !page->graphicsEffect()) {
        // The first page appears at once, and a page that brings its own graphics effect keeps it.
        // Effect and animation are children of the page, so they go with it if it is popped during
        // the fade.
        auto *effect = new QGraphicsOpacityEffect(page);
        effect->setOpacity(0);
        page->setGraphicsEffect(effect);
        auto *animation = new QPropertyAnimation(effect, "opacity", page);
        animation->setDuration(int(pageTransitionDuration.count()));
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QPropertyAnimation::finished, page, [page, effect] {
            if (page->graphicsEffect() == effect)
                page->setGraphicsEffect(nullptr);
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void PageStack::replace(QWidget *page)
{
    QWidget *old = currentWidget();
    // Pushing before removing keeps the stack from being empty in between. An old page leaves
    // without the popped signal, unlike in pop().
    push(page);
    if (old) {
        removeWidget(old);
        old->deleteLater();
    }
}

bool PageStack::pop()
{
    if (!canPop())
        return false;
    QWidget *page = widget(count() - 1);
    // removeWidget does not delete, so listeners of popped still get a live page; deleteLater
    // destroys it once control returns to the event loop. With three pages, widget(2) leaves and
    // index 1 becomes current.
    removeWidget(page);
    setCurrentIndex(count() - 1);
    Q_EMIT popped(page);
    page->deleteLater();
    return true;
}

bool PageStack::isInTopRoute(const QWidget *w) const
{
    const QWidget *page = currentWidget();
    return page && w && (w == page || page->isAncestorOf(w));
}

DeviceScaffold::DeviceScaffold(Builder builder, Builder drawerBuilder, QWidget *parent)
    : QWidget(parent), m_builder(std::move(builder)), m_drawerBuilder(std::move(drawerBuilder))
{
    setObjectName(QStringLiteral("deviceScaffold"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // A scaffold in a page of another: the content only.
    if (parent && of(parent)) {
        // m_navigator stays null on this path, which makes handlePop answer false and placeDrawer
        // do nothing.
        m_row->addWidget(m_builder(this));
        return;
    }
    m_navigator = new PageStack(this);
    m_navigator->push(m_builder(m_navigator));
    m_row->addWidget(m_navigator, 1);
    placeDrawer();
    connect(&widgets::deviceWidth(), &widgets::DeviceWidthValue::changed, this, [this] { placeDrawer(); });
    connect(&meta::SettingsStore::instance(), &meta::StoreBase::changed, this, [this] { scheduleLayout(); });
}

DeviceScaffold::~DeviceScaffold() = default;

DeviceScaffold *DeviceScaffold::of(const QWidget *widget)
{
    // The search starts at the parent, so a scaffold is never its own result.
    for (QObject *p = widget ? widget->parent() : nullptr; p; p = p->parent()) {
        if (auto *scaffold = qobject_cast<DeviceScaffold *>(p))
            return scaffold;
    }
    return nullptr;
}

bool DeviceScaffold::isWide(const QWidget *widget)
{
    if (of(widget))
        return widgets::deviceWidth().value() == widgets::DeviceWidth::Wide;
    const QScreen *screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const std::optional<int> width = screen ? std::optional(screen->size().width()) : std::nullopt;
    return selectDeviceWidth(width) == widgets::DeviceWidth::Wide;
}

bool DeviceScaffold::isModal(const QWidget *widget)
{
    return !of(widget) || widgets::deviceWidth().value() == widgets::DeviceWidth::Narrow;
}

bool DeviceScaffold::forWorkstation()
{
    return meta::getSetting(&meta::enableDesktopLayout).value_or(false);
}

bool DeviceScaffold::handlePop()
{
    return m_navigator && m_navigator->pop();
}

void DeviceScaffold::placeDrawer()
{
    if (!m_navigator)
        return;
    // Unknown shows the drawer too. Each showing builds a new one, so state held in its widgets
    // does not survive Narrow.
    const bool show = m_drawerBuilder && widgets::deviceWidth().value() != widgets::DeviceWidth::Narrow;
    if (show && !m_drawer) {
        m_drawer = m_drawerBuilder(this);
        m_row->insertWidget(0, m_drawer, 0);
    } else if (!show && m_drawer) {
        m_row->removeWidget(m_drawer);
        delete m_drawer;
        m_drawer = nullptr;
    }
}

void DeviceScaffold::scheduleLayout()
{
    if (m_layoutScheduled)
        return;
    m_layoutScheduled = true;
    meta::afterFrame(this, [this] {
        // Cleared before measuring, so that a change caused by updateLayout can schedule another
        // pass.
        m_layoutScheduled = false;
        updateLayout();
    });
}

void DeviceScaffold::updateLayout()
{
    // A hidden scaffold measures as Unknown and keeps its last class. Narrow is remembered but not
    // published: widths of 1000, 800 and 1000 pixels store Wide, Narrow, Wide and write the shared
    // values twice, both times as Wide.
    const widgets::DeviceWidth width = selectDeviceWidth(isVisible() ? std::optional(this->width()) : std::nullopt);
    if (width == widgets::DeviceWidth::Unknown || width == m_lastWidth)
        return;
    m_lastWidth = width;
    // Workstation mode, once on, stays on for the run, and so does the Wide class.
    if (width == widgets::DeviceWidth::Wide) {
        widgets::workstationMode().set(true);
        widgets::deviceWidth().set(widgets::DeviceWidth::Wide);
    }
}

void DeviceScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleLayout();
}

void DeviceScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleLayout();
}

} // namespace shell

#include "moc_device_scaffold.cpp"
