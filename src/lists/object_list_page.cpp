/*
 * Assembles a list page from a title bar, a list view wrapped in a progress status view, and task
 * panels, and replaces all of them in place when a different download job turns up for the query's
 * filter. The constructor provides the long-lived controllers, pins the filter and calls build(),
 * which deletes the old content before it replaces the selection and the links. Changes of the
 * list's query view lead to updateAppBar(), which remakes the sort button and updates the drawer
 * controls. m_query stays as the caller gave it, while m_modifiedQuery carries the user's current
 * query into a rebuild.
 */
#include "lists/object_list_page.h"

#include "meta/runtime/progress_tracker_model.h"
#include "widgets/scaffold/progress_tracker.h"

#include "lists/filtered_list_model_from_data_source.h"

#include "api/session/version_gates.h"
#include "lists/context_query_view.h"
#include "lists/job_monitor_store.h"
#include "lists/list_app_bar_links.h"
#include "lists/list_dependencies.h"
#include "lists/list_overlay_controls.h"
#include "lists/object_list_view.h"
#include "lists/sort_list_button.h"
#include "meta/keys/pinned_item.h"
#include "meta/log/console.h"
#include "meta/results/exception_text.h"
#include "meta/results/stack_trace.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "shell/models/app_controller.h"
#include "widgets/appbars/app_bar_with_filter.h"
#include "widgets/dialogs/max_limit_dialog.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/navigator.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace lists {

ObjectListPage::ObjectListPage(query::ContextQuery query, std::string title, ObjectListPageOptions options,
                               QWidget *parent)
    : QWidget(parent), m_query(std::move(query)), m_title(std::move(title)), m_options(std::move(options)),
      m_filteredListController(std::make_unique<FilteredListController>()), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("ObjectListPage"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    meta::provide(this, &m_marker);
    meta::provide(this, m_filteredListController.get());
    // The filtering and indexing of the list report to the page's progress tracker; its
    // controller and model live as long as the page (children go after the members).
    m_progress = new meta::ProgressTrackerController(this);
    m_progressModel = new meta::ProgressTrackerModel(*m_progress, this);
    m_filteredListController->setProgressReporter(m_progress);
    widgets::markQueryLimitScope(this);
    // Decided once, from the parent at construction. build() relies on it to choose between a
    // selection of the page's own and the one of the object page around it.
    m_insideObjectPage = parent && meta::find<ObjectPageMarker>(parent);
    // A list page of its own sits in a notification scope, so what it and the commands of its
    // task panel post shows over it; inside an object page the page's scope shows it.
    if (!m_insideObjectPage) {
        // The errors of the records its commands act on show here too (a selection's command
        // record has no page of its own).
        auto *scope = new widgets::NotificationScope(
            {.builder = [](QWidget *content) { return new QWidget(content); }, .showRecordErrors = true}, this);
        m_layout->addWidget(scope);
        // From here on m_layout is the layout inside the scope, so build() places the content
        // there and not directly in the page.
        m_layout = new QVBoxLayout(scope->content());
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }

    connect(&jobMonitorStore(), &JobMonitorStore::changed, this, [this] { onJobStoreUpdate(); });
    m_modifiedQuery = query::ContextQuery::copyWith(m_query);
    pinFilter();
    // The controller is looked up once now-pending setup is over, and again on each show; the
    // first lookup that finds one sets m_listening, and later calls then do nothing.
    meta::afterFrame(this, [this] { listenToAppController(); });
    build();
}

ObjectListPage::~ObjectListPage()
{
    // The list goes first: it still reads the controllers the page owns.
    delete m_content;
}

ObjectListView *ObjectListPage::listView() const
{
    return m_listView;
}

SortListButton *ObjectListPage::sortButton() const
{
    return m_sortButton;
}

// Outside an object page this is the selection made by build(), so the pointer changes with each
// rebuild and must not be kept across one. Inside an object page the search starts at the parent,
// and the result can be null.
MultipleSelectionController *ObjectListPage::multipleSelection() const
{
    if (m_ownSelection)
        return m_ownSelection.get();
    return parentWidget() ? meta::find<MultipleSelectionController>(parentWidget()) : nullptr;
}

// Does nothing for a query without a saved filter's key, or when the API is older than 4.0.2.
void ObjectListPage::pinFilter()
{
    const std::optional<miravolt_api::ObjectKey> key = m_query.filterObjectKey();
    if (!key || api::olderThanApiVersion("4.0.2"))
        return;
    // Pinning is a side matter: an exception is printed to the console and the page is still
    // built.
    try {
        meta::PinnedItem item{.title = QString::fromStdString(m_title), .objectKey = *key};
        if (m_options.userViewContext)
            item.parameters = QString::fromStdString(*m_options.userViewContext);
        // Both dispatches share this one immutable item.
        const auto pinned = std::make_shared<const meta::PinnedItem>(std::move(item));
        meta::pinAsRecentlyViewed.dispatch(meta::PinnedItemPtr(pinned));
        meta::setItemAsActive.dispatch(meta::PinnedItemPtr(pinned));
    } catch (...) {
        const std::optional<meta::StackTrace> stack = meta::StackTrace::current();
        meta::consolePrint(meta::exceptionText(std::current_exception()) + " " + (stack ? stack->text() : std::string()));
    }
}

void ObjectListPage::listenToAppController()
{
    auto *controller = meta::find<shell::AppController>(this);
    if (!controller || m_listening)
        return;
    // Set only after a controller was found, so an early call that finds none leaves a later show
    // free to try again.
    m_listening = true;
    // Only the refresh toggle (saved filters or views changed elsewhere) closes the page; the
    // drawer lock and the remembered find queries do not.
    connect(controller, &shell::AppController::changed, this,
            [this, controller = QPointer<shell::AppController>(controller), refresh = controller->refresh()]() mutable {
                if (!controller || controller->refresh() == refresh)
                    return;
                // Remembered before closing, so further changed signals with the same toggle value
                // stop at the check above.
                refresh = controller->refresh();
                closeOwnRoute();
            });
}

// Closes the page only while it is visible and its own route is on top of the navigator, so a
// route opened over it is not popped in its place.
void ObjectListPage::closeOwnRoute()
{
    if (!isVisible())
        return;
    widgets::Navigator *navigator = widgets::Navigator::nearest(this);
    if (navigator && navigator->canPop() && navigator->topRoute() == navigator->routeOf(this))
        navigator->pop();
}

void ObjectListPage::onJobStoreUpdate()
{
    // A query without a saved filter is looked up with the id 0.
    const std::optional<miravolt_api::JobKey> job =
        followedDownloadJob(jobMonitorStore(), m_query.filterID().value_or(0));
    if (!job)
        return;
    // Protobuf messages have no equality operator, so the keys are compared by their serialized
    // bytes. Starting without a job, updates that report A, A and B rebuild the page twice: for
    // the first A and for B.
    if (m_downloadJobKey && m_downloadJobKey->SerializeAsString() == job->SerializeAsString())
        return;
    // Stored before build(), so the next store change for the same job returns at the check above.
    m_downloadJobKey = job;
    // The list starts afresh on the query as it stands: a search or filter the user applied stays.
    if (m_listView)
        m_modifiedQuery = m_listView->currentQuery();
    build();
}

bool ObjectListPage::hasEndDrawer() const
{
    if (shell::AppController::instance().shouldShowLockedDrawer())
        return false;
    // A list that does not exist yet counts as one without a load error.
    return !(m_listView && m_listView->contextQueryView()->loadError());
}

void ObjectListPage::openEndDrawer()
{
    if (m_endDrawer && hasEndDrawer())
        m_endDrawer->show();
}

// Serves both the first build and each rebuild. The order matters: the old content goes first,
// then the selection and its source are replaced, then the links, and only then are the widgets
// that read them created.
void ObjectListPage::build()
{
    // Read before the deletion below, which resets the QPointer to null. The new list learns from
    // it whether it replaces an earlier one.
    const bool shownBefore = m_content != nullptr;
    if (m_content) {
        // The old list reads the old selection controller until it has gone.
        delete m_content;
    }
    if (!m_insideObjectPage) {
        // The assignment destroys the previous selection, so the new one has to be provided again
        // under the page.
        m_ownSelection = std::make_unique<MultipleSelectionController>();
        meta::provide(this, m_ownSelection.get());
    }
    // Made after the selection above, because multipleSelection() now returns the new controller,
    // or the surrounding page's one inside an object page.
    m_selectionSource = std::make_unique<MultipleSelectionSource>(multipleSelection());
    meta::provide<record::SelectionSource>(this, m_selectionSource.get());

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("objectListPageContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);
    // The page's own actions: the sort button, the title bar's filter button and the task drawer.
    auto *actions = new QWidget;
    actions->setObjectName(QStringLiteral("objectListPageActions"));
    m_appBarTools = new QHBoxLayout(actions);
    m_appBarTools->setContentsMargins(0, 0, 0, 0);
    m_appBarTools->setSpacing(4);
    if (QWidget *filterButton = ListDependencies::current().filterButton(actions, m_query))
        m_appBarTools->addWidget(filterButton);
    m_drawerButton = new QToolButton(actions);
    m_drawerButton->setObjectName(QStringLiteral("tasksButton"));
    m_drawerButton->setToolTip(QStringLiteral("Tasks"));
    m_drawerButton->setAutoRaise(true);
    m_drawerButton->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("more_vert")), 24,
                                                       theme.newAppbarIconColor())));
    connect(m_drawerButton, &QToolButton::clicked, this, [this] {
        if (m_endDrawer)
            m_endDrawer->setVisible(!m_endDrawer->isVisible());
    });
    m_appBarTools->addWidget(m_drawerButton);

    m_filterLink = std::make_unique<FilteredListControllerLink>(m_filteredListController.get());
    // Evaluated at each call and not here: until the new list is created below, m_listView is null
    // and the answer is false.
    m_recordSetLink = std::make_unique<RecordSetLink>([this] {
        return m_listView && m_listView->contextQueryView()->recordDataSource()->loaded();
    });
    m_selectionLink = std::make_unique<MultipleSelectionLink>(multipleSelection());
    // The title bar's callbacks hold the page weakly and check it on each call, since they may be
    // called after it has gone.
    QPointer<ObjectListPage> self(this);
    widgets::AppBarWithFilterOptions barOptions;
    barOptions.actions = actions;
    barOptions.modelForSortButton = m_recordSetLink.get();
    if (m_modifiedQuery.filterID())
        barOptions.filterId = *m_modifiedQuery.filterID();
    // The task is not awaited; a QCoro task starts running as soon as it is called.
    barOptions.refresh = [self](bool) {
        if (self)
            self->handleRefresh();
    };
    barOptions.showHomeButton = true;
    barOptions.selection = m_selectionLink.get();
    // Returns null while there is no list. Otherwise the button is made from the data source and
    // query of the moment it is asked for.
    barOptions.mapButton = [self]() -> QWidget * {
        if (!self || !self->m_listView)
            return nullptr;
        // The list's query as it stands: the conditions applied from its filter bar included.
        ContextQueryView *shown = self->m_listView->contextQueryView();
        return new ObjectListMapButton(shown->recordDataSource(), shown->query(), true);
    };
    // The star of the saved view; the title bar offers it only for a saved filter, online.
    barOptions.favouriteButton = [self]() -> QWidget * {
        if (!self)
            return nullptr;
        const std::optional<miravolt_api::ObjectKey> key = self->m_query.filterObjectKey();
        return key ? ListDependencies::current().favouriteButton(*key, self->m_title) : nullptr;
    };
    // The mobile-view switch of the saved view.
    barOptions.mobileViewButton = [self]() -> QWidget * {
        if (!self)
            return nullptr;
        const std::optional<miravolt_api::ObjectKey> key = self->m_query.filterObjectKey();
        return key ? ListDependencies::current().mobileViewButton(*key) : nullptr;
    };
    m_appBar = new widgets::AppBarWithFilter(theme.newAppbarBackgroundColor(), m_filterLink.get(),
                                             QString::fromStdString(m_title), std::move(barOptions), m_content);
    column->addWidget(m_appBar);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Takes the page's own copy of the query, which after a new download job holds the search and
    // filters the user had applied.
    m_listView = new ObjectListView(m_modifiedQuery, m_title,
                                    ObjectListViewOptions{
                                        .buildSimpleListView = m_options.buildSimpleListView,
                                        .filterMode = m_options.filterMode,
                                        .refreshEnabled = m_options.refresh,
                                        .supportsFiltering = m_options.filterMode,
                                        .showTotalCount = m_options.showTotalCount,
                                        .filteredListController = m_filteredListController.get(),
                                        .multipleSelection = multipleSelection(),
                                        .shownBefore = shownBefore,
                                    },
                                    m_content);
    // The list stands inside the status view of the page's progress.
    row->addWidget(new widgets::ProgressTracker(
                       m_progressModel,
                       [this](QWidget *parent) {
                           // The list was created under m_content and only moves below the tracker
                           // here; the builder makes no second list.
                           m_listView->setParent(parent);
                           return m_listView;
                       },
                       {}, m_content),
                   1);
    const int filterId = m_modifiedQuery.filterID().value_or(0);
    if (!m_insideObjectPage) {
        // The dependency may supply no panel, so m_taskPanel can stay null and each use checks it.
        m_taskPanel = ListDependencies::current().taskPanel(m_content, filterId);
        if (m_taskPanel)
            row->addWidget(m_taskPanel);
        // The panel starts afresh when the selected objects' type changes.
        MultipleSelectionController *selection = multipleSelection();
        // m_content is the receiver, so deleting the content ends this connection together with
        // the row layout it captures. The captured type is the last one seen, which lets changes
        // that keep the type pass without a new panel.
        connect(selection, &MultipleSelectionController::changed, m_content,
                [this, row, filterId, selection, type = selection->currentPageObjectType()]() mutable {
                    if (selection->currentPageObjectType() == type)
                        return;
                    type = selection->currentPageObjectType();
                    // The change may come from a show of the list, while Qt walks the
                    // children of this row: the old panel goes once that walk is over.
                    if (m_taskPanel) {
                        m_taskPanel->hide();
                        row->removeWidget(m_taskPanel);
                        m_taskPanel->deleteLater();
                    }
                    m_taskPanel = ListDependencies::current().taskPanel(m_content, filterId);
                    // Index 1 puts the new panel straight after the list and before the drawer, if
                    // there is one.
                    if (m_taskPanel)
                        row->insertWidget(1, m_taskPanel);
                });
    }
    // A second, separate panel that starts hidden and is opened by the tasks button or
    // openEndDrawer(). Inside an object page it is the only one, as no panel stands beside the
    // list there.
    m_endDrawer = ListDependencies::current().taskPanel(m_content, filterId);
    if (m_endDrawer) {
        m_endDrawer->setObjectName(QStringLiteral("endDrawer"));
        m_endDrawer->hide();
        row->addWidget(m_endDrawer);
    }
    column->addLayout(row, 1);
    m_layout->addWidget(m_content);

    // The list can swap its query view, so each swap connects the new view and refreshes the bar.
    // With m_appBar as the receiver, these connections end when the bar is deleted.
    auto follow = [this] {
        connect(m_listView->contextQueryView(), &ContextQueryView::changed, m_appBar, [this] { updateAppBar(); });
        updateAppBar();
    };
    connect(m_listView, &ObjectListView::contextQueryViewChanged, m_appBar, follow);
    // The view that is already there must be connected by hand, as the signal above reports only
    // later swaps.
    follow();
    // The first build emits this too, but from the constructor, before a caller can connect.
    Q_EMIT rebuilt();
}

void ObjectListPage::updateAppBar()
{
    if (!m_listView)
        return;
    const std::shared_ptr<RecordDataSource> &source = m_listView->contextQueryView()->recordDataSource();
    // The QPointer turns null here, so sortButton() returns null until the data source has loaded.
    delete m_sortButton;
    if (source->loaded()) {
        // The pill sorts the loaded rows in place; the list then shows them again in the new
        // order, as the filter picker's pill does.
        QPointer<ContextQueryView> view(m_listView->contextQueryView());
        // The callback holds the view weakly, as it may go first, but shares ownership of the data
        // source, so the records outlive the sort.
        m_sortButton = new SortListButton(
            source,
            [view, source](SortParameters) -> QCoro::Task<void> {
                if (view && view->filteredListController())
                    co_await refilterDataSource(view->filteredListController(), source);
            },
            false);
        m_appBarTools->insertWidget(0, m_sortButton);
    }
    // Tells the listeners of the link to read again whether the records are loaded.
    m_recordSetLink->notify();
    m_drawerButton->setVisible(m_endDrawer && hasEndDrawer());
    // A drawer that is already open is hidden too, for example once a load has failed.
    if (m_endDrawer && !hasEndDrawer())
        m_endDrawer->hide();
}

QCoro::Task<void> ObjectListPage::handleRefresh()
{
    QPointer<ObjectListPage> self(this);
    if (auto *controller = meta::find<shell::AppController>(this))
        controller->clearAllFindQuery();
    if (!m_listView)
        co_return;
    QPointer<ContextQueryView> view(m_listView->contextQueryView());
    // No member of the page is read after this await.
    if (view)
        co_await view->refresh();
}

void ObjectListPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shown = true;
    // A page placed under its final parent after construction gets another chance to find the
    // controller here.
    listenToAppController();
}

ObjectListPage *buildObjectListPage(query::ContextQuery query, std::string title, bool filterMode,
                                    std::optional<std::string> userViewContext, bool showTotalCount, QWidget *parent)
{
    // Both defaults are read before the query is moved into the page below. Only an empty title is
    // replaced, whereas an empty but present userViewContext is kept.
    if (title.empty())
        title = query.toString();
    if (!userViewContext)
        userViewContext = query.context();
    return new ObjectListPage(std::move(query), std::move(title),
                              ObjectListPageOptions{.refresh = true,
                                                    .filterMode = filterMode,
                                                    .userViewContext = std::move(userViewContext),
                                                    .showTotalCount = showTotalCount},
                              parent);
}

} // namespace lists

#include "moc_object_list_page.cpp"
