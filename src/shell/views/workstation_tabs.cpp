#include "shell/views/workstation_tabs.h"

#include "widgets/tabs/tab.h"
#include "widgets/tabs/tab_view.h"

#include <QVBoxLayout>

namespace shell {

widgets::Tab viewTab(const Tab &tab, PageNavigationController *controller)
{
    widgets::Tab shown;
    shown.key = tab.key;
    shown.text = tab.title;
    shown.icon = tab.icon;
    // The controller names its close glyphs by their Fluent code points; the tab view draws
    // Material glyphs, so the home tab's mark is the Material home icon.
    shown.closeIcon = widgets::materialIcon(tab.closeGlyph == homeTabCloseGlyph ? QStringLiteral("home")
                                                                               : QStringLiteral("close"));
    shown.semanticLabel = tab.semanticLabel;
    shown.body = tab.body;
    QPointer<PageNavigationController> owner = controller;
    const quint64 key = tab.key;
    shown.onClosed = [owner, key] {
        if (owner)
            owner->handleCloseTab(key);
    };
    return shown;
}

WorkstationTabView::WorkstationTabView(PageNavigationController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_view(new widgets::TabView(this))
{
    setObjectName(QStringLiteral("workstationTabView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    m_view->setOnChanged([this](int index) {
        if (m_controller)
            m_controller->changeFocusToIndex(index);
    });
    m_view->setOnReorder([this](int from, int to) {
        if (m_controller)
            m_controller->swapElements(from, to);
    });
    if (controller) {
        connect(controller, &PageNavigationController::changed, this, &WorkstationTabView::sync);
        // A new tab's page is made in the tab body, where it will show.
        controller->setPagePlace(m_view->body());
    }
    sync();
}

WorkstationTabView::~WorkstationTabView()
{
    // The pages belong to the controller: they outlive the view, and so do those made in the
    // tab body whose tabs are still waiting.
    widgets::TabBody *body = m_view->body();
    if (m_controller && m_controller->pagePlace() == body) {
        m_controller->setPagePlace(nullptr);
        for (QWidget *page : m_controller->waitingPages())
            if (page->parent() == body) {
                page->setParent(nullptr);
                page->setUpdatesEnabled(true);
            }
    }
    while (body->count() > 0) {
        QWidget *page = body->widget(0);
        body->removeWidget(page);
        page->hide();
        page->setParent(nullptr);
        page->setUpdatesEnabled(true);
    }
}

void WorkstationTabView::sync()
{
    if (!m_controller)
        return;
    std::vector<widgets::Tab> tabs;
    for (const Tab &tab : m_controller->openTabs())
        tabs.push_back(viewTab(tab, m_controller));
    // Only the shown page takes updates. A change of page switches the tab body's updates off
    // and on again, which walks every widget below it each way: every open tab's page. With
    // the body's updates off through the change, and every other page's kept off, only the
    // page that goes and the page that comes are walked, once each.
    widgets::TabBody *body = m_view->body();
    const bool updating = body->updatesEnabled();
    if (updating)
        body->setUpdatesEnabled(false);
    m_view->setTabs(std::move(tabs), m_controller->focusedIndex());
    for (QObject *child : body->children())
        if (auto *page = qobject_cast<QWidget *>(child); page && !page->isWindow())
            page->setUpdatesEnabled(page == body->currentWidget());
    if (updating)
        body->setUpdatesEnabled(true);
}

} // namespace shell

#include "moc_workstation_tabs.cpp"
