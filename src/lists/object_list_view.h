#pragma once

// The ready-made list of one context query that pages, tabs and dialogs put on screen: a
// context query view loading the rows, a refreshable frame showing the loading view until
// they are there, then the list. It keeps the page's saved filter in the selection
// controller and forgets the remembered find query ("last_find_query") when it starts and
// ends, unless it starts in filter mode with a condition that holds a value. Above the list
// stand the fleet-forecast date picker (for that context) and the filter and search tool bar
// (not in a selector), both from the list dependencies; a new query from either replaces the
// current one and the list loads it.

#include "lists/context_query_view.h"
#include "query/context_query.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

namespace lists {

class MultipleSelectionController;
class ObjectList;
class RefreshableObjectList;
struct ToolBarArguments;

struct ObjectListViewOptions {
    bool buildSimpleListView = false;
    bool canOpenRecordObject = true;
    bool filterMode = false;
    bool isObjectListSelector = false;
    bool refreshEnabled = false;
    bool supportsFiltering = false;
    bool showMapButton = true;
    bool showTotalCount = true;
    FilteredListController *filteredListController = nullptr;
    SelectionController<miravolt_api::ObjectKey> *selectionController = nullptr;
    // Found above the view when not given.
    MultipleSelectionController *multipleSelection = nullptr;
    // By default the "Warning" question of object list and filter builder pages.
    RowCountQuestion askRowCount;
    // The page showed this list before it started afresh: its bar does not open the
    // conditions by itself again.
    bool shownBefore = false;
};

// Whether some condition of the criteria holds a value: a text that is not blank, or a
// 64-bit integer, number or boolean (plain or nullable).
bool criteriaHoldAValue(const miravolt_api::Criteria &criteria);

class ObjectListView : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *lastFindQueryKey = "last_find_query";

    ObjectListView(query::ContextQuery query, std::string title, ObjectListViewOptions options = {},
                   QWidget *parent = nullptr);
    ~ObjectListView() override;

    static constexpr const char *fleetForecastContext = "FleetForecastForForecastDate";

    ContextQueryView *contextQueryView() const { return m_contextQueryView; }
    const query::ContextQuery &currentQuery() const { return m_query; }
    // A query from the tool bar: it becomes the current query, and the application
    // controller remembers its find query under the saved filter's key.
    void applyToolBarQuery(query::ContextQuery query);
    // A query from the fleet-forecast date picker: the current criteria are cleared first.
    void applyDatePickerQuery(query::ContextQuery query);
    RefreshableObjectList *refreshableList() const { return m_refreshable; }
    // The list once rows are loaded; null while the loading view shows.
    ObjectList *objectList() const;

Q_SIGNALS:
    // A new context query view took over (a new current query).
    void contextQueryViewChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // An object of the list's type was saved: the list loads again, at once when it is on
    // screen, else when it is next shown.
    void objectSaved(const miravolt_api::ObjectKey &key);
    void refreshIfSaved();
    void startContextQueryView();
    void setCurrentQuery(query::ContextQuery query);
    void rebuild();
    ToolBarArguments toolBarArguments(const std::shared_ptr<RecordDataSource> &source);
    MultipleSelectionController *multipleSelection() const;
    QCoro::Task<void> loadSavedFilter(std::int32_t filterId);

    query::ContextQuery m_query;
    std::string m_title;
    ObjectListViewOptions m_options;
    SelectionController<miravolt_api::ObjectKey> m_expansion{false};
    ContextQueryView *m_contextQueryView = nullptr;
    RefreshableObjectList *m_refreshable;
    QPointer<ObjectList> m_list;
    // The loaded content: the tool bar (if any) above the list, kept while rows of the same
    // context query view come and go.
    QPointer<QWidget> m_column;
    QPointer<QWidget> m_toolBar;
    const ContextQueryView *m_columnView = nullptr;
    // A bar was made already: later ones do not open the conditions editor by themselves.
    bool m_toolBarsMade = false;
    bool m_refreshAfterSave = false;
    std::string m_shownSource;
};

} // namespace lists
