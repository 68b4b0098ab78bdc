/*
 * Passes the rows whose source row number is in the controller's filtered set, and filters again
 * on each change it reports.
 */
#include "lists/object_list_filter_proxy.h"

#include "lists/filtered_list_controller.h"

#include <algorithm>

namespace lists {

ObjectListFilterProxy::ObjectListFilterProxy(FilteredListController *controller, QObject *parent)
    : QSortFilterProxyModel(parent), m_controller(controller)
{
    if (controller)
        connect(controller, &FilteredListController::changed, this, [this] { invalidateFilter(); });
}

bool ObjectListFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!m_controller || !m_controller->model())
        return true;
    const std::vector<TrigramIndex::ItemNumber> &filtered = m_controller->filtered();
    // The search needs filtered() in ascending order: with 0, 2, 5, row 2 passes and row 3 does
    // not.
    return std::binary_search(filtered.begin(), filtered.end(), TrigramIndex::ItemNumber(sourceRow));
}

} // namespace lists

#include "moc_object_list_filter_proxy.cpp"
