#pragma once

// The desktop presentation of a loaded list: a grid of client pages of 100 rows over the rows
// that pass the text filter, and under it the footer (refresh, sort and filter buttons, "Rows
// a–b of n", and the page selector). From API 4.3.4 paging past the loaded rows fetches the
// next server page of up to 3000 rows. The grid is the resizable one when the device setting
// "Show resizable columns in data table" is on at creation, else the plain table.

#include "lists/object_list_pager.h"
#include "lists/record_grid_model.h"
#include "lists/record_data_source.h"
#include "lists/selection_controller.h"
#include "lists/wide_list_rules.h"
#include "query/context_query.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace lists {

class FilteredListController;
class MultipleSelectionController;
class RecordGridView;

struct ObjectListWideLayoutOptions {
    query::ContextQuery query;
    SelectionController<miravolt_api::ObjectKey> *selectionController = nullptr;
    bool buildSimpleListView = false;
    bool canOpenRecordObject = true;
    // One server page of the list's query.
    ObjectListPager::PageFetcher fetchPage;
    // Moves a fetched page's rows into the data source (the list's row model inserts them).
    std::function<void(miravolt_api::RecordSet &page)> appendPage;
};

class ObjectListWideLayout final : public QWidget {
    Q_OBJECT

public:
    ObjectListWideLayout(std::shared_ptr<RecordDataSource> source, FilteredListController *filter,
                         MultipleSelectionController *selection, ObjectListWideLayoutOptions options,
                         QWidget *parent = nullptr);

    int page() const { return m_page; }
    void setPage(int page);
    const std::vector<int> &rowIndexes() const { return m_rowIndexes; }
    const std::string &key() const { return m_datasetKey; }
    bool loading() const { return m_loading; }
    RecordGridView *grid() const { return m_grid; }
    RecordGridModel *pageModel() const;
    FooterCounts counts() const;
    // The footer's parts (null without a footer).
    QLabel *rowsLabel() const { return m_rowsLabel; }
    QToolButton *footerButton(const QString &name) const;
    QWidget *pagingIndicator() const { return m_spinner; }

    // The page selector's presses.
    void first();
    void previous();
    void next();
    void last();
    // Fetches the next server page (API 4.3.4, online, none loading, rows missing).
    QCoro::Task<void> loadMore();
    // A click on a column's header: sorts by it (again: the other way round), saves the order,
    // then shows page 1 (from API 4.3.4 the list reloads in the new order).
    QCoro::Task<void> sortByColumn(int column);
    // The resizable grid's header tap: sorts by `parameters`, then as above.
    QCoro::Task<void> sortBy(SortParameters parameters);
    // A cell's click: selects with a selection controller, else opens the row's object.
    void activate(int pageRow);

private:
    QCoro::Task<void> afterSort();
    void updateDataset();
    void onFilterChanged();
    void buildFooter();
    // What decides the footer's widgets (its buttons, the page and the sort); its counts and
    // the page buttons' states are brought up to date in place while this stays.
    std::string footerShape() const;
    void updateFooter();
    std::vector<GridRow> pageRows() const;
    void createGrid(std::vector<GridRow> rows);
    MultipleSelectionController *selection() const;

    std::shared_ptr<RecordDataSource> m_source;
    QPointer<FilteredListController> m_filter;
    QPointer<MultipleSelectionController> m_selection;
    ObjectListWideLayoutOptions m_options;
    int m_page = 1;
    bool m_loading = false;
    std::vector<int> m_rowIndexes;
    std::string m_datasetKey;
    QVBoxLayout *m_layout;
    RecordGridView *m_grid = nullptr;
    std::vector<GridColumn> m_columns;
    // Set by a sort: the next page's rows are the same rows in another order.
    bool m_sorted = false;
    QPointer<QWidget> m_footer;
    std::string m_footerShape;
    QLabel *m_rowsLabel = nullptr;
    QWidget *m_spinner = nullptr;
};

} // namespace lists
