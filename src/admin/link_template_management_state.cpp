/*
 * Runs the reload and delete coroutines behind the template list and emits changed() as the rows,
 * the lock or the reload count move. Both test a QPointer after each await, because the object may
 * be destroyed while the service answers. An answered delete ends in a reload, whether it
 * succeeded or failed.
 */
#include "admin/link_template_management_state.h"

#include "admin/link_template_service.h"

#include <QPointer>

namespace admin {

LinkTemplateManagementState::LinkTemplateManagementState(QObject *parent) : QObject(parent) { }

QCoro::Task<void> LinkTemplateManagementState::reload()
{
    QPointer<LinkTemplateManagementState> self(this);
    // A count rather than a flag: two overlapping reloads take it 1, 2, 1, 0.
    ++m_reloading;
    Q_EMIT changed();
    QCoro::Task<meta::Result<LinkTemplateService::Templates>> loading = linkTemplateService().getHyperlinks();
    const meta::Result<LinkTemplateService::Templates> loaded = co_await std::move(loading);
    if (!self)
        co_return;
    --m_reloading;
    if (loaded.isSuccess() && loaded.value())
        m_list = *loaded.value();
    Q_EMIT changed();
}

void LinkTemplateManagementState::refresh()
{
    reload();
}

QCoro::Task<void> LinkTemplateManagementState::deleteItem(int item, ErrorShower showError)
{
    if (m_formLock || item < 0 || std::size_t(item) >= m_list.size())
        co_return;
    QPointer<LinkTemplateManagementState> self(this);
    // Copied before the await, since a reload may replace the list this entry lives in.
    const std::string id = m_list[std::size_t(item)].customhyperlinkid();
    m_formLock = true;
    Q_EMIT changed();
    QCoro::Task<meta::Result<>> deleting = linkTemplateService().deleteHyperlink(id);
    const meta::Result<> deleted = co_await std::move(deleting);
    if (!self)
        co_return;
    if (deleted.isSuccess()) {
        // By id: a reload that replaced the list meanwhile has moved the rows.
        if (const std::optional<std::size_t> at = indexOfLinkTemplate(m_list, id))
            m_list.erase(m_list.begin() + std::ptrdiff_t(*at));
    } else if (showError) {
        showError(deleted.error());
        // The callback is the caller's code and may end this object's life.
        if (!self)
            co_return;
    }
    m_formLock = false;
    Q_EMIT changed();
    reload();
}

} // namespace admin

#include "moc_link_template_management_state.cpp"
