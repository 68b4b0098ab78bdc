/*
 * Reads the record's tasks through the controller and keeps them with the lines made from them for
 * the narrow table. Tasks and lines are replaced together, at start and on refresh, and a change
 * signal follows a refresh.
 */
#include "actions/estimates_and_costs_mobile_state.h"

#include "meta/log/console.h"
#include "meta/records/object_field_accessor.h"

#include <stdexcept>

namespace actions {

EstimatesAndCostsMobileState::EstimatesAndCostsMobileState(std::shared_ptr<meta::RecordController> controller,
                                                           QObject *parent)
    : QObject(parent), m_controller(std::move(controller))
{
    load();
}

void EstimatesAndCostsMobileState::load()
{
    // The narrow table reads "Tasks" on every record; a form without it shows no lines.
    try {
        const meta::ObjectFieldAccessor<miravolt_api::ActionTaskList> accessor(m_controller, "Tasks");
        if (const auto list = accessor.value())
            m_tasks.assign(list->items().begin(), list->items().end());
    } catch (const std::invalid_argument &) {
    }
    // The lines are made from the tasks held now. When the field has no value, those are the tasks
    // read before.
    m_lines = allTasksAndResources(m_tasks);
}

void EstimatesAndCostsMobileState::refresh()
{
    m_controller->refresh();
    // The reload is asked for first, so that the read sees what the controller then holds.
    load();
    Q_EMIT changed();
}

QString EstimatesAndCostsMobileState::navigateToTaskOrResource(int line) const
{
    // An index before the first or past the last line prints nothing and gives an empty text.
    if (line < 0 || line >= int(m_lines.size()))
        return {};
    const QString text = m_lines[std::size_t(line)].isTask() ? QStringLiteral("Navigate to task")
                                                              : QStringLiteral("Navigate to resource");
    meta::consolePrint(text.toStdString());
    return text;
}

} // namespace actions

#include "moc_estimates_and_costs_mobile_state.cpp"
