/*
 * Turns changes of jobs into the few values that the banner and the recalculation strip draw. The
 * scope model owns its monitor and picks a banner job when the monitor's value changes, while the
 * recalculation model reads the store directly. Both keep their last result and emit changed()
 * only when a new one differs.
 */
#include "jobs/job_monitor_scope_model.h"

#include "jobs/job_monitor.h"
#include "jobs/job_monitor_store.h"

#include "wire/forms/message_equality.h"

namespace jobs {

JobMonitorScopeModel::JobMonitorScopeModel(std::optional<meta::RecordKey> recordKey,
                                           std::optional<miravolt_api::JobKey> jobKey, QObject *parent)
    : QObject(parent)
{
    // A job key wins over a record key; with neither, the monitor gets the key of an empty object.
    if (jobKey) {
        m_monitor = std::make_unique<JobMonitorForJobKey>(*jobKey);
        m_forJobKey = true;
    } else {
        m_monitor = std::make_unique<JobMonitorForObject>(
            recordKey.value_or(meta::RecordKey(meta::RecordType::Object, miravolt_api::ObjectKey())));
    }
    // Subscribes the monitor and evaluates it at once.
    m_listener = m_monitor->addListener([this] { onJobStateChanged(); });
    // addListener may have run this handler already; the second run then finds an equal state and
    // emits nothing.
    onJobStateChanged();
}

JobMonitorScopeModel::~JobMonitorScopeModel()
{
    // The scope's listener is the monitor's only one: removing it ends the store subscription.
    m_monitor->removeListener(m_listener);
}

void JobMonitorScopeModel::onJobStateChanged()
{
    if (!m_monitor->value()) {
        if (!m_shown)
            return;
        m_shown.reset();
        Q_EMIT changed();
        return;
    }
    // Chosen from the monitor's whole job list, which can hold ended jobs, not from its value
    // alone. With no choice the banner stays as it was.
    std::optional<miravolt_api::JobState> chosen = chooseBannerJob(m_monitor->jobStates());
    if (!chosen)
        return;
    if (m_shown && wire::messagesEqual(*m_shown, *chosen))
        return;
    m_shown = std::move(chosen);
    Q_EMIT changed();
}

std::string JobMonitorScopeModel::text() const
{
    return bannerVisible() ? jobStatusText(*m_shown) : std::string();
}

bool JobMonitorScopeModel::offersView() const
{
    return bannerVisible() && bannerOffersView(*m_shown);
}

ConditionRecalculationModel::ConditionRecalculationModel(QObject *parent) : QObject(parent)
{
    connect(&jobMonitorStore(), &meta::StoreBase::changed, this, &ConditionRecalculationModel::update);
    m_progress = conditionRecalculationOf(jobMonitorStore().forType(miravolt_api::JobType_ConditionRecalculation));
}

void ConditionRecalculationModel::update()
{
    const ConditionRecalculation next =
        conditionRecalculationOf(jobMonitorStore().forType(miravolt_api::JobType_ConditionRecalculation));
    // The store signals for other jobs too; without this test each of those signals would cause a
    // redraw.
    if (next.recalculating == m_progress.recalculating && next.fraction == m_progress.fraction)
        return;
    m_progress = next;
    Q_EMIT changed();
}

std::string ConditionRecalculationModel::semanticLabel() const
{
    return realNumberText(m_progress.fraction);
}

} // namespace jobs

#include "moc_job_monitor_scope_model.cpp"
