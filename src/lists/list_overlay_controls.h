#pragma once

// The small controls over a list: the filter picker (the sort button and the count badge at
// the list's bottom right), the count badge, the menu of the context's predefined filters,
// and the map button (floating, or in the title bar).

#include "lists/record_data_source.h"
#include "lists/sort_list_button.h"
#include "query/context_query.h"

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QLabel;

namespace lists {

class FilteredListController;

// The menu button of the context's predefined filters (tooltip "Filters"): one checkable
// entry per filter, bold while selected; each choice switches one filter and hands the whole
// selection on. Disabled without filters.
class ContextQueryFilterSelectorButton final : public QToolButton {
    Q_OBJECT

public:
    using OnSelectionChanged = std::function<void(std::set<std::string>)>;

    ContextQueryFilterSelectorButton(std::vector<std::string> filters, std::set<std::string> selectedFilters,
                                     OnSelectionChanged onSelectionChanged, QWidget *face = nullptr,
                                     QWidget *parent = nullptr);

    const std::set<std::string> &selected() const { return m_selected; }
    // A choice of the menu.
    void itemSelected(const std::string &name);

private:
    void fillMenu();

    std::vector<std::string> m_filters;
    std::set<std::string> m_selected;
    OnSelectionChanged m_onSelectionChanged;
};

// How many rows the list shows, as a pill: "no records", "N or more" or "N total"; with
// filters (and outside an object list page) preceded by the filter glyph and opening the
// filter menu.
class ContextQueryCountButton final : public QWidget {
    Q_OBJECT

public:
    ContextQueryCountButton(int count, bool more, std::vector<std::string> filters,
                            std::set<std::string> selectedFilters,
                            ContextQueryFilterSelectorButton::OnSelectionChanged onFilterSelected,
                            QWidget *parent = nullptr);

    QString text() const;
    bool hasFilters() const { return m_filterButton != nullptr; }
    ContextQueryFilterSelectorButton *filterButton() const { return m_filterButton; }

private:
    QLabel *m_label;
    ContextQueryFilterSelectorButton *m_filterButton = nullptr;
};

// The sort button (not in workstation mode) and the count badge, once loading has finished.
class ObjectListFilterPicker final : public QWidget {
    Q_OBJECT

public:
    // `onSorted` runs after the rows were re-sorted in place (the list updates its rows).
    ObjectListFilterPicker(std::shared_ptr<RecordDataSource> source, FilteredListController *controller, int count,
                           bool hideButtons, bool isObjectListSelector, std::function<void()> onSorted,
                           QWidget *parent = nullptr);

    SortListButton *sortButton() const { return m_sortButton; }
    ContextQueryCountButton *countButton() const { return m_countButton; }
    // The controls show only while the filter controller is not fetching.
    bool loaded() const;
    // Re-sorts the rows, then gives the filter controller a model of the new order and
    // fetches it, so a filter text finds the rows at their new places.
    QCoro::Task<void> updateListView(SortParameters parameters);

private:
    void rebuild();

    std::shared_ptr<RecordDataSource> m_source;
    QPointer<FilteredListController> m_controller;
    int m_count;
    bool m_hideButtons;
    bool m_isObjectListSelector;
    std::function<void()> m_onSorted;
    SortListButton *m_sortButton = nullptr;
    ContextQueryCountButton *m_countButton = nullptr;
};

// Opens the list's objects on a map (tooltip "Map").
class ObjectListMapButton final : public QToolButton {
    Q_OBJECT

public:
    ObjectListMapButton(std::shared_ptr<RecordDataSource> source, query::ContextQuery query, bool inTitleBar,
                        QWidget *parent = nullptr);

    void openMap();

private:
    std::shared_ptr<RecordDataSource> m_source;
    query::ContextQuery m_query;
    bool m_inTitleBar;
};

} // namespace lists
