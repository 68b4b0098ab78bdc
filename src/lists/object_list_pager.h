#pragma once

// Loads the next server page of a narrow list when the user scrolls near its end: one page at
// a time (the selection controller's paging flag is the guard), none once every matching row
// is loaded and none offline (the local copy has no pages). The rows move into the data
// source as inserted rows of the row model, and the text index is extended with them in
// slices between event-loop turns, so a filtered list shows only appended rows that match.
// A failed page leaves the rows and the page number as they were.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace lists {

class FilteredListController;
class MultipleSelectionController;
class ObjectListRowModel;

class ObjectListPager : public QObject {
    Q_OBJECT

public:
    // One page of the list's query (the query's fetchView with that page number).
    using PageFetcher = std::function<QCoro::Task<meta::Result<miravolt_api::FindResult>>(int pageNo)>;
    // How many appended rows are indexed in one event-loop turn.
    static constexpr int indexSlice = 500;

    ObjectListPager(ObjectListRowModel *rows, MultipleSelectionController *selection, FilteredListController *filter,
                    PageFetcher fetchPage, std::function<bool()> offline, QObject *parent = nullptr);

    // Loads the next page unless one is loading, every row is there, or offline.
    QCoro::Task<void> handlePagination();
    // Whether rows are still being indexed.
    bool indexing() const;

Q_SIGNALS:
    // The appended rows are all indexed and the filter applied.
    void indexed();

private:
    void indexNextSlice();

    QPointer<ObjectListRowModel> m_rows;
    QPointer<MultipleSelectionController> m_selection;
    QPointer<FilteredListController> m_filter;
    PageFetcher m_fetchPage;
    std::function<bool()> m_offline;
};

} // namespace lists
