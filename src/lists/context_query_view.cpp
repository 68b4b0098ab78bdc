/*
 * Loads a list query page by page and feeds the result to a filtered list controller. Each load
 * combines the caller's query with the filters chosen by the user, probes the row count, fetches
 * the page through the cache, and hands a new data source to applyLoaded(), which installs the
 * model. A change of filters in that model comes back through onSelectionChanged() and starts
 * another load. Loads may overlap: each takes a serial number and gives up after a wait if a newer
 * one has started or the view is gone or disposed.
 */
#include "lists/context_query_view.h"

#include "meta/runtime/progress_reporter.h"

#include "lists/event_loop_turn.h"

#include "api/network/network_status.h"
#include "lists/cached_page.h"
#include "lists/filtered_list_model_from_data_source.h"
#include "lists/grouped_context_keys.h"
#include "lists/list_page_markers.h"
#include "lists/multiple_selection_controller.h"
#include "meta/future/future_value.h"
#include "meta/log/console.h"
#include "meta/runtime/provider.h"

#include <google/protobuf/util/message_differencer.h>

#include <QWidget>

#include <algorithm>

namespace lists {

namespace {

std::string findQueryText(const miravolt_api::FindQuery &query)
{
    return query.ShortDebugString();
}

} // namespace

ContextQueryView::ContextQueryView(query::ContextQuery query, ContextQueryViewOptions options, QObject *parent)
    : QObject(parent), m_query(query), m_builtQuery(std::move(query)), m_options(std::move(options)),
      m_dataSource(RecordDataSource::none()), m_filteredListController(m_options.filteredListController)
{
    // Without a controller from the caller the view owns one; the raw pointer is what the rest of
    // the code uses in both cases.
    if (!m_filteredListController) {
        m_ownFilteredListController = std::make_unique<FilteredListController>();
        m_filteredListController = m_ownFilteredListController.get();
    }
    api::networkStatusToken.listen(this, [this] { onNetworkStatusChanged(); });
    meta::afterFrame(this, [this] {
        if (MultipleSelectionController *selection = multipleSelection()) {
            // This is the query as the caller gave it; load() hands over the built one, with the
            // chosen filters included.
            const miravolt_api::FindQuery find = m_query.findQuery();
            selection->setCurrentPageFindQuery(find);
            meta::consolePrint("Current Page Find Query : " + findQueryText(find));
        }
    });
}

ContextQueryView::~ContextQueryView()
{
    dispose();
}

// Cancels nothing itself: a load in progress sees the flag at its next check after a wait, and new
// loads return at once.
void ContextQueryView::dispose()
{
    m_disposed = true;
}

template <typename Marker>
bool ContextQueryView::inside() const
{
    return meta::find<Marker>(this) != nullptr;
}

MultipleSelectionController *ContextQueryView::multipleSelection() const
{
    // A controller given in the options takes precedence over one found around the view.
    if (m_options.multipleSelection)
        return m_options.multipleSelection;
    return meta::find<MultipleSelectionController>(this);
}

void ContextQueryView::claimPageObjectType()
{
    if (m_options.buildSimpleListView || !m_dataSource)
        return;
    // The type is read from the current data source, so that must be replaced before this is
    // called.
    if (MultipleSelectionController *selection = multipleSelection())
        selection->setCurrentPageObjectType(m_dataSource->recordSet().contextdescriptor().resultobjecttype());
}

bool ContextQueryView::outOfSight() const
{
    // A list still being built is not shown yet either; only one hidden on purpose (a tab not
    // chosen) is out of sight.
    for (const QObject *at = parent(); at; at = at->parent())
        if (const auto *widget = qobject_cast<const QWidget *>(at)) {
            // isHidden() is also true for a widget that was never shown; the attribute tells an
            // explicit hide from that state.
            if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                return true;
            if (widget->isWindow())
                return false;
        }
    return false;
}

ContextQueryViewParameters ContextQueryView::parameters()
{
    // The query passed on is the caller's, not the built one. The refresh callback holds a bare
    // pointer to this view and must not be called after the view is destroyed.
    return ContextQueryViewParameters{
        m_dataSource,      [this] { return refresh(); },      m_loadError,
        m_filteredListController, m_options.selectionController, m_options.expansionController,
        m_query,
    };
}

QCoro::Task<void> ContextQueryView::refresh()
{
    if (m_disposed)
        co_return;
    if (MultipleSelectionController *selection = multipleSelection())
        selection->updatePageNumber(true);
    // Until a first load has ended, a refresh bypasses the cache only if the options ask for it;
    // later ones always do. A load ended early, for instance by a "No" to the row count question,
    // counts as the first one too.
    if (!m_initialLoadDone) {
        QPointer<ContextQueryView> self(this);
        co_await load(m_options.refreshEnabled);
        if (self)
            m_initialLoadDone = true;
        co_return;
    }
    co_await load(true);
}

QCoro::Task<void> ContextQueryView::load(bool force)
{
    if (m_disposed)
        co_return;
    // The guard is a local of the coroutine, so it can still be tested after the view has been
    // destroyed during a wait.
    QPointer<ContextQueryView> self(this);
    const std::uint64_t serial = ++m_loads;
    // The null test must come first, since the other two read members. If load 3 is waiting when
    // load 4 starts, m_loads becomes 4 and load 3 stops at its next check.
    auto superseded = [&] { return !self || self->m_disposed || self->m_loads != serial; };

    m_loadError.reset();
    Q_EMIT changed();

    // 2. The default-criteria flag.
    bool flag = m_query.withoutDefaultCriteria();
    const bool chosen = m_selectedFilterNames && !m_selectedFilterNames->empty();
    // The stored preference is asked for only on an object page and only while no filter is
    // selected; otherwise the query's own flag stands.
    if (!chosen && inside<ObjectPageMarker>())
        flag = co_await checkUserSettingsForFilter(m_query.context().value_or(""));
    if (superseded())
        co_return;

    // 3, 4. The built query, handed to the page's selection controller.
    const std::string previousKey = m_builtQuery.key();
    // The names are matched against the criteria of the data source still showing, so this has to
    // run before applyLoaded() replaces it.
    m_builtQuery = buildQuery(m_query, *m_dataSource, m_selectedFilterNames, flag);
    const query::ContextQuery built = m_builtQuery;
    if (MultipleSelectionController *selection = multipleSelection())
        selection->setCurrentPageFindQuery(built.findQuery());

    // 5, 6. The count probe and the question; "No" ends the load before the page query.
    const meta::Result<miravolt_api::FindResult> probe = co_await built.fetchView(1, 1);
    if (superseded())
        co_return;
    // A failed or empty probe counts as 0 rows, and the question is still asked with that number.
    const int count = probe.isSuccess() && probe.value() ? probe.value()->recordset().count() : 0;
    if (m_options.askRowCount) {
        const bool goOn = co_await m_options.askRowCount(this, count);
        if (superseded() || !goOn)
            co_return;
    }

    // 7. The page, cached under the caller's query key.
    meta::consolePrint(std::string("OBJECT SELECTOR : ") + (m_options.isObjectListSelector ? "true" : "false"));
    // Held weakly, because it is used again after the page fetch, when the controller may be gone.
    QPointer<MultipleSelectionController> selection = multipleSelection();
    const int pageNo = selection ? selection->currentPage() : 1;
    // The cache key is that of the caller's query and does not change with the chosen filters. The
    // comparison of the built keys below therefore forces a fetch when the filters have changed.
    const meta::FutureValue<CachedPage> page = cachedPage(m_query.key(), built, pageNo);
    const bool keyChanged = built.key() != previousKey;
    // Reported as "fetching view": a refresh while rows show, else a first load. A failure of
    // the fetch leaves the earlier status.
    const std::string fetchingView = "fetching view";
    m_filteredListController->progress().setStatus(
        fetchingView, force ? meta::ProgressStatus::refreshing : meta::ProgressStatus::loading);
    const meta::FutureValueStatePtr<CachedPage> state = co_await page.notCached(keyChanged || force).stateWithValue();
    if (superseded())
        co_return;
    m_filteredListController->progress().setStatus(fetchingView, meta::ProgressStatus::success);

    // 8. The paging flag.
    if (selection)
        selection->setIsPaginating(false);

    // 9. The selected filters of the first load.
    if (!m_selectedFilterNames) {
        // With the default criteria off, nothing is marked as selected. Otherwise the answer's
        // predefined criteria all start as selected. Without a value the names stay unset, and the
        // next load tries again.
        if (m_query.withoutDefaultCriteria() || flag) {
            m_selectedFilterNames = std::vector<std::string>();
        } else if (state->value()) {
            std::vector<std::string> names;
            for (const auto &criteria : (*state->value())->recordset().contextdescriptor().predefinedcontextcriteria())
                names.push_back(criteria.name());
            m_selectedFilterNames = std::move(names);
        }
    }

    // 10. The group's preference.
    co_await storeUserSettingsForFilter(m_query.context().value_or(""), built.withoutDefaultCriteria());
    if (superseded())
        co_return;

    // 11. The loaded state.
    if (!state->result())
        m_loadError = std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "could not fetch result");
    else if (state->result()->isFailure())
        m_loadError = state->result()->error();
    // A failure is announced here, but the load ends only if there is no value either; the earlier
    // data source then stays in place.
    Q_EMIT changed();
    if (!state->value())
        co_return;

    const bool noFilters = built.withoutDefaultCriteria() && built.filterID().has_value();
    // The rows are read from the cached page until the list sorts them or appends a page.
    const CachedPage answer = *state->value();
    // The pointer to the record set shares ownership of the whole answer, which keeps the cached
    // page alive without copying its rows.
    std::shared_ptr<RecordDataSource> source = RecordDataSource::create(
        answer ? std::shared_ptr<const miravolt_api::RecordSet>(answer, &answer->recordset()) : nullptr,
        noFilters ? std::optional<std::vector<std::string>>(std::vector<std::string>()) : m_selectedFilterNames);
    // The list then keeps the order of the answer, as the sort below is skipped.
    if (m_query.context() == valuationTransactionsForAsset)
        m_filteredListController->setResortOnLoad(false);
    if (m_filteredListController->resortOnLoad()) {
        co_await source->resortList();
        if (superseded())
            co_return;
    }
    // A large page is long work: the window gets a turn between making its rows and showing them.
    co_await nextEventLoopTurn(this);
    if (superseded())
        co_return;
    co_await applyLoaded(std::move(source));
}

QCoro::Task<void> ContextQueryView::applyLoaded(std::shared_ptr<RecordDataSource> source)
{
    m_dataSource = source;
    // The page's type is the type of the list the user sees: a list loading out of sight (on a
    // tab not chosen) takes it only while no list has, and takes it when it comes into sight.
    MultipleSelectionController *selection = m_options.buildSimpleListView ? nullptr : multipleSelection();
    // The new source is already in place, so claimPageObjectType() reads the type of the list just
    // loaded.
    if (selection && (!outOfSight() || selection->currentPageObjectType() == miravolt_api::ObjectType_None))
        claimPageObjectType();
    meta::consolePrint("LOADED " + source->toString());
    QPointer<ContextQueryView> self(this);
    // The controller can belong to the caller and outlive this view, so the model's callback holds
    // only a weak pointer.
    m_filteredListController->setModel(filteredListModelFromDataSource(
        source, [self](std::vector<std::string> names) {
            if (self)
                self->onSelectionChanged(std::move(names));
        }));
    Q_EMIT changed();
    co_await m_filteredListController->fetch();
    // The view may have been destroyed during the fetch, so the pointer is tested before the
    // member is read.
    if (self && !m_disposed)
        Q_EMIT changed();
}

void ContextQueryView::onSelectionChanged(std::vector<std::string> names)
{
    // Changes are ignored until a first load has settled which names are selected.
    if (!m_selectedFilterNames || m_disposed)
        return;
    m_selectedFilterNames = std::move(names);
    load(true); // runs to its end by itself
}

void ContextQueryView::onNetworkStatusChanged()
{
    if (!m_loadError || m_disposed)
        return;
    // Only a list that failed is loaded again. The load clears the error as it starts, so a
    // further status change does not start a second one unless that load fails too.
    if (api::networkStatus().connected(api::NetworkStatus::currentApiHost().value_or("")))
        load(false);
}

// Returns nothing when the selection equals the predefined set, so the defaults can apply
// unchanged. With criteria A and B, selecting both gives nothing, selecting B gives a list of B,
// and selecting neither gives an empty list, which still differs from nothing.
std::optional<std::vector<miravolt_api::CriteriaItem>>
ContextQueryView::nonDefaultCriteria(const miravolt_api::RecordSet &recordSet, const std::vector<std::string> &selectedNames)
{
    std::vector<miravolt_api::CriteriaItem> all;
    std::vector<miravolt_api::CriteriaItem> chosen;
    for (const miravolt_api::PredefinedContextCriteria &criteria : recordSet.contextdescriptor().predefinedcontextcriteria()) {
        miravolt_api::CriteriaItem item;
        *item.mutable_group() = criteria.criteria();
        all.push_back(item);
        if (std::find(selectedNames.begin(), selectedNames.end(), criteria.name()) != selectedNames.end())
            chosen.push_back(item);
    }
    // The sizes are compared first, which keeps std::equal from reading past the end of the
    // shorter list.
    const bool same = all.size() == chosen.size() &&
                      std::equal(all.begin(), all.end(), chosen.begin(), [](const auto &a, const auto &b) {
                          return google::protobuf::util::MessageDifferencer::Equals(a, b);
                      });
    if (same)
        return std::nullopt;
    return chosen;
}

query::ContextQuery ContextQueryView::buildQuery(const query::ContextQuery &query, const RecordDataSource &source,
                                                 const std::optional<std::vector<std::string>> &selectedNames,
                                                 bool withoutDefaultCriteria)
{
    std::optional<std::vector<miravolt_api::CriteriaItem>> extra;
    if (selectedNames)
        extra = nonDefaultCriteria(source.recordSet(), *selectedNames);
    bool flag = withoutDefaultCriteria;
    // Even an empty list turns the defaults off: clearing every filter must not bring them back.
    if (extra)
        flag = true;

    query::ContextQuery::Parts parts;
    // A context takes precedence over map view and filter, whose ids are then left out of the
    // built query.
    if (query.context() && !query.context()->empty()) {
        parts.context = query.context();
        parts.parameterObjectKey = query.parameterObjectKey();
        parts.parameterObjectKey2 = query.parameterObjectKey2();
        parts.valueKey = query.valueKey();
        parts.additionalParameter = query.additionalParameter();
        parts.criteria = query.criteria();
        parts.withoutDefaultCriteria = flag;
    } else {
        // A map view id below 1 counts as none. A valid one replaces the filter id and the query's
        // own criteria.
        if (!query.mapViewID() || *query.mapViewID() < 1) {
            parts.filterID = query.filterID();
            parts.criteria = query.criteria();
        } else {
            parts.mapViewID = query.mapViewID();
        }
        // Without a context, the flag passed in counts only once there is a selection; before that
        // the query's own setting is kept.
        parts.withoutDefaultCriteria = selectedNames ? flag : query.withoutDefaultCriteria();
    }
    if (extra) {
        // The chosen filters are added to the query's own criteria: two existing items and one
        // chosen filter give three.
        miravolt_api::Criteria criteria = parts.criteria.value_or(miravolt_api::Criteria());
        for (miravolt_api::CriteriaItem &item : *extra)
            *criteria.add_items() = std::move(item);
        parts.criteria = std::move(criteria);
    }
    return query::ContextQuery(std::move(parts));
}

} // namespace lists

#include "moc_context_query_view.cpp"
