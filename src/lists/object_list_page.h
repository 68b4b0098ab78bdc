#pragma once

// The page that lists the objects of one context query: a title bar (title, sort button, map
// button, refresh and the task drawer), the object list view, and beside it the task panel of
// the multiple selection, which reads the page's selection through the record::SelectionSource
// the page provides. The page works on a copy of the caller's query, marks its saved
// filter as the recently viewed and active item, follows the server job that downloads that
// filter for offline use (a new job starts the page afresh, with a fresh selection outside an
// object page), and closes when the application controller's refresh toggle changes.

#include "lists/filtered_list_controller.h"
#include "lists/list_page_markers.h"
#include "lists/multiple_selection_controller.h"
#include "lists/multiple_selection_source.h"
#include "query/context_query.h"
#include "widgets/navigation/end_drawer_host.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace meta {
class ProgressTrackerController;
class ProgressTrackerModel;
}

namespace widgets {
class AppBarWithFilter;
}

namespace lists {

class FilteredListControllerLink;
class MultipleSelectionLink;
class ObjectListView;
class RecordSetLink;
class SortListButton;

struct ObjectListPageOptions {
    // The force flag of the first load.
    bool refresh = false;
    // The list offers its filter controls and starts in filter mode.
    bool filterMode = false;
    // The parameters of the pinned item.
    std::optional<std::string> userViewContext;
    bool buildSimpleListView = false;
    bool showTotalCount = true;
};

class ObjectListPage : public QWidget, public widgets::EndDrawerHost {
    Q_OBJECT

public:
    ObjectListPage(query::ContextQuery query, std::string title, ObjectListPageOptions options = {},
                   QWidget *parent = nullptr);
    ~ObjectListPage() override;

    // The caller's query (the title bar's filter button gets it) and the page's own copy.
    const query::ContextQuery &query() const { return m_query; }
    const query::ContextQuery &modifiedQuery() const { return m_modifiedQuery; }
    const std::string &title() const { return m_title; }
    FilteredListController *filteredListController() const { return m_filteredListController.get(); }
    MultipleSelectionController *multipleSelection() const;
    // The selection as the record library reads it (record::SelectionSource), provided to
    // everything below the page.
    MultipleSelectionSource *selectionSource() const { return m_selectionSource.get(); }
    ObjectListView *listView() const;
    QWidget *taskPanel() const { return m_taskPanel; }
    widgets::AppBarWithFilter *appBar() const { return m_appBar; }
    SortListButton *sortButton() const;
    const std::optional<miravolt_api::JobKey> &downloadJobKey() const { return m_downloadJobKey; }
    bool insideObjectPage() const { return m_insideObjectPage; }
    // What the list's loads, filtering and indexing reported; the status view around the list shows it.
    const meta::ProgressTrackerModel *progressModel() const { return m_progressModel; }
    // The task drawer is offered: not while the locked drawer shows, nor after a failed load.
    bool hasEndDrawer() const override;
    // Shows the task drawer while it is offered.
    void openEndDrawer() override;

    // The title bar's refresh: the application controller forgets its find queries, then the
    // list reloads.
    QCoro::Task<void> handleRefresh();
    // A change of the job monitor store.
    void onJobStoreUpdate();

Q_SIGNALS:
    // The page was built afresh (a new download job).
    void rebuilt();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pinFilter();
    void listenToAppController();
    void build();
    void updateAppBar();
    void closeOwnRoute();

    query::ContextQuery m_query;
    query::ContextQuery m_modifiedQuery;
    std::string m_title;
    ObjectListPageOptions m_options;
    ObjectListPageMarker m_marker;
    std::unique_ptr<FilteredListController> m_filteredListController;
    std::unique_ptr<MultipleSelectionController> m_ownSelection;
    std::unique_ptr<MultipleSelectionSource> m_selectionSource;
    std::optional<miravolt_api::JobKey> m_downloadJobKey;
    bool m_insideObjectPage = false;
    bool m_listening = false;
    bool m_shown = false;

    QVBoxLayout *m_layout;
    std::unique_ptr<FilteredListControllerLink> m_filterLink;
    std::unique_ptr<RecordSetLink> m_recordSetLink;
    std::unique_ptr<MultipleSelectionLink> m_selectionLink;
    widgets::AppBarWithFilter *m_appBar = nullptr;
    QHBoxLayout *m_appBarTools = nullptr;
    QPointer<SortListButton> m_sortButton;
    QToolButton *m_drawerButton = nullptr;
    QPointer<QWidget> m_content;
    meta::ProgressTrackerController *m_progress = nullptr;
    meta::ProgressTrackerModel *m_progressModel = nullptr;
    QPointer<ObjectListView> m_listView;
    QPointer<QWidget> m_taskPanel;
    QPointer<QWidget> m_endDrawer;
};

// The page of the list route ("/list"): refreshing its first load, in filter mode when asked,
// its pinned item's parameters defaulting to the query's context name, and its title to the
// query's text form.
ObjectListPage *buildObjectListPage(query::ContextQuery query, std::string title, bool filterMode = false,
                                    std::optional<std::string> userViewContext = std::nullopt,
                                    bool showTotalCount = true, QWidget *parent = nullptr);

} // namespace lists
