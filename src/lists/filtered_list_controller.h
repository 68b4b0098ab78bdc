#pragma once

// Client-side filtering of a fetched list as the user types: the controller fetches the
// items of its model once, indexes their texts, and answers the item numbers that match the
// current filter text. A changed text is applied at most every 500 ms.

#include "lists/trigram_index.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/progress_reporter.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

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
    // told by the next `applyFilter`.
    void extendIndex(TrigramIndex::ItemNumber first, TrigramIndex::ItemNumber end);
    // Drops the pending application and the cached answer and tells the listeners.
    void applyFilter();

    // The matching item numbers, ascending; none before the first fetch.
    const std::vector<TrigramIndex::ItemNumber> &filtered();

    const std::vector<TrigramIndex::ItemNumber> &items() const { return m_items; }
    const TrigramIndex *index() const { return m_index.get(); }
    bool isFetching() const { return m_fetching; }

    bool resortOnLoad() const { return m_resortOnLoad; }
    void setResortOnLoad(bool resort) { m_resortOnLoad = resort; }

    // Where "fetching", "indexing" and "filtering" are reported; not owned (none reports
    // nowhere). The reporter must outlive the controller or be replaced first.
    void setProgressReporter(meta::ProgressReporter *reporter);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> fetchOnce();
    meta::ProgressReporter &progress();

    std::shared_ptr<FilteredListModel> m_model;
    QString m_filterToken;
    meta::ProgressReporter *m_progress = nullptr;
    std::vector<TrigramIndex::ItemNumber> m_items;
    std::unique_ptr<TrigramIndex> m_index;
    bool m_fetching = false;
    bool m_fetchAgain = false;
    meta::Timer m_pendingApply;
    std::optional<std::vector<TrigramIndex::ItemNumber>> m_filtered;
    bool m_resortOnLoad = true;
};

} // namespace lists
