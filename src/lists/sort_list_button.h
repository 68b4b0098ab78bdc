#pragma once

// The sort control of a list: the pill "Sort items" (or, compact, the bare arrow icon) that
// shows the current direction and opens the menu of columns to sort by. Choosing the current
// column reverses the direction; a long press on the pill reverses it at once. Every choice
// saves the order as the user's preference and re-sorts the loaded rows.

#include "lists/list_control_rules.h"
#include "lists/record_data_source.h"

#include <QCoroTask>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <memory>

namespace lists {

// The menu of columns to sort by (tooltip "Sort"); only the current column's entry shows the
// sort mark, turned upside down when descending.
class ContextQuerySortOrderSelectorMenuItems final : public QMenu {
    Q_OBJECT

public:
    ContextQuerySortOrderSelectorMenuItems(const std::vector<std::string> &columnNames,
                                           std::function<void(std::string alias)> onSelected,
                                           const SortParameters &current, bool compact, QWidget *parent = nullptr);

    const std::vector<SortMenuEntry> &entries() const { return m_entries; }
    // The entry of `value` (its action); null without one.
    QAction *actionFor(const std::string &value) const;
    // Whether the entry shows the mark, and whether the mark is upside down.
    bool showsMark(const std::string &value) const;
    bool markFlipped() const { return !m_current.ascending; }

private:
    std::vector<SortMenuEntry> m_entries;
    SortParameters m_current;
};

class SortListButton final : public QWidget {
    Q_OBJECT

public:
    using OnSort = std::function<QCoro::Task<void>(SortParameters)>;

    SortListButton(std::shared_ptr<RecordDataSource> source, OnSort onSort, bool compact, QWidget *parent = nullptr);

    bool compact() const { return m_compact; }
    // Nothing is shown without sort parameters (no select context).
    bool hasParameters() const { return m_source && m_source->sortParameters().has_value(); }
    // The menu as it stands now (made on each opening).
    ContextQuerySortOrderSelectorMenuItems *makeMenu();
    QColor background() const;

    // A menu choice.
    QCoro::Task<void> changeSortOrder(std::string alias);
    // A long press.
    QCoro::Task<void> toggleSortOrder();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> resortList(SortParameters parameters);
    void resetPaginationAndRefresh();
    void openMenu();

    std::shared_ptr<RecordDataSource> m_source;
    OnSort m_onSort;
    bool m_compact;
};

} // namespace lists
