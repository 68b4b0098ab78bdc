#pragma once

// What the hierarchy browser and its rows reach outside the tree: the routes a tap opens,
// the information snack bar, offline mode and the offline copy, the error dialog, the
// preferred document location, the organisation's name, the API version and the workstation
// layout. The defaults are the client's own (shell::Routes, the record store, the session
// store); tests install recorders with ScopedHierarchyBrowserDependencies.

#include "meta/keys/record_key.h"
#include "meta/results/failure.h"
#include "query/context_query.h"
#include "shell/models/routes.h"
#include "widgets/icons/icon_spec.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QObject;

namespace explorers {

struct StashedObject {
    meta::RecordKey recordKey;
    std::optional<std::string> title;
};

struct HierarchyBrowserDependencies {
    std::function<void(QObject *context, QString title, meta::RecordKey key, std::optional<widgets::IconSpec> tabIcon)>
        showObject;
    std::function<void(QObject *context, QString title, query::ContextQuery query, shell::ListRouteOptions options)>
        showList;
    std::function<void(QObject *context, int mapViewId)> showMapView;
    std::function<void(QObject *context, QString viewContext, shell::FilterBuilderRouteOptions options)>
        showFilterBuilderPage;
    // An information snack bar (not an error).
    std::function<void(const QString &message)> showInformation;
    std::function<bool()> offlineModeActive;
    std::function<QCoro::Task<bool>(miravolt_api::ObjectKey key)> isAvailableInLocalDB;
    std::function<QCoro::Task<std::optional<StashedObject>>(miravolt_api::ObjectKey key)> stashedObject;
    // The common error dialog, coalesced.
    std::function<void(QObject *context, const meta::FailurePtr &failure)> showError;
    // Forgets the preference "preferred_document_location".
    std::function<void()> clearPreferredDocumentLocation;
    // The organisation of the signed-in user's profile; none without one.
    std::function<std::optional<std::string>()> organisationName;
    std::function<bool(const char *version)> apiAtLeast;
    // The workstation layout (the setting enableDesktopLayout).
    std::function<bool()> workstation;

    static const HierarchyBrowserDependencies &current();
    // Replaces the whole set; unset members take the client's own.
    static void install(HierarchyBrowserDependencies dependencies);
};

// Installs a set for the lifetime of the object and puts the previous one back (tests).
class ScopedHierarchyBrowserDependencies {
public:
    explicit ScopedHierarchyBrowserDependencies(HierarchyBrowserDependencies dependencies);
    ~ScopedHierarchyBrowserDependencies();
    ScopedHierarchyBrowserDependencies(const ScopedHierarchyBrowserDependencies &) = delete;
    ScopedHierarchyBrowserDependencies &operator=(const ScopedHierarchyBrowserDependencies &) = delete;

private:
    HierarchyBrowserDependencies m_previous;
};

} // namespace explorers
