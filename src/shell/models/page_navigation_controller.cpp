#include "shell/models/page_navigation_controller.h"

#include "api/helpers/financial_utilities.h"
#include "form/record_will_pop.h"
#include "shell/start_up.h"
#include "meta/log/console.h"
#include "meta/runtime/provider_boundary.h"
#include "meta/settings/notifications.h"
#include "record/header_service.h"
#include "shell/models/notification_store.h"
#include "widgets/icons/font_style_icon.h"
#include "widgets/icons/object_type_icon.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace shell {

namespace {

// Long enough for the next tab to be drawn first.
constexpr std::chrono::milliseconds closedPageDelay{30};

QCoro::Task<TitleIconData> headerTitle(QString title, miravolt_api::ObjectKey key)
{
    try {
        QCoro::Task<std::optional<miravolt_api::ObjectHeader>> fetch = record::fetchHeader(key.objecttype(), key.int32value(), true);
        const std::optional<miravolt_api::ObjectHeader> header = co_await std::move(fetch);
        if (!header)
            co_return TitleIconData{title, std::nullopt};
        TitleIconData data{QString::fromStdString(header->objectname()), std::nullopt};
        if (!header->icondata().empty())
            data.icon = widgets::parseIconData(QString::fromStdString(header->icondata()), 18);
        co_return data;
    } catch (const std::exception &e) {
        meta::consolePrint(std::string("could not fetch the header for the tab: ") + e.what());
    }
    co_return TitleIconData{title, std::nullopt};
}

// The closed page's next part goes, and on the turn after it the next, until only the page is
// left, which goes then. Each goes through deleteLater, for the reason removeAt gives.
void takeApart(QWidget *closed)
{
    auto *page = dynamic_cast<TabClosedPage *>(closed);
    QWidget *part = page ? page->nextPartToTakeApart() : nullptr;
    if (!part) {
        closed->deleteLater();
        return;
    }
    QObject::connect(part, &QObject::destroyed, closed,
                     [closed] { QTimer::singleShot(0, closed, [closed] { takeApart(closed); }); });
    part->deleteLater();
}

} // namespace

PageNavigationController::PageNavigationController(QObject *parent, TitleSource titleSource, HomePageTest isHomePage)
    : QObject(parent), m_titleSource(titleSource ? std::move(titleSource) : TitleSource(headerTitle)),
      m_isHomePage(isHomePage ? std::move(isHomePage)
                              : HomePageTest([](const QWidget *page) { return page && page->property("homePage").toBool(); }))
{
}

PageNavigationController::~PageNavigationController()
{
    for (Tab &tab : m_tabs)
        if (tab.body && !tab.body->parent())
            delete tab.body;
}

QCoro::Task<TitleIconData> PageNavigationController::getUpdatedTitle(QString title,
                                                                     std::optional<miravolt_api::ObjectKey> key)
{
    if (!key || api::isTypeFinancialUtility(key->objecttype()) || !key->has_int32value() || key->int32value() == 0)
        co_return TitleIconData{title, std::nullopt};
    const TitleSource source = m_titleSource;
    QCoro::Task<TitleIconData> fetch = source(title, *key);
    TitleIconData data = co_await std::move(fetch);
    co_return data;
}

void PageNavigationController::setPagePlace(QWidget *place)
{
    m_place = place;
}

bool PageNavigationController::isLoosePage(const QWidget *page) const
{
    if (!page)
        return false;
    if (!page->parent())
        return true;
    return m_place && page->parent() == m_place.data() &&
           std::none_of(m_tabs.begin(), m_tabs.end(), [page](const Tab &tab) { return tab.body == page; });
}

std::vector<QWidget *> PageNavigationController::waitingPages() const
{
    std::vector<QWidget *> pages;
    for (const QPointer<QWidget> &page : m_waiting)
        if (page)
            pages.push_back(page);
    return pages;
}

int PageNavigationController::openTabFor(QString title, const QString &semanticLabel) const
{
    if (title == QStringLiteral("/"))
        title = homeTabTitle;
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        if ((!semanticLabel.isEmpty() && m_tabs[i].semanticLabel == semanticLabel) || m_tabs[i].semanticLabel == title)
            return int(i);
    return -1;
}

QCoro::Task<void> PageNavigationController::addTab(QWidget *page, QString title, TabOptions options)
{
    if (title == QStringLiteral("/"))
        title = homeTabTitle;
    const QString label = options.semanticLabel.isEmpty() ? QString() : options.semanticLabel;
    const bool home = page && m_isHomePage && m_isHomePage(page);

    const int match = home && !m_tabs.empty() ? 0 : openTabFor(title, label);
    if (match >= 0) {
        if (isLoosePage(page))
            page->deleteLater();
        changeFocusToIndex(match);
        co_return;
    }

    QPointer<PageNavigationController> self(this);
    QPointer<QWidget> guardedPage(page);
    // A page made in the page place waits there, hidden, for its title. Meanwhile what it
    // looks for above itself (the window's controllers, another page's) is not found, as when
    // it waited out of the window: it is no tab's page yet.
    QPointer<meta::ProviderRoot> outOfTheWindow;
    if (page && m_place && page->parent() == m_place.data() && isLoosePage(page)) {
        outOfTheWindow = new meta::ProviderRoot(page);
        m_waiting.emplace_back(page);
    }
    QCoro::Task<TitleIconData> titled = getUpdatedTitle(title, options.objectKey);
    const TitleIconData data = co_await std::move(titled);
    delete outOfTheWindow.data();
    if (!self)
        co_return;
    std::erase_if(m_waiting, [&](const QPointer<QWidget> &waiting) { return !waiting || waiting == guardedPage; });
    if (m_tabs.size() >= maxOpenTabs && !makeRoom()) {
        sendNotification.dispatch(
            std::make_shared<const meta::OpNotification>(meta::InfoNotification::of(fullTabStripMessage)));
        if (isLoosePage(guardedPage))
            guardedPage->deleteLater();
        Q_EMIT changed();
        co_return;
    }
    Tab tab;
    tab.key = m_nextKey++;
    tab.icon = data.icon ? data.icon : options.icon;
    if (!tab.icon && options.objectKey)
        tab.icon = widgets::objectTypeIconSpec(options.objectKey->objecttype(), std::nullopt, false, false);
    tab.title = data.title;
    tab.closeGlyph = data.title == homeTabTitle ? homeTabCloseGlyph : tabCloseGlyph;
    tab.semanticLabel = label.isEmpty() ? title : label;
    tab.body = guardedPage;
    tab.onTabClosed = std::move(options.onTabClosed);
    m_tabs.push_back(std::move(tab));
    m_focused = int(m_tabs.size()) - 1;
    Q_EMIT changed();
}

bool PageNavigationController::makeRoom()
{
    // Dropping a tab whose page holds edits would lose them: the last tab without any goes.
    for (int i = int(m_tabs.size()) - 1; i >= 1; --i) {
        const auto *closing = dynamic_cast<const TabClosedPage *>(m_tabs[i].body.data());
        if (closing && closing->hasUnsavedChanges())
            continue;
        removeAt(i);
        m_focused = std::min(m_focused, int(m_tabs.size()) - 1);
        return true;
    }
    return false;
}

int PageNavigationController::indexOfKey(quint64 key) const
{
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].key == key)
            return int(i);
    return -1;
}

void PageNavigationController::removeAt(int index)
{
    QPointer<QWidget> page = m_tabs[index].body;
    m_tabs.erase(m_tabs.begin() + index);
    if (!page)
        return;
    // The closed page goes on a later turn than the one that hides it and shows the next tab,
    // once that tab has been drawn: a record page takes tens of milliseconds to destroy, and
    // the two in one turn froze the window for over 50. Before the drawing, each of its
    // widgets would also be looked for among all that wait to be drawn. It goes through
    // deleteLater even then, so that a timer that fires inside an event loop the page's own
    // code runs (a dialog, a wait) does not delete it under that code. A page that has parts
    // of its own to take apart gives them one at a time, each on a turn of its own.
    QWidget *closed = page.data();
    QTimer::singleShot(closedPageDelay, closed, [closed] { takeApart(closed); });
}

QCoro::Task<bool> PageNavigationController::leaveGuardLets(quint64 key)
{
    QPointer<PageNavigationController> self(this);
    int index = indexOfKey(key);
    if (index < 0)
        co_return false;
    QPointer<QWidget> page = m_tabs[index].body;
    if (!form::RecordWillPop::guardOf(page))
        co_return true;
    // The guard asks over its own page and, when it closes the page itself, closes the focused
    // tab: the tab comes to the front first.
    if (m_focused != index) {
        m_focused = index;
        Q_EMIT changed();
    }
    QCoro::Task<bool> asking = form::RecordWillPop::mayClose(page);
    const bool mayGo = co_await std::move(asking);
    co_return self && mayGo && indexOfKey(key) >= 0;
}

bool PageNavigationController::leavesByOwnRules(QWidget *page)
{
    return dynamic_cast<TabClosedPage *>(page) != nullptr;
}

QCoro::Task<PageNavigationController::TabLeave> PageNavigationController::tabLeave(quint64 key)
{
    QPointer<PageNavigationController> self(this);
    const int index = indexOfKey(key);
    if (index < 0)
        co_return TabLeave::Gone;
    QPointer<QWidget> page = m_tabs[index].body;
    auto *rules = dynamic_cast<TabClosedPage *>(page.data());
    if (!rules) {
        QCoro::Task<bool> asking = leaveGuardLets(key);
        const bool mayGo = co_await std::move(asking);
        if (!self)
            co_return TabLeave::Stay;
        if (indexOfKey(key) < 0)
            co_return TabLeave::Gone;
        if (mayGo)
            co_return TabLeave::Go;
        // A guard that answered by closing its page itself lets it go too.
        const form::RecordWillPop *guard = form::RecordWillPop::guardOf(page);
        co_return !page || (guard && guard->closing()) ? TabLeave::Gone : TabLeave::Stay;
    }
    // The page closes the focused tab when its rules let it go: its tab comes to the front.
    if (m_focused != index) {
        m_focused = index;
        Q_EMIT changed();
    }
    QCoro::Task<bool> asking = rules->leaveByOwnRules();
    const bool mayGo = co_await std::move(asking);
    if (!self)
        co_return TabLeave::Stay;
    if (indexOfKey(key) < 0)
        co_return TabLeave::Gone;
    co_return mayGo ? TabLeave::Go : TabLeave::Stay;
}

void PageNavigationController::handleCloseTab(quint64 key)
{
    const int index = indexOfKey(key);
    QWidget *page = index >= 0 ? m_tabs[index].body.data() : nullptr;
    if (index >= 0 && page && m_isHomePage && m_isHomePage(page)) {
        Q_EMIT changed();
        return;
    }
    // A page with rules of its own decides; the record views inside it do not ask again.
    if (auto *closing = dynamic_cast<TabClosedPage *>(page)) {
        if (m_focused != index)
            m_focused = index;
        closing->invertTabClosed();
        Q_EMIT changed();
        return;
    }
    if (form::RecordWillPop::guardOf(page)) {
        QCoro::connect(leaveGuardLets(key), this, [this, key](bool mayGo) {
            if (!mayGo)
                return;
            const int at = indexOfKey(key);
            if (m_tabs[at].onTabClosed)
                m_tabs[at].onTabClosed();
            removeAt(at);
            m_focused = std::clamp(at - 1, 0, int(m_tabs.size()) - 1);
            Q_EMIT changed();
        });
        return;
    }
    if (index >= 0) {
        if (m_tabs[index].onTabClosed)
            m_tabs[index].onTabClosed();
        removeAt(index);
        if (m_focused > 0)
            --m_focused;
    }
    Q_EMIT changed();
}

void PageNavigationController::closeCurrentTab()
{
    if (m_focused < 0 || m_focused >= int(m_tabs.size()))
        return;
    QWidget *page = m_tabs[m_focused].body.data();
    if ((page && m_isHomePage && m_isHomePage(page)) || m_focused == 0)
        return;
    if (form::RecordWillPop::guardOf(page)) {
        const quint64 key = m_tabs[m_focused].key;
        QCoro::connect(leaveGuardLets(key), this, [this, key](bool mayGo) {
            if (!mayGo)
                return;
            const int at = indexOfKey(key);
            removeAt(at);
            m_focused = std::clamp(at - 1, 0, int(m_tabs.size()) - 1);
            Q_EMIT changed();
        });
        return;
    }
    removeAt(m_focused);
    m_focused = std::max(0, m_focused - 1);
    Q_EMIT changed();
}

void PageNavigationController::clearAllTabs()
{
    const bool guarded = std::any_of(m_tabs.begin() + std::min<std::size_t>(1, m_tabs.size()), m_tabs.end(), [](const Tab &tab) {
        return leavesByOwnRules(tab.body) || form::RecordWillPop::guardOf(tab.body) != nullptr;
    });
    if (guarded) {
        runDetached(clearAllGuardedTabs());
        return;
    }
    while (m_tabs.size() > 1)
        removeAt(int(m_tabs.size()) - 1);
    m_focused = 0;
    Q_EMIT changed();
}

QCoro::Task<void> PageNavigationController::clearAllGuardedTabs()
{
    QPointer<PageNavigationController> self(this);
    // Tabs without a guard go at once; then the guarded ones from the last to the first. A
    // guard that keeps its page (a question about unsaved changes, a save running) stops the
    // rest, so that one question shows at a time.
    std::vector<quint64> keys;
    for (int i = int(m_tabs.size()) - 1; i >= 1; --i) {
        if (leavesByOwnRules(m_tabs[i].body) || form::RecordWillPop::guardOf(m_tabs[i].body))
            keys.push_back(m_tabs[i].key);
        else
            removeAt(i);
    }
    m_focused = std::min(m_focused, int(m_tabs.size()) - 1);
    Q_EMIT changed();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const quint64 key = *it;
        QCoro::Task<TabLeave> asking = tabLeave(key);
        const TabLeave leave = co_await std::move(asking);
        if (!self)
            co_return;
        if (leave == TabLeave::Stay) {
            Q_EMIT changed();
            co_return;
        }
        if (leave == TabLeave::Go)
            removeAt(indexOfKey(key));
    }
    m_focused = 0;
    Q_EMIT changed();
}

QCoro::Task<bool> PageNavigationController::letRecordViewsGo()
{
    QPointer<PageNavigationController> self(this);
    std::vector<quint64> keys;
    for (int i = int(m_tabs.size()) - 1; i >= 0; --i) {
        if (leavesByOwnRules(m_tabs[i].body) || form::RecordWillPop::guardOf(m_tabs[i].body))
            keys.push_back(m_tabs[i].key);
    }
    for (const quint64 key : keys) {
        QCoro::Task<TabLeave> asking = tabLeave(key);
        const TabLeave leave = co_await std::move(asking);
        if (!self)
            co_return false;
        if (leave == TabLeave::Stay)
            co_return false;
        if (leave == TabLeave::Go) {
            const int at = indexOfKey(key);
            removeAt(at);
            m_focused = std::clamp(at - 1, 0, int(m_tabs.size()) - 1);
            Q_EMIT changed();
        }
    }
    co_return true;
}

void PageNavigationController::changeFocusToIndex(int index)
{
    m_focused = index;
    Q_EMIT changed();
}

void PageNavigationController::removeByObjectKey(const QString &label)
{
    for (int i = int(m_tabs.size()) - 1; i >= 0; --i)
        if (m_tabs[i].semanticLabel == label)
            removeAt(i);
    m_focused = std::max(0, int(m_tabs.size()) - 1);
    Q_EMIT changed();
}

bool PageNavigationController::isAvailableByObjectKey(const QString &label) const
{
    return std::any_of(m_tabs.begin(), m_tabs.end(), [&](const Tab &tab) { return tab.semanticLabel == label; });
}

void PageNavigationController::swapElements(int a, int b)
{
    const int count = int(m_tabs.size());
    if (a == 0 || b == 0 || a < 0 || a >= count || b < 0 || b >= count)
        return;
    std::swap(m_tabs[a], m_tabs[b]);
    m_focused = b;
    Q_EMIT changed();
}

void PageNavigationController::updateCurrentTabTitle(const QString &title, const QString &label)
{
    updateTabTitle(m_focused, title, label);
}

int PageNavigationController::indexOfPage(const QWidget *page) const
{
    if (!page)
        return -1;
    for (int i = 0; i < int(m_tabs.size()); ++i) {
        const QWidget *body = m_tabs[i].body.data();
        if (body && (body == page || body->isAncestorOf(page)))
            return i;
    }
    return -1;
}

void PageNavigationController::updateTabTitle(int index, const QString &title, const QString &label)
{
    if (index < 0 || index >= int(m_tabs.size()))
        return;
    Tab &tab = m_tabs[index];
    tab.key = m_nextKey++;
    tab.title = title;
    if (!label.trimmed().isEmpty())
        tab.semanticLabel = label;
    Q_EMIT changed();
}

} // namespace shell

#include "moc_page_navigation_controller.cpp"
