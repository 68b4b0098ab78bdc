/*
 * Turns a filter text into item numbers through a trigram index that is filled in short slices. A
 * fetch replaces items and index together; slices then run after a delay and after frames until no
 * entry is pending. The index knows entries, which are positions in m_items, while answers hand
 * out the item numbers stored there. Applying a filter merely drops the cached answer and emits
 * changed; the search runs when a listener calls filtered. This state is shared between event loop
 * turns without locks, so calls belong on the controller's own thread.
 */
#include "lists/filtered_list_controller.h"

#include "meta/log/console.h"
#include "meta/runtime/async.h"

#include <algorithm>
#include <exception>

namespace lists {

namespace {

meta::NoProgressReporter &nowhere()
{
    static meta::NoProgressReporter reporter;
    return reporter;
}

} // namespace

FilteredListController::FilteredListController(std::shared_ptr<FilteredListModel> model, QObject *parent)
    : QObject(parent), m_model(std::move(model))
{
}

FilteredListController::~FilteredListController()
{
    // Both callbacks capture this, so neither may fire once the members are gone.
    if (m_pendingApply)
        m_pendingApply->cancel();
    if (m_pendingIndexing)
        m_pendingIndexing->cancel();
}

meta::ProgressReporter &FilteredListController::progress()
{
    return m_progress ? *m_progress : nowhere();
}

void FilteredListController::setProgressReporter(meta::ProgressReporter *reporter)
{
    m_progress = reporter;
}

void FilteredListController::setModel(std::shared_ptr<FilteredListModel> model)
{
    if (model == m_model)
        return;
    // Items and index stay those of the former model until the next fetch; the index's key
    // callback keeps that model alive.
    m_model = std::move(model);
    applyFilter();
}

void FilteredListController::setFilterToken(const QString &text)
{
    // The cache goes at once, so a filtered call before the timer fires already uses the new text;
    // the timer only delays the signal.
    m_filtered.reset();
    const bool changedText = text != m_filterToken;
    m_filterToken = text;
    // A running timer is left alone, not restarted: edits at 0, 200 and 400 ms give one
    // application at 500 ms, with the last text.
    if (!changedText || (m_pendingApply && m_pendingApply->isActive()))
        return;
    m_pendingApply = meta::runAfter(applyDelay, this, [this] { applyFilter(); });
}

void FilteredListController::applyFilter()
{
    if (m_pendingApply) {
        m_pendingApply->cancel();
        m_pendingApply.reset();
    }
    m_filtered.reset();
    Q_EMIT changed();
}

QCoro::Task<void> FilteredListController::fetch()
{
    if (!m_model)
        co_return;
    // A call arriving while fetchOnce is suspended only requests another round, and completes
    // before that round has run.
    if (m_fetching) {
        m_fetchAgain = true;
        co_return;
    }
    do {
        m_fetchAgain = false;
        co_await fetchOnce();
    } while (m_fetchAgain && m_model);
}

QCoro::Task<void> FilteredListController::fetchOnce()
{
    // This copy keeps the model alive across the await even if setModel replaces it meanwhile.
    const std::shared_ptr<FilteredListModel> model = m_model;
    progress().setStatus("fetching", meta::ProgressStatus::refreshing);
    progress().setStatus("indexing", meta::ProgressStatus::refreshing);
    m_fetching = true;
    std::exception_ptr failure;
    try {
        // A failing fetch throws before the assignment, which leaves the former items and index in
        // use.
        m_items = co_await model->fetch(m_filterToken);
        progress().setStatus("fetching", meta::ProgressStatus::success);
        meta::consolePrint("!!!! INDEXING !!!!");
        // Entry k of the index stands for the k-th fetched item.
        auto index = std::make_unique<TrigramIndex>(
            [this, model](TrigramIndex::ItemNumber entry) { return model->keys(m_items[entry]); });
        std::vector<TrigramIndex::ItemNumber> positions(m_items.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            positions[i] = TrigramIndex::ItemNumber(i);
        index->addAll(positions);
        m_index = std::move(index);
        meta::consolePrint("!!!! INDEXING DONE !!!!");
        m_filtered.reset();
        m_lastAnswer.clear();
        meta::consolePrint("FilteredListController fetched refresh " + std::to_string(m_items.size()) +
                           " items, indexed " + std::to_string(m_index->length()));
    } catch (...) {
        // Held back until the steps below have cleared m_fetching and told the listeners, which a
        // failure needs as well.
        failure = std::current_exception();
    }
    m_fetching = false;
    progress().setStatus("fetching", meta::ProgressStatus::success);
    if (isIndexing())
        scheduleIndexing(indexAfterFetch);
    else
        progress().setStatus("indexing", meta::ProgressStatus::success);
    Q_EMIT indexingChanged();
    applyFilter();
    if (failure) {
        m_fetchAgain = false;
        std::rethrow_exception(failure);
    }
}

void FilteredListController::extendIndex(TrigramIndex::ItemNumber first, TrigramIndex::ItemNumber end)
{
    if (!m_index || first >= end)
        return;
    for (TrigramIndex::ItemNumber item = first; item < end; ++item) {
        // The entry number is the position just filled: with 1000 items held, the next one becomes
        // entry 1000, whatever its item number.
        m_items.push_back(item);
        m_index->add(TrigramIndex::ItemNumber(m_items.size() - 1));
    }
    m_filtered.reset();
    // During a fetch nothing is scheduled here, because fetchOnce does so when it ends.
    if (!m_fetching) {
        progress().setStatus("indexing", meta::ProgressStatus::refreshing);
        scheduleIndexing();
        Q_EMIT indexingChanged();
    }
}

bool FilteredListController::isIndexing() const
{
    return m_index && m_index->pendingCount() > 0;
}

FilteredListController::IndexingProgress FilteredListController::indexingProgress() const
{
    if (!m_index)
        return {};
    const std::size_t total = m_index->length();
    // The minimum keeps the unsigned subtraction from wrapping; 1000 entries with 250 pending give
    // 750 read.
    return {total - std::min(total, m_index->pendingCount()), total};
}

void FilteredListController::scheduleIndexing(meta::Duration after)
{
    if (m_indexingScheduled)
        return;
    m_indexingScheduled = true;
    const auto slice = [this] {
        m_indexingScheduled = false;
        // A fetch under way schedules its own; an index made whole meanwhile needs none.
        if (m_fetching || !isIndexing())
            return;
        if (!indexSlice())
            scheduleIndexing();
    };
    if (after > meta::Duration(0))
        m_pendingIndexing = meta::runAfter(after, this, slice);
    else
        meta::afterFrame(this, slice);
}

bool FilteredListController::indexSlice()
{
    if (!m_index)
        return false;
    const bool whole = m_index->indexPending(m_sliceBudget);
    Q_EMIT indexingChanged();
    if (!whole)
        return false;
    progress().setStatus("indexing", meta::ProgressStatus::success);
    // Cleared before applyFilter, since a listener of changed may call filtered again from inside
    // it.
    if (m_answerDue) {
        m_answerDue = false;
        applyFilter();
    }
    return true;
}

const std::vector<TrigramIndex::ItemNumber> &FilteredListController::filtered()
{
    // An empty text does not wait for the index. For other texts one slice is tried here, so a
    // short remainder is finished and answered directly.
    if (!m_filtered && !m_filterToken.isEmpty() && isIndexing() && !indexSlice()) {
        // Never an answer of half the texts: the last whole one until the index is whole.
        m_answerDue = true;
        scheduleIndexing();
        return m_lastAnswer;
    }
    if (!m_filtered) {
        progress().setStatus("filtering", meta::ProgressStatus::refreshing);
        std::vector<TrigramIndex::ItemNumber> found;
        if (m_index) {
            for (const TrigramIndex::ItemNumber entry : m_index->matches(m_filterToken))
                found.push_back(m_items[entry]);
        }
        m_filtered = std::move(found);
        m_lastAnswer = *m_filtered;
        progress().setStatus("filtering", meta::ProgressStatus::success);
        meta::consolePrint(std::to_string(m_filtered->size()) + " items for filterToken = " + m_filterToken.toStdString());
    }
    return *m_filtered;
}

} // namespace lists

#include "moc_filtered_list_controller.cpp"
