#pragma once

// The desktop presentation of a loaded list: a grid of client pages of 100 rows over the rows
// that pass the text filter, and under it the footer (refresh, sort and filter buttons, "Rows
// a–b of n", and the page selector). From API 4.3.4 paging past the loaded rows fetches the
// next server page of up to 3000 rows. Until the record tables are built, the grid is a plain
// table of the formatted cells.

#include "lists/object_list_pager.h"
#include "lists/record_data_source.h"
#include "lists/selection_controller.h"
#include "lists/wide_list_rules.h"
#include "query/context_query.h"

#include <QAbstractTableModel>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace lists {

class FilteredListController;
class MultipleSelectionController;

// The rows of one page: their cells formatted when the view asks.
class WidePageModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int RowNumberRole = Qt::UserRole + 1;

    WidePageModel(std::shared_ptr<RecordDataSource> source, std::vector<int> rows, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<RecordDataSource> m_source;
    std::vector<int> m_rows;
    std::vector<const miravolt_api::RecordColumn *> m_columns;
};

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
    QTableView *grid() const { return m_grid; }
    WidePageModel *pageModel() const { return m_model; }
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
    // A cell's click: selects with a selection controller, else opens the row's object.
    void activate(int pageRow);

private:
    QCoro::Task<void> afterSort();
    void updateDataset();
    void onFilterChanged();
    void buildFooter();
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
    QTableView *m_grid;
    WidePageModel *m_model = nullptr;
    QPointer<QWidget> m_footer;
    QLabel *m_rowsLabel = nullptr;
    QWidget *m_spinner = nullptr;
};

} // namespace lists
