/*
 * Keeps the one set of callbacks through which the view manager code reaches the rest of the
 * client. The set is built with defaults on first use, and install replaces it whole after filling
 * the unset members the same way. Callers can therefore call any member of current() without first
 * testing that it is set.
 */
#include "query/view_manager_dependencies.h"

#include "api/helpers/info_notification.h"
#include "store/record_store.h"

#include <utility>

namespace query {

namespace {

// A member added to the struct needs a default here as well, since calling an empty std::function
// throws.
ViewManagerDependencies withViewManagerDefaults(ViewManagerDependencies d)
{
    if (!d.showFilterBuilderPage)
        d.showFilterBuilderPage = [](const FilterBuilderRoute &) {};
    if (!d.removeTabsByLabel)
        d.removeTabsByLabel = [](const QString &) {};
    if (!d.toggleRefresh)
        d.toggleRefresh = [] {};
    if (!d.showInformation)
        d.showInformation = [](const QString &text) { api::sendInfoNotification({.message = text}); };
    if (!d.showSnackBar)
        d.showSnackBar = [](const QString &text) { api::sendInfoNotification({.message = text}); };
    if (!d.runRecordCommand)
        d.runRecordCommand = [](const RecordCommandCall &) { return false; };
    if (!d.hierarchyNode)
        d.hierarchyNode = [](const miravolt_api::ObjectKey &) -> std::optional<miravolt_api::ObjectHeader> {
            return std::nullopt;
        };
    if (!d.reloadViewManagerHierarchy)
        d.reloadViewManagerHierarchy = [](miravolt_api::FilterType) {};
    if (!d.removeDeletedFilter)
        d.removeDeletedFilter = [](int) {};
    if (!d.clearUserHierarchy)
        d.clearUserHierarchy = [] {
            // Completed before it is returned, so a caller waiting for the tree to be gone goes on
            // at once.
            meta::Completion<> done;
            done.complete();
            return done;
        };
    if (!d.forgetPinned)
        d.forgetPinned = [](const meta::RecordKey &key) { store::forgetPinned.dispatch(key); };
    if (!d.fetchViewFilterList)
        d.fetchViewFilterList =
            [](miravolt_api::ListFiltersQuery) -> QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>> {
            co_return meta::Result<std::vector<miravolt_api::Filter>>::success({});
        };
    return d;
}

ViewManagerDependencies &installedViewManagerDependencies()
{
    static ViewManagerDependencies dependencies = withViewManagerDefaults({});
    return dependencies;
}

} // namespace

const ViewManagerDependencies &ViewManagerDependencies::current()
{
    return installedViewManagerDependencies();
}

void ViewManagerDependencies::install(ViewManagerDependencies dependencies)
{
    // The same object is assigned to, so a reference kept from current() stays valid and sees the
    // new callbacks.
    installedViewManagerDependencies() = withViewManagerDefaults(std::move(dependencies));
}

} // namespace query
