#pragma once

// What the view manager and the view and query trees need from parts of the client built
// later (routes and tabs, the application controller, the notification store's information,
// the record command registry, the hierarchy store, the offline store, the pinned items).
// The client installs the real ones as they land; tests install recorders. The information
// and the snack bar default to api::sendInfoNotification and forgetPinned to the store's
// action; every other default does nothing (or answers none), so an action that needs a
// missing part does nothing.

#include "meta/keys/record_key.h"
#include "meta/results/result.h"
#include "meta/runtime/async.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace query {

// A request to open the filter builder page.
struct FilterBuilderRoute {
    std::string context;
    std::optional<std::string> owner;
    std::optional<int> filterId;
    std::optional<miravolt_api::ObjectKey> objectKey;
    std::optional<miravolt_api::FilterType> filterType;
    // The page's title; none: the builder's own.
    std::optional<std::string> title;
};

// A record command to run, as a caller hands it over.
struct RecordCommandCall {
    std::string id;
    std::string caption;
    meta::RecordKey recordKey;
    // The record's text fields.
    std::map<std::string, std::string> record;
    std::optional<miravolt_api::Filter> filter;
};

struct ViewManagerDependencies {
    // Routes.showFilterBuilderPage.
    std::function<void(const FilterBuilderRoute &route)> showFilterBuilderPage;
    // Closes the desktop tabs whose semantic label is `label`.
    std::function<void(const QString &label)> removeTabsByLabel;
    // The application controller's refresh flag, which recreates the drawer's panels.
    std::function<void()> toggleRefresh;
    // An information notification ("Success").
    std::function<void(const QString &text)> showInformation;
    // A snack bar ("Select View").
    std::function<void(const QString &text)> showSnackBar;
    // Runs a registered record command; false when the registry has none of that id and caption.
    std::function<bool(const RecordCommandCall &call)> runRecordCommand;
    // The hierarchy store's node of `key`, if loaded.
    std::function<std::optional<miravolt_api::ObjectHeader>(const miravolt_api::ObjectKey &key)> hierarchyNode;
    // Reloads the cached tree of views (FilterType_UserView) or of queries.
    std::function<void(miravolt_api::FilterType filterType)> reloadViewManagerHierarchy;
    // Removes a deleted filter's node from the cached trees.
    std::function<void(int filterId)> removeDeletedFilter;
    // Drops the cached tree of users and groups; done once the tree is gone.
    std::function<meta::Completion<>()> clearUserHierarchy;
    // Forgets the recent and favourite entries of a record.
    std::function<void(const meta::RecordKey &key)> forgetPinned;
    // The views stored offline for the query's context (default: none).
    std::function<QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>>(miravolt_api::ListFiltersQuery query)>
        fetchViewFilterList;

    static const ViewManagerDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(ViewManagerDependencies dependencies);
};

} // namespace query
