#include "lists/object_list_view.h"

#include "api/signin/session_store.h"
#include "lists/load_filter.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/refreshable_object_list.h"
#include "lists/refreshable_object_list_loading.h"
#include "lists/row_count_warning.h"
#include "meta/runtime/provider.h"

#include <QVBoxLayout>

namespace lists {

namespace {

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

void forgetLastFindQuery()
{
    api::sessionStore().removePreference(ObjectListView::lastFindQueryKey); // runs to its end by itself
}

} // namespace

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
    : QWidget(parent), m_query(std::move(query)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("ObjectListView"));
    if (!(m_options.filterMode && criteriaHoldAValue(m_query.criteria())))
        forgetLastFindQuery();

    m_contextQueryView = new ContextQueryView(m_query,
                                              ContextQueryViewOptions{
                                                  .title = std::move(title),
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
    m_refreshable = new RefreshableObjectList([view = QPointer<ContextQueryView>(m_contextQueryView)]() -> QCoro::Task<void> {
        if (view)
            co_await view->refresh();
    }, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_refreshable);
    connect(m_contextQueryView, &ContextQueryView::changed, this, [this] { rebuild(); });
    rebuild();

    const std::int32_t filterId = m_query.filterID().value_or(0);
    if (filterId >= 1) {
        MultipleSelectionController *selection = multipleSelection();
        if (!selection || selection->currentPageFilterID() != filterId)
            loadSavedFilter(filterId);
    }
}

ObjectListView::~ObjectListView()
{
    forgetLastFindQuery();
    m_contextQueryView->dispose();
}

MultipleSelectionController *ObjectListView::multipleSelection() const
{
    return m_options.multipleSelection ? m_options.multipleSelection : meta::find<MultipleSelectionController>(this);
}

QCoro::Task<void> ObjectListView::loadSavedFilter(std::int32_t filterId)
{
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
        m_shownSource.clear();
        QPointer<ContextQueryView> view(m_contextQueryView);
        m_refreshable->setContent(new RefreshableObjectListLoading(
            m_contextQueryView->loadError(), [view]() -> QCoro::Task<void> {
                if (view)
                    co_await view->refresh();
            }));
        m_list = nullptr;
        return;
    }
    // A list is rebuilt when its data source changes (its text is the list's identity).
    const std::string identity = source->toString() + "@" + std::to_string(reinterpret_cast<std::uintptr_t>(source.get()));
    if (identity == m_shownSource && m_list)
        return;
    m_shownSource = identity;
    QPointer<ContextQueryView> view(m_contextQueryView);
    m_list = new ObjectList(source, m_contextQueryView->filteredListController(), multipleSelection(),
                            [view](int pageNo) -> QCoro::Task<meta::Result<miravolt_api::FindResult>> {
                                if (!view)
                                    co_return meta::Result<miravolt_api::FindResult>::empty();
                                const query::ContextQuery built = view->builtQuery();
                                co_return co_await built.fetchView(pageNo);
                            });
    m_refreshable->setContent(m_list);
}

} // namespace lists
