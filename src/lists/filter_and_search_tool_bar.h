#pragma once

// The one-line bar above an object list that is not a selector: the total, filtered and
// selected counts, a search box filtering the loaded rows, and with filtering a "Filter" button
// whose editor (the popup in workstation mode, the bottom sheet otherwise) turns find
// conditions into a new query for the list. The bar makes no server call: the list runs the
// query handed to `onQueryChanged`. The rules are in filter_tool_bar_rules.h and
// filter_search_apply.h.

#include "lists/list_dependencies.h"
#include "lists/filter_conditions_popup.h"
#include "lists/simple_condition.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;

namespace widgets {
class IconButton;
}

namespace lists {

class FilterConditionsPopup;
class MultipleSelectionController;

class FilterAndSearchToolBar final : public QWidget {
    Q_OBJECT

public:
    FilterAndSearchToolBar(ToolBarArguments arguments, QWidget *parent = nullptr);
    ~FilterAndSearchToolBar() override;

    QLineEdit *searchBox() const { return m_search; }
    // Null without filtering.
    widgets::IconButton *filterButton() const { return m_filterButton; }
    // The number of active conditions on the button's corner; hidden with none.
    QLabel *badge() const { return m_badge; }
    // The note "Indexing n%" while the list's texts are read into its filter index.
    QLabel *indexingNote() const { return m_indexing; }
    // The counts as shown, in order ("Total: 8", "Filtered: 3", "Selected: 1").
    QStringList countTexts() const;

    const std::vector<SimpleConditionPtr> &conditions() const { return m_conditions; }
    std::vector<SimpleConditionPtr> &conditions() { return m_conditions; }
    miravolt_api::ObjectType objectType() const;
    miravolt_api::ObjectType dataSourceObjectType() const;
    const ToolBarArguments &arguments() const { return m_arguments; }
    // New rows of the same list (a refresh): the bar keeps its search text, conditions and
    // popup, and counts the new rows.
    void setListState(const ToolBarArguments &arguments);

    // The open popup, or null.
    FilterConditionsPopup *popup() const { return m_popup; }
    // The Filter button's press: the popup in workstation mode (a second press removes it),
    // the bottom sheet otherwise.
    void pressFilter();
    void openPopup();
    void removePopup();
    void openBottomSheet();

    // Appends a condition the bar listens to.
    void addCondition(SimpleConditionPtr condition);
    // The sheet's apply: its conditions replace the bar's and are applied.
    void replaceConditions(std::vector<SimpleConditionPtr> conditions);
    // The apply: the search text and conditions become the list's query.
    QCoro::Task<void> performFilterSearch();
    // Empties the conditions and the box and forgets both remembered texts; the list's query
    // stays.
    void clearSearch();
    // Counts and badge again after the current frame (an editor changed the list).
    void scheduleRebuild();

    // Ran once after the first frame (with filtering or in filter mode): the automatic opening
    // of the popup, then the clear or restore of the remembered conditions. Finished when
    // `firstShowDone` is emitted.
    bool firstShowFinished() const { return m_firstShowFinished; }

Q_SIGNALS:
    void rebuilt();
    void firstShowDone();

protected:
    // The popup floats over the whole window: when the bar's page leaves the screen (another
    // tab comes to the front), it goes like "Cancel" rather than stay over the other page.
    void hideEvent(QHideEvent *event) override;

private:
    void conditionChanged();
    void rebuild();
    QCoro::Task<void> firstShow();
    QCoro::Task<void> clearForNewView();
    QCoro::Task<void> restoreConditions();
    void disposeConditions();
    MultipleSelectionController *selection() const;

    ToolBarArguments m_arguments;
    query::FieldCriterionHolder *m_criterion;
    std::vector<SimpleConditionPtr> m_conditions;
    QPointer<FilterConditionsPopup> m_popup;
    QPointer<MultipleSelectionController> m_selection;
    QLabel *m_total;
    QLabel *m_filtered;
    QLabel *m_selected;
    QLabel *m_indexing;
    QLineEdit *m_search;
    widgets::IconButton *m_filterButton = nullptr;
    QLabel *m_badge = nullptr;
    bool m_rebuildPending = false;
    bool m_firstShowFinished = false;
};

} // namespace lists
