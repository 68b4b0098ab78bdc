/*
 * Keeps a list on screen in step with a query that can change. A context query view loads the
 * rows; its changed signal leads to rebuild(), which puts a loading view, or a column of tool bar
 * and list, into the refreshable frame. Queries from the tool bar or date picker go through
 * setCurrentQuery(), which refreshes the existing view when the key is unchanged and replaces it
 * otherwise. A save of an object of the list's type sets a flag that is served when the widget is
 * visible. Callbacks hold guarded pointers, since widgets can go while a load runs.
 */
#include "lists/object_list_view.h"

#include "api/signin/session_store.h"
#include "lists/filter_and_search_tool_bar.h"
#include "lists/list_dependencies.h"
#include "lists/load_filter.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/refreshable_object_list.h"
#include "lists/refreshable_object_list_loading.h"
#include "lists/row_count_warning.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "meta/runtime/provider_boundary.h"
#include "record/saved_objects.h"
#include "shell/models/app_controller.h"
#include "shell/start_up.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include <optional>

namespace lists {

namespace {

// A number or boolean counts by being set: 0 and false are values here, while a text of two spaces
// is not. An unset value falls to the default and counts as none.
bool hasContent(const miravolt_api::AnyValue &value)
{
    using miravolt_api::AnyValue;
    switch (value.AnyvalueOneof_case()) {
    case AnyValue::kStringValue: return !QString::fromStdString(value.stringvalue()).trimmed().isEmpty();
    case AnyValue::kNStringValue: return !QString::fromStdString(value.nstringvalue().value()).trimmed().isEmpty();
    case AnyValue::kInt64Value:
    case AnyValue::kNInt64Value:
    case AnyValue::kNumberValue:
    case AnyValue::kNNumberValue:
    case AnyValue::kBooleanValue:
    case AnyValue::kNBooleanValue: return true;
    default: return false;
    }
}

// Puts `made` in the place of `old` in the list view's column; `old` goes after the current event.
void replaceColumnPart(QWidget *column, QWidget *old, QWidget *made)
{
    // replaceWidget() hands back the layout item of the old widget, which the caller must delete;
    // that does not delete the widget. A null result means `old` was not in the layout, and `made`
    // is appended instead.
    QLayoutItem *item = column->layout()->replaceWidget(old, made);
    if (!item)
        column->layout()->addWidget(made);
    delete item;
    // Hidden at once, since deleteLater() leaves it alive until the event loop runs again.
    old->hide();
    old->deleteLater();
}

void forgetLastFindQuery()
{
    api::sessionStore().removePreference(ObjectListView::lastFindQueryKey); // runs to its end by itself
}

} // namespace

void ObjectListView::objectSaved(const miravolt_api::ObjectKey &key)
{
    // The type of the query is an optional: an empty one differs from the type of every key, so a
    // list without an object type is not reloaded by saves.
    if (m_options.isObjectListSelector || m_query.objectTypeForContext() != key.objecttype())
        return;
    m_refreshAfterSave = true;
    if (isVisible())
        refreshIfSaved();
}

void ObjectListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_contextQueryView)
        m_contextQueryView->claimPageObjectType();
    // Several shows can queue several calls before the flag is cleared; refreshIfSaved() tests it
    // again, so one refresh serves them.
    if (m_refreshAfterSave)
        meta::afterFrame(this, [this] { refreshIfSaved(); });
}

void ObjectListView::refreshIfSaved()
{
    if (!m_refreshAfterSave)
        return;
    // Cleared before the load starts, so a save that arrives while it runs sets the flag anew and
    // leads to another refresh.
    m_refreshAfterSave = false;
    shell::runDetached(m_refreshable->refresh());
}

bool criteriaHoldAValue(const miravolt_api::Criteria &criteria)
{
    for (const miravolt_api::CriteriaItem &item : criteria.items()) {
        if (!item.has_fields())
            continue;
        for (const miravolt_api::FieldCriterion &criterion : item.fields().items())
            if (hasContent(criterion.value()))
                return true;
    }
    return false;
}

ObjectListView::ObjectListView(query::ContextQuery query, std::string title, ObjectListViewOptions options,
                               QWidget *parent)
    : QWidget(parent), m_query(std::move(query)), m_title(std::move(title)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("ObjectListView"));
    m_toolBarsMade = m_options.shownBefore;
    if (!(m_options.filterMode && criteriaHoldAValue(m_query.criteria())))
        forgetLastFindQuery();

    // The current view is looked up when the refresh runs, because setCurrentQuery() may have put
    // another in its place. The frame must exist before startContextQueryView(), which fills it
    // through rebuild().
    m_refreshable = new RefreshableObjectList([self = QPointer<ObjectListView>(this)]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        QPointer<ContextQueryView> view(self->m_contextQueryView);
        if (view)
            co_await view->refresh();
    }, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_refreshable);
    startContextQueryView();
    connect(&record::savedObjects(), &record::SavedObjects::saved, this, &ObjectListView::objectSaved);

    const std::int32_t filterId = m_query.filterID().value_or(0);
    // A missing id is taken as 0, and ids below 1 load no filter. A filter that the selection
    // already holds is not fetched again.
    if (filterId >= 1) {
        MultipleSelectionController *selection = multipleSelection();
        if (!selection || selection->currentPageFilterID() != filterId)
            loadSavedFilter(filterId);
    }
}

void ObjectListView::startContextQueryView()
{
    m_contextQueryView = new ContextQueryView(m_query,
                                              ContextQueryViewOptions{
                                                  .title = m_title,
                                                  .refreshEnabled = m_options.refreshEnabled,
                                                  .isObjectListSelector = m_options.isObjectListSelector,
                                                  .buildSimpleListView = m_options.buildSimpleListView,
                                                  .filteredListController = m_options.filteredListController,
                                                  .selectionController = m_options.selectionController,
                                                  .expansionController = &m_expansion,
                                                  .multipleSelection = m_options.multipleSelection,
                                                  .askRowCount = m_options.askRowCount
                                                                     ? m_options.askRowCount
                                                                     : RowCountQuestion([](QObject *context, int count) {
                                                                           return askRowCountWarning(context, count);
                                                                       }),
                                              },
                                              this);
    connect(m_contextQueryView, &ContextQueryView::changed, this, [this] { rebuild(); });
    // An empty identity matches no data source, so rows that are loaded get a new list. rebuild()
    // is called directly so that the frame has content without waiting for a change signal.
    m_shownSource.clear();
    rebuild();
    Q_EMIT contextQueryViewChanged();
}

void ObjectListView::setCurrentQuery(query::ContextQuery query)
{
    // Compared before m_query is overwritten; afterwards the keys could no longer differ.
    const bool sameKey = query.key() == m_query.key();
    m_query = std::move(query);
    if (sameKey) {
        m_refreshable->refresh();
        return;
    }
    // A changed key starts afresh: the old view's loads are dropped.
    m_contextQueryView->dispose();
    // The old view stays allocated until the event loop runs again, so its successor cannot get
    // the same address. rebuild() can therefore tell them apart by m_columnView, and makes a new
    // column with its own tool bar.
    m_contextQueryView->deleteLater();
    startContextQueryView();
    m_refreshable->refresh();
}

void ObjectListView::applyToolBarQuery(query::ContextQuery query)
{
    if (auto *controller = meta::find<shell::AppController>(this)) {
        // A query without a saved filter is remembered under a default key. This is done before
        // the move below, after which `query` must not be read.
        const miravolt_api::ObjectKey key = query.filterObjectKey().value_or(miravolt_api::ObjectKey());
        controller->saveFindQueryByObjectKey(key, query.findQuery());
    }
    setCurrentQuery(std::move(query));
}

void ObjectListView::applyDatePickerQuery(query::ContextQuery query)
{
    m_query.clear();
    setCurrentQuery(std::move(query));
}

ObjectListView::~ObjectListView()
{
    forgetLastFindQuery();
    m_contextQueryView->dispose();
    // The rows follow the expansion controller, a member: they go before it.
    delete m_refreshable;
}

ObjectList *ObjectListView::objectList() const
{
    return m_list;
}

MultipleSelectionController *ObjectListView::multipleSelection() const
{
    return m_options.multipleSelection ? m_options.multipleSelection : meta::find<MultipleSelectionController>(this);
}

QCoro::Task<void> ObjectListView::loadSavedFilter(std::int32_t filterId)
{
    // The constructor does not wait for this coroutine, so the widget may be gone when the filter
    // arrives; `self` is tested before members are touched. A load without a filter leaves the
    // selection as it was.
    QPointer<ObjectListView> self(this);
    const std::optional<miravolt_api::Filter> filter = co_await loadFilter(filterId);
    if (!self || !filter)
        co_return;
    if (MultipleSelectionController *selection = multipleSelection())
        selection->setFilter(*filter);
}

void ObjectListView::rebuild()
{
    const std::shared_ptr<RecordDataSource> &source = m_contextQueryView->recordDataSource();
    if (source->notLoaded()) {
        // With the identity and the parts forgotten, the next loaded state builds a full column
        // again, even for the same data source.
        m_shownSource.clear();
        QPointer<ContextQueryView> view(m_contextQueryView);
        m_refreshable->setContent(new RefreshableObjectListLoading(
            m_contextQueryView->loadError(), [view]() -> QCoro::Task<void> {
                if (view)
                    co_await view->refresh();
            }));
        m_list = nullptr;
        m_column = nullptr;
        m_toolBar = nullptr;
        return;
    }
    // A list is rebuilt when its data source changes (its text is the list's identity).
    const std::string identity = source->toString() + "@" + std::to_string(reinterpret_cast<std::uintptr_t>(source.get()));
    // Sources with equal text still differ by the address after the "@", so a new but
    // equal-looking source gets a new list, while a change signal for the shown one ends here. A
    // null m_list means the list is gone and must be made again.
    if (identity == m_shownSource && m_list)
        return;
    m_shownSource = identity;
    // New rows of the same query (a refresh, a filter choice): only the list is made again; the
    // tool bar above it keeps its search text, conditions and open editor, and takes the rows.
    const bool inColumn = m_column && m_columnView == m_contextQueryView && m_refreshable->content() == m_column;
    // The list (and a new column with its tool bar) is made in its place: a widget moved to
    // another parent is styled again with all in it. What it is made of must not find the
    // page's providers while it is built, as it did not when it was made out of the view: the
    // search stops at its place meanwhile.
    QWidget *place = inColumn ? m_column.data() : static_cast<QWidget *>(m_refreshable);
    // An optional, so that the boundary can end before the scope does: for a kept column right
    // after the list is built, for a new column after its tool bar too. multipleSelection()
    // searches upwards from this widget, which lies above the boundary.
    std::optional<meta::ProviderBoundary> outOfTheView(std::in_place, place);
    QWidget *column = inColumn ? nullptr : new QWidget(m_refreshable);
    QPointer<ContextQueryView> view(m_contextQueryView);
    auto *list = new ObjectList(source, m_contextQueryView->filteredListController(), multipleSelection(),
                                [view](int pageNo) -> QCoro::Task<meta::Result<miravolt_api::FindResult>> {
                                    // A page may be asked for after the view was replaced; an
                                    // empty result answers then. The built query is held in a
                                    // local, since the view can be deleted while the page is
                                    // fetched.
                                    if (!view)
                                        co_return meta::Result<miravolt_api::FindResult>::empty();
                                    const query::ContextQuery built = view->builtQuery();
                                    co_return co_await built.fetchView(pageNo);
                                },
                                ObjectListOptions{
                                    .query = m_contextQueryView->query(),
                                    .buildSimpleListView = m_options.buildSimpleListView,
                                    .canOpenRecordObject = m_options.canOpenRecordObject,
                                    .isObjectListSelector = m_options.isObjectListSelector,
                                    .showMapButton = m_options.showMapButton,
                                    .selectionController = m_options.selectionController,
                                    .expansionController = &m_expansion,
                                },
                                inColumn ? place : column);
    if (inColumn) {
        outOfTheView.reset();
        if (m_list)
            replaceColumnPart(m_column, m_list, list);
        else
            m_column->layout()->addWidget(list);
        m_list = list;
        // Set here for both branches, because the one that appends adds the list with stretch 0.
        static_cast<QVBoxLayout *>(m_column->layout())->setStretchFactor(list, 1);
        // This path does not call setContent(), so the frame is told about the new list here.
        m_refreshable->followDrags(list);
        if (m_toolBar) {
            const ToolBarArguments arguments = toolBarArguments(source);
            // This kind of bar takes the new state in place. Another kind of widget is replaced,
            // and a factory that returns null leaves the old one standing.
            if (auto *bar = qobject_cast<FilterAndSearchToolBar *>(m_toolBar.data())) {
                bar->setListState(arguments);
            } else if (QWidget *made = ListDependencies::current().toolBar(m_column, arguments)) {
                replaceColumnPart(m_column, m_toolBar, made);
                m_toolBar = made;
            }
        }
        return;
    }

    m_list = list;
    const ListDependencies &dependencies = ListDependencies::current();
    column->setObjectName(QStringLiteral("objectListColumn"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<ObjectListView> self(this);
    if (m_query.context() == std::string(fleetForecastContext))
        if (QWidget *picker = dependencies.fleetForecastDatePicker(column, [self](query::ContextQuery picked) {
                if (self)
                    self->applyDatePickerQuery(std::move(picked));
            }))
            layout->addWidget(picker);
    m_toolBar = nullptr;
    if (!m_options.isObjectListSelector) {
        if (QWidget *toolBar = dependencies.toolBar(column, toolBarArguments(source))) {
            layout->addWidget(toolBar);
            m_toolBar = toolBar;
            // Set after toolBarArguments() has read it, so the first bar can still be told
            // firstOfList and later ones are not.
            m_toolBarsMade = true;
        }
    }
    layout->addWidget(m_list, 1);
    outOfTheView.reset();
    m_column = column;
    m_columnView = m_contextQueryView;
    m_refreshable->setContent(column);
}

// rebuild() calls this anew for a new data source, as the source, its object type and firstOfList
// can have changed since the last call.
ToolBarArguments ObjectListView::toolBarArguments(const std::shared_ptr<RecordDataSource> &source)
{
    QPointer<ObjectListView> self(this);
    return ToolBarArguments{
        .filteredListController = m_contextQueryView->filteredListController(),
        .supportsFiltering = m_options.supportsFiltering,
        .objectType = source->objectType(),
        .dataSource = source,
        .query = m_query,
        .filterMode = m_options.filterMode,
        .showTotalCount = m_options.showTotalCount,
        .firstOfList = !m_toolBarsMade,
        .onQueryChanged =
            [self](query::ContextQuery changed) {
                if (self)
                    self->applyToolBarQuery(std::move(changed));
            },
    };
}

} // namespace lists

#include "moc_object_list_view.cpp"
