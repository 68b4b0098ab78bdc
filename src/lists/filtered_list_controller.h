#pragma once

// Client-side filtering of a fetched list as the user types: the controller fetches the
// items of its model once, indexes their texts, and answers the item numbers that match the
// current filter text. A changed text is applied at most every 500 ms.
//
// The texts are read into the index shortly after the fetch (once the rows have shown), in
// slices of the event loop's turns (a list of 10^5 rows takes a second or so), so the window
// goes on painting; "indexing" is reported meanwhile. A filter text given before the index is
// whole reads what is left at once when that is quick, else is answered once the index is.

#include "lists/trigram_index.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/progress_reporter.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lists {

// What a filterable list hands its controller: how to fetch its item numbers (0 to n - 1;
// the text is ignored) and the texts the filter searches in each; the predefined filters
// offered with it and a callback for a new selection of them.
struct FilteredListModel {
    std::function<QCoro::Task<std::vector<TrigramIndex::ItemNumber>>(QString filterText)> fetch;
    std::function<std::vector<QString>(TrigramIndex::ItemNumber)> keys;
    std::vector<std::string> filters;
    std::vector<std::string> selectedFilters;
    std::function<void(std::vector<std::string>)> onSelectionChanged;
    // The rows the model was made from, when it was made from a data source: a list whose rows
    // have been replaced by a reload must not put its own rows back into the controller.
    const void *origin = nullptr;
};

class FilteredListController : public QObject {
    Q_OBJECT

public:
    static constexpr meta::Duration applyDelay{500};
    // The longest one slice of reading texts into the index takes, in the event loop's turn
    // after the fetch and in each turn after it, and when a text is asked for before the index
    // is whole.
    static constexpr std::chrono::milliseconds indexSliceBudget{15};
    // How long after a fetch the reading starts: the fetched rows are shown first.
    static constexpr meta::Duration indexAfterFetch{100};
    // Another budget for one slice (tests make the slices small).
    void setIndexSliceBudget(std::chrono::nanoseconds budget) { m_sliceBudget = budget; }

    explicit FilteredListController(std::shared_ptr<FilteredListModel> model = {}, QObject *parent = nullptr);
    ~FilteredListController() override;

    const std::shared_ptr<FilteredListModel> &model() const { return m_model; }
    // A different model is applied at once; the same one changes nothing.
    void setModel(std::shared_ptr<FilteredListModel> model);

    const QString &filterToken() const { return m_filterToken; }
    // A changed text is applied 500 ms after the first change of a burst.
    void setFilterToken(const QString &text);

    // Fetches the model's items and indexes them. A fetch asked for while one runs runs once
    // more after it, so the index follows a model set meanwhile. A failing model fetch passes
    // its exception on.
    QCoro::Task<void> fetch();
    // Indexes the items from `first` to `end` (exclusive) appended to the list since the
    // last fetch; the answers are those of an index rebuilt over all of them. Listeners are
    // told by the next `applyFilter` (or, with a filter text, once the new texts are read).
    void extendIndex(TrigramIndex::ItemNumber first, TrigramIndex::ItemNumber end);
    // Drops the pending application and the cached answer and tells the listeners.
    void applyFilter();

    // The matching item numbers, ascending; none before the first fetch. While texts are still
    // to be read into the index, a filter text is answered as it was last answered over the
    // same items (none after a new fetch), and the listeners are told once the index is whole.
    const std::vector<TrigramIndex::ItemNumber> &filtered();
    // Whether texts are still to be read into the index.
    bool isIndexing() const;
    // How far the reading of texts into the index is: the items read of all indexed.
    struct IndexingProgress {
        std::size_t read = 0;
        std::size_t total = 0;
    };
    IndexingProgress indexingProgress() const;

    const std::vector<TrigramIndex::ItemNumber> &items() const { return m_items; }
    const TrigramIndex *index() const { return m_index.get(); }
    bool isFetching() const { return m_fetching; }

    bool resortOnLoad() const { return m_resortOnLoad; }
    void setResortOnLoad(bool resort) { m_resortOnLoad = resort; }

    // Where "fetching", "indexing" and "filtering" are reported; not owned (none reports
    // nowhere). The reporter must outlive the controller or be replaced first.
    void setProgressReporter(meta::ProgressReporter *reporter);
    // The reporter in force (the one that reports nowhere without one); the list's query view
    // reports "fetching view" to it as well.
    meta::ProgressReporter &progress();

Q_SIGNALS:
    void changed();
    // Texts were read into the index, or reading them began or ended (see `indexingProgress`).
    void indexingChanged();

private:
    QCoro::Task<void> fetchOnce();
    // Reads texts into the index for one slice; true once the index is whole.
    bool indexSlice();
    void scheduleIndexing(meta::Duration after = meta::Duration(0));

    std::shared_ptr<FilteredListModel> m_model;
    QString m_filterToken;
    meta::ProgressReporter *m_progress = nullptr;
    std::vector<TrigramIndex::ItemNumber> m_items;
    std::unique_ptr<TrigramIndex> m_index;
    bool m_fetching = false;
    bool m_fetchAgain = false;
    meta::Timer m_pendingApply;
    meta::Timer m_pendingIndexing;
    std::optional<std::vector<TrigramIndex::ItemNumber>> m_filtered;
    // The last answer of a whole index over the current items (kept while texts are read).
    std::vector<TrigramIndex::ItemNumber> m_lastAnswer;
    std::chrono::nanoseconds m_sliceBudget = indexSliceBudget;
    bool m_indexingScheduled = false;
    // A text was asked for while the index was not whole: the listeners are told when it is.
    bool m_answerDue = false;
    bool m_resortOnLoad = true;
};

} // namespace lists
