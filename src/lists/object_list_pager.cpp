/*
 * Fetches a page, appends its rows and indexes them in slices. handlePagination() takes the page
 * number from the selection controller, then either passes the new rows on to indexNextSlice() or
 * puts the number back. indexNextSlice() reschedules itself until the index reaches the row count.
 */
#include "lists/object_list_pager.h"

#include "lists/filtered_list_controller.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list_row_model.h"
#include "meta/runtime/async.h"

#include <QPointer>

#include <algorithm>

namespace lists {

ObjectListPager::ObjectListPager(ObjectListRowModel *rows, MultipleSelectionController *selection,
                                 FilteredListController *filter, PageFetcher fetchPage, std::function<bool()> offline,
                                 QObject *parent)
    : QObject(parent), m_rows(rows), m_selection(selection), m_filter(filter), m_fetchPage(std::move(fetchPage)),
      m_offline(std::move(offline))
{
}

QCoro::Task<void> ObjectListPager::handlePagination()
{
    if (!m_rows || !m_selection || m_selection->isPaginating())
        co_return;
    const std::shared_ptr<RecordDataSource> source = m_rows->dataSource();
    if (source->count() >= source->recordSet().count())
        co_return;
    if (m_offline && m_offline())
        co_return;

    QPointer<ObjectListPager> self(this);
    const int previousPage = m_selection->currentPage();
    m_selection->updatePageNumber();
    const meta::Result<miravolt_api::FindResult> result = co_await m_fetchPage(m_selection->currentPage());
    // The pager, the rows or the selection may have been destroyed during the await.
    if (!self || !m_rows || !m_selection)
        co_return;

    // A new load replaced the data source meanwhile: this page belongs to the old one.
    const bool current = m_rows->dataSource() == source;
    if (result.isSuccess() && result.value() && current) {
        miravolt_api::FindResult page = *result.value();
        m_rows->appendPage(*page.mutable_recordset());
        indexNextSlice();
    } else if (current) {
        // The same page is asked for again on the next scroll near the end.
        m_selection->setCurrentPage(previousPage);
    }
    // Cleared for appended, failed and outdated pages alike; left set, it would make the first
    // check refuse every later call.
    m_selection->setIsPaginating(false);
}

bool ObjectListPager::indexing() const
{
    return m_rows && m_filter && m_filter->index() && m_filter->items().size() < std::size_t(m_rows->dataSource()->count());
}

void ObjectListPager::indexNextSlice()
{
    if (!m_rows || !m_filter || !m_filter->index()) {
        // Without an index there is nothing to extend, but listeners still get the signal.
        Q_EMIT indexed();
        return;
    }
    // Resumes where the index ends: with 1000 of 2200 rows indexed, the slices are 1000–1500,
    // 1500–2000 and 2000–2200, and only then is the filter applied.
    const auto from = TrigramIndex::ItemNumber(m_filter->items().size());
    const auto count = TrigramIndex::ItemNumber(m_rows->dataSource()->count());
    const TrigramIndex::ItemNumber end = std::min(count, from + TrigramIndex::ItemNumber(indexSlice));
    m_filter->extendIndex(from, end);
    if (end < count) {
        meta::afterFrame(this, [this] { indexNextSlice(); });
        return;
    }
    m_filter->applyFilter();
    Q_EMIT indexed();
}

} // namespace lists

#include "moc_object_list_pager.cpp"
