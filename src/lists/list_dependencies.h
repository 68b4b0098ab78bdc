#pragma once

// What the lists need from screens and stores built above them or later: the routes that open
// an object or another list, the offline opening of an object, copying an object's link, the
// task panel of the multiple selection, the favourite star of a saved filter, the filter and
// search tool bar, the list page's title bar and the wide layout. The client installs the real ones as they land; tests install
// recorders. Each default does the least that keeps the list usable (it prints what it was
// asked, builds nothing, or leaves the narrow layout in place).

#include "meta/keys/record_key.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace miravolt_api {
// Declared only: the files that use it include its header.
class GetCyclicActionDetailsResponse;
} // namespace miravolt_api

namespace lists {

class FilteredListController;
class RecordDataSource;

// A request to open the list route ("/list"): a list page of the query, or the map of its
// objects with `map`.
struct ShowListRequest {
    query::ContextQuery query;
    std::string title;
    std::optional<std::string> viewContext;
    bool map = false;
    // The object types the map shows (the title-bar form of the map button gives one).
    std::vector<miravolt_api::ObjectType> objectTypes;
};

// What a list hands the filter and search tool bar.
struct ToolBarArguments {
    FilteredListController *filteredListController = nullptr;
    bool supportsFiltering = false;
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    std::shared_ptr<RecordDataSource> dataSource;
    query::ContextQuery query;
    bool filterMode = false;
    bool showTotalCount = true;
    // The list's first bar; false for the bars a list makes after a new query of its own (an
    // apply, a picked date), which do not open the conditions editor by themselves again.
    bool firstOfList = true;
    // The tool bar reports a changed query through it.
    std::function<void(query::ContextQuery)> onQueryChanged;
};

// What a list hands the wide layout.
struct WideLayoutArguments {
    std::shared_ptr<RecordDataSource> dataSource;
    FilteredListController *filteredListController = nullptr;
    query::ContextQuery query;
    bool buildSimpleListView = false;
    bool canOpenRecordObject = true;
};

struct ListDependencies {
    // Routes.showObject: the object page of `key` with `title`.
    std::function<void(QWidget *context, const std::string &title, const meta::RecordKey &key)> showObject;
    // Routes.showList.
    std::function<void(QWidget *context, const ShowListRequest &request)> showList;
    // Opens the offline copy of an object (its second key for an inspection's defect).
    std::function<void(QWidget *context, const miravolt_api::ObjectKey &key,
                       const std::optional<miravolt_api::ObjectKey> &key2)>
        openOfflineObject;
    // Copies the link of the object to the clipboard.
    std::function<void(QWidget *context, const miravolt_api::ObjectKey &key)> copyObjectLink;
    // Closes the current page or dialog around `context` (handleCloseNavigation).
    std::function<void(QWidget *context)> closeNavigation;
    // The title bar's filter button of a list page, given the caller's query; null: none.
    std::function<QWidget *(QWidget *parent, const query::ContextQuery &query)> filterButton;
    // The task panel of the multiple selection for the saved filter `filterId`; null: none.
    std::function<QWidget *(QWidget *parent, int filterId)> taskPanel;
    // The favourite star of a saved filter, stored with `description` (the list's title); a
    // widget without a parent (the title bar places it); null: none.
    std::function<QWidget *(const miravolt_api::ObjectKey &key, const std::string &description)> favouriteButton;
    // The mobile-view switch of a saved filter; a widget without a parent; null: none.
    std::function<QWidget *(const miravolt_api::ObjectKey &key)> mobileViewButton;
    // The filter and search tool bar; the default is the lists' FilterAndSearchToolBar.
    std::function<QWidget *(QWidget *parent, const ToolBarArguments &arguments)> toolBar;
    // The fleet-forecast date picker, handing back the query of a picked date; null: none.
    std::function<QWidget *(QWidget *parent, std::function<void(query::ContextQuery)> onQuery)> fleetForecastDatePicker;
    // The wide layout of workstation mode; null: the narrow layout stands in.
    std::function<QWidget *(QWidget *parent, const WideLayoutArguments &arguments)> wideLayout;
    // The object page of `key`, shown inside a dialog; null: a placeholder naming the key.
    std::function<QWidget *(QWidget *parent, const meta::RecordKey &key)> objectPage;
    // The cyclic action details dialog of the asset `asset` for the chosen cyclic actions;
    // `onSaved` runs after a save.
    std::function<void(QWidget *context, const miravolt_api::GetCyclicActionDetailsResponse &details,
                       const miravolt_api::ObjectKey &asset, const std::vector<miravolt_api::ObjectKey> &selected,
                       std::function<void()> onSaved)>
        cyclicActionDetails;
    // Runs the registered record command of this id and caption for the caller key (an empty
    // caller record); false when none is registered.
    std::function<bool(QWidget *context, const std::string &id, const std::string &caption,
                       const meta::RecordKey &caller)>
        runRecordCommand;

    static const ListDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(ListDependencies dependencies);
};

// Installs a set for its lifetime and puts the previous one back (tests).
class ScopedListDependencies {
public:
    explicit ScopedListDependencies(ListDependencies dependencies);
    ~ScopedListDependencies();
    ScopedListDependencies(const ScopedListDependencies &) = delete;
    ScopedListDependencies &operator=(const ScopedListDependencies &) = delete;

private:
    std::unique_ptr<ListDependencies> m_previous;
};

} // namespace lists
