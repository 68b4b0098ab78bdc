/*
 * Holds one process-wide set of callbacks through which the tree reaches routes, stores and
 * dialogs, and fills each empty member with the client's own implementation. Both the first use
 * and each install pass through the same filling step, so readers of the current set can call a
 * member without testing it first. The scoped class swaps a set in and restores the earlier one
 * through the same install path.
 */
#include "explorers/hierarchy_browser_dependencies.h"

#include "api/helpers/info_notification.h"
#include "api/helpers/offline_mode.h"
#include "api/session/version_gates.h"
#include "api/signin/session_store.h"
#include "shell/start_up.h"
#include "shell/views/device_scaffold.h"
#include "store/record_repository.h"
#include "store/record_store.h"
#include "widgets/widget_hooks.h"

#include <QWidget>

#include <utility>

namespace explorers {

namespace {

// Gives null for a null context or one that is not a widget, and the defaults pass that on as it
// is.
QWidget *widgetOf(QObject *context)
{
    return qobject_cast<QWidget *>(context);
}

// Works on its own copy and touches only empty members, so a caller can replace a single callback
// and get the defaults for the rest.
HierarchyBrowserDependencies withDefaults(HierarchyBrowserDependencies d)
{
    if (!d.showObject)
        d.showObject = [](QObject *context, QString title, meta::RecordKey key, std::optional<widgets::IconSpec> tabIcon) {
            // The callback returns void, so no caller can await the route's task; it is handed to
            // runDetached instead.
            shell::runDetached(shell::Routes::showObject(widgetOf(context), std::move(title), std::move(key),
                                                         shell::ObjectRouteOptions{.tabIcon = std::move(tabIcon)}));
        };
    if (!d.showList)
        d.showList = [](QObject *context, QString title, query::ContextQuery query, shell::ListRouteOptions options) {
            shell::runDetached(shell::Routes::showList(widgetOf(context), std::move(title), std::move(query), std::move(options)));
        };
    if (!d.showMapView)
        d.showMapView = [](QObject *context, int mapViewId) {
            shell::runDetached(shell::Routes::showMapView(widgetOf(context), mapViewId));
        };
    if (!d.showFilterBuilderPage)
        d.showFilterBuilderPage = [](QObject *context, QString viewContext, shell::FilterBuilderRouteOptions options) {
            shell::runDetached(shell::Routes::showFilterBuilderPage(widgetOf(context), std::move(viewContext), std::move(options)));
        };
    if (!d.showInformation)
        d.showInformation = [](const QString &message) { api::sendInfoNotification({.message = message}); };
    if (!d.offlineModeActive)
        d.offlineModeActive = [] { return api::offlineModeActive(); };
    if (!d.isAvailableInLocalDB)
        d.isAvailableInLocalDB = [](miravolt_api::ObjectKey key) -> QCoro::Task<bool> {
            // A store error gives the same answer as a missing copy, false. Other exceptions pass
            // through to the awaiting caller.
            try {
                co_return co_await store::recordStore().checkObjectIsAvailableInLocalDB(std::move(key));
            } catch (const store::StoreError &) {
            }
            co_return false;
        };
    if (!d.stashedObject)
        d.stashedObject = [](miravolt_api::ObjectKey key) -> QCoro::Task<std::optional<StashedObject>> {
            // No entry and a store error both end in nullopt, so the caller cannot tell them
            // apart.
            try {
                const std::optional<store::StashEntryInfo> entry =
                    co_await store::recordStore().getStashItemByObjectKey(std::move(key));
                if (entry)
                    co_return StashedObject{entry->recordKey, entry->title};
            } catch (const store::StoreError &) {
            }
            co_return std::nullopt;
        };
    if (!d.showError)
        d.showError = [](QObject *context, const meta::FailurePtr &failure) {
            widgets::presentError(widgetOf(context), failure, {}, true);
        };
    if (!d.clearPreferredDocumentLocation)
        d.clearPreferredDocumentLocation = [] {
            shell::runDetached(api::sessionStore().removePreference("preferred_document_location"));
        };
    if (!d.organisationName)
        d.organisationName = []() -> std::optional<std::string> {
            // The services session and its profile can each be absent; either case gives no name.
            const std::optional<api::MiravoltServicesSession> &services = api::sessionStore().model().servicesSession();
            if (services && services->profile())
                return services->profile()->organisationName;
            return std::nullopt;
        };
    if (!d.apiAtLeast)
        d.apiAtLeast = [](const char *version) { return api::equalOrNewerThanApiVersion(version); };
    if (!d.workstation)
        d.workstation = [] { return shell::DeviceScaffold::forWorkstation(); };
    return d;
}

// Built at first use. The default callbacks look up the stores when they are called, not when the
// set is built.
HierarchyBrowserDependencies &installed()
{
    static HierarchyBrowserDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

const HierarchyBrowserDependencies &HierarchyBrowserDependencies::current()
{
    return installed();
}

void HierarchyBrowserDependencies::install(HierarchyBrowserDependencies dependencies)
{
    // Assigns into the same object, so a reference obtained from current() sees the new set.
    // Nothing is merged with the set before: a member left empty goes back to the client's
    // default, not to the callback installed earlier.
    installed() = withDefaults(std::move(dependencies));
}

// The previous set is copied in the initialiser list, before the body overwrites it.
ScopedHierarchyBrowserDependencies::ScopedHierarchyBrowserDependencies(HierarchyBrowserDependencies dependencies)
    : m_previous(HierarchyBrowserDependencies::current())
{
    HierarchyBrowserDependencies::install(std::move(dependencies));
}

// Scopes must end in reverse order of creation: if A and then B were installed, B has to restore A
// before A restores the set before it.
ScopedHierarchyBrowserDependencies::~ScopedHierarchyBrowserDependencies()
{
    HierarchyBrowserDependencies::install(std::move(m_previous));
}

} // namespace explorers
