#pragma once

// What the creation commands (new actions, defects, asset inspections and the inspection
// histories) need beyond the common command hooks: the selector over a list of standard
// items, the list page of a history, the headers of standard items and of objects made
// offline, the offline copy's links and objects, and two facts about the session and the
// device. Each default goes to the application's stores and services, the two views print
// what they were asked and show nothing; command_views installs the views, tests install
// their own with ScopedCreationDependencies.

#include "query/context_query.h"

#include "meta/records/record_state.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QObject;
class QWidget;

namespace miravolt_api {
class ObjectHeader;
class RecordSet;
} // namespace miravolt_api

namespace commands {

// The selector over the rows of a query: one object chosen, or none when cancelled.
struct ObjectSelectorRequest {
    query::ContextQuery query;
    // The title; when empty, the selector title of `titleType` ("Select a Standard action").
    std::string title;
    miravolt_api::ObjectType titleType = miravolt_api::ObjectType_None;
    // A tile above the list standing for a choice outside it: its label and key.
    std::optional<std::pair<std::string, miravolt_api::ObjectKey>> adhocTile;
    // Called each time the user selects a row, with the list's record set and the row.
    std::function<void(const miravolt_api::RecordSet &recordSet, int row)> onRowSelected;
};

// The list page of a query, inside a command page.
struct ObjectListPageRequest {
    query::ContextQuery query;
    std::string title;
    // The first load is forced.
    bool refresh = false;
};

struct CreationDependencies {
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectKey>>(QObject *context, ObjectSelectorRequest request)>
        selectObject;
    std::function<QWidget *(QWidget *parent, const ObjectListPageRequest &request)> objectListPage;
    // The header of a saved object (record::fetchHeader: the offline copy's while offline).
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectHeader>>(miravolt_api::ObjectType type, std::int32_t id)>
        fetchHeader;
    // The header kept with the stash item of an object made offline.
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectHeader>>(miravolt_api::ObjectKey key)> stashedHeader;
    // The standard action the offline copy links to a standard defect.
    std::function<QCoro::Task<std::optional<std::int32_t>>(miravolt_api::ObjectKey standardDefect)> linkedStandardAction;
    // The object's entity from the offline copy; null when it holds none.
    std::function<QCoro::Task<meta::MessagePtr>(miravolt_api::ObjectKey key)> localObject;
    // The client runs in its desktop layout (the platform's, not the tabbed mode).
    std::function<bool()> isDesktop;
    // The signed-in user's permission on requests.
    std::function<miravolt_api::Permission()> requestPermission;

    static const CreationDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(CreationDependencies dependencies);
};

class ScopedCreationDependencies {
public:
    explicit ScopedCreationDependencies(CreationDependencies dependencies);
    ~ScopedCreationDependencies();
    ScopedCreationDependencies(const ScopedCreationDependencies &) = delete;
    ScopedCreationDependencies &operator=(const ScopedCreationDependencies &) = delete;

private:
    std::unique_ptr<CreationDependencies> m_previous;
};

} // namespace commands
