#pragma once

// Turns one context query into a loaded record data source and keeps it current: the
// default-criteria flag, the selected predefined filters, the one-row count probe and the
// row-count question, the cached page, the error of a failed load, the filter model of the
// text filter, and reloads on refresh, on a filter change and when the API server is reached
// again after a failure. It draws nothing: the list view builds the tool bar and the list
// from its parameters and rebuilds on `changed()`.
//
// Loads are numbered: a load that ends after a newer one started is dropped, so the rows
// shown always belong to the latest filters. A load that the row-count question stops sends
// no page query.

#include "lists/filtered_list_controller.h"
#include "lists/record_data_source.h"
#include "lists/selection_controller.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lists {

class MultipleSelectionController;

// Asks whether a query of `count` rows may load (the "Warning" question of object list and
// filter builder pages); `context` is the view asking.
using RowCountQuestion = std::function<QCoro::Task<bool>(QObject *context, int count)>;

struct ContextQueryViewOptions {
    std::string title;
    // The force flag of the first load.
    bool refreshEnabled = false;
    bool isObjectListSelector = false;
    // The current page's object type is not reported to the selection controller.
    bool buildSimpleListView = false;
    // The caller's controllers (not owned); the view makes its own filter controller without one.
    FilteredListController *filteredListController = nullptr;
    SelectionController<miravolt_api::ObjectKey> *selectionController = nullptr;
    SelectionController<miravolt_api::ObjectKey> *expansionController = nullptr;
    // The page's selection controller; found above `parent` when not given.
    MultipleSelectionController *multipleSelection = nullptr;
    // By default no question is asked.
    RowCountQuestion askRowCount;
};

class ContextQueryView;

// What the view hands the builder of the list.
struct ContextQueryViewParameters {
    std::shared_ptr<RecordDataSource> recordDataSource;
    std::function<QCoro::Task<void>()> refresh;
    meta::FailurePtr loadError;
    FilteredListController *filteredListController = nullptr;
    SelectionController<miravolt_api::ObjectKey> *selectionController = nullptr;
    SelectionController<miravolt_api::ObjectKey> *expansionController = nullptr;
    // The caller's query, not the built one.
    query::ContextQuery query;
};

class ContextQueryView : public QObject {
    Q_OBJECT

public:
    static constexpr const char *valuationTransactionsForAsset = "ValuationTransactionsForAsset";

    ContextQueryView(query::ContextQuery query, ContextQueryViewOptions options, QObject *parent = nullptr);
    ~ContextQueryView() override;

    // Resets the page number, then loads: the first time with the force flag of the options,
    // later always forced. Nothing once disposed.
    QCoro::Task<void> refresh();
    // Loads once; `force` bypasses the cached page.
    QCoro::Task<void> load(bool force);
    // Ends the view: later loads and results are dropped.
    void dispose();
    // Makes the type of the loaded rows the page's type (its list has come into sight);
    // nothing before the first load.
    void claimPageObjectType();

    const query::ContextQuery &query() const { return m_query; }
    const query::ContextQuery &builtQuery() const { return m_builtQuery; }
    const std::shared_ptr<RecordDataSource> &recordDataSource() const { return m_dataSource; }
    const meta::FailurePtr &loadError() const { return m_loadError; }
    FilteredListController *filteredListController() const { return m_filteredListController; }
    const std::optional<std::vector<std::string>> &selectedFilterNames() const { return m_selectedFilterNames; }
    ContextQueryViewParameters parameters();

    // The query of one load: the context's own parameters (or the filter or map view), the
    // flag, and the criteria of the chosen predefined filters when they differ from the
    // server's defaults.
    static query::ContextQuery buildQuery(const query::ContextQuery &query, const RecordDataSource &source,
                                          const std::optional<std::vector<std::string>> &selectedNames,
                                          bool withoutDefaultCriteria);
    // None when the chosen filters are all of them (the server's defaults stand); else the
    // chosen filters' criteria as groups, in the descriptor's order (empty drops them all).
    static std::optional<std::vector<miravolt_api::CriteriaItem>>
    nonDefaultCriteria(const miravolt_api::RecordSet &recordSet, const std::vector<std::string> &selectedNames);

Q_SIGNALS:
    // The data source, the error or the selected filters changed.
    void changed();

private:
    void onSelectionChanged(std::vector<std::string> names);
    void onNetworkStatusChanged();
    QCoro::Task<void> applyLoaded(std::shared_ptr<RecordDataSource> source);
    MultipleSelectionController *multipleSelection() const;
    // A widget above the view is hidden on purpose.
    bool outOfSight() const;
    template <typename Marker>
    bool inside() const;

    query::ContextQuery m_query;
    query::ContextQuery m_builtQuery;
    ContextQueryViewOptions m_options;
    std::shared_ptr<RecordDataSource> m_dataSource;
    meta::FailurePtr m_loadError;
    std::optional<std::vector<std::string>> m_selectedFilterNames;
    std::unique_ptr<FilteredListController> m_ownFilteredListController;
    FilteredListController *m_filteredListController;
    bool m_initialLoadDone = false;
    bool m_disposed = false;
    std::uint64_t m_loads = 0;
};

} // namespace lists
