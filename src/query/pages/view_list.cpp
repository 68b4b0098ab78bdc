/*
 * Loads the saved views into a drop-down and shows the records of the one chosen. Construction and
 * reload share one coroutine, which fills the drop-down and then emits loaded. Rows match m_views
 * by index, so both are replaced together.
 */
#include "query/pages/view_list.h"

#include "query/pages/pages_dependencies.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QVBoxLayout>

namespace query {

ViewList::ViewList(miravolt_api::ListFiltersQuery query, Relate relate, QWidget *parent)
    : QWidget(parent), m_query(sentListFiltersQuery(query)), m_relate(std::move(relate)),
      m_column(new QVBoxLayout(this)), m_status(new QLabel(emptyViewListText(m_query.context()), this)),
      m_dropDown(new QComboBox(this))
{
    setObjectName(QStringLiteral("viewList"));
    m_status->setObjectName(QStringLiteral("viewListStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_dropDown->setObjectName(QStringLiteral("viewListDropDown"));
    m_dropDown->setPlaceholderText(viewListHint);
    m_dropDown->hide();
    m_column->addWidget(m_dropDown);
    m_column->addWidget(m_status);
    m_column->addStretch(1);
    connect(m_dropDown, &QComboBox::activated, this, &ViewList::choose);
    load(false);
}

std::optional<ContextQuery> ViewList::getQuery() const
{
    return m_selected ? std::optional(queryForView(*m_selected)) : std::nullopt;
}

QCoro::Task<void> ViewList::reload()
{
    return load(true);
}

QCoro::Task<void> ViewList::load(bool fresh)
{
    // The widget may be deleted while the load is suspended, so members are reached through this
    // guarded pointer after the await.
    QPointer<ViewList> self(this);
    const auto value = viewListValue(m_query).notCached(fresh);
    const auto state = co_await value.stateWithValue();
    if (!self)
        co_return;
    self->showViews(*state);
    Q_EMIT self->loaded();
}

void ViewList::showViews(const meta::FutureValueState<std::vector<miravolt_api::Filter>> &state)
{
    // A state without a value counts as an empty list. The earlier choice and its records stay, so
    // getQuery still answers with them after a reload.
    m_views = state.value().value_or(std::vector<miravolt_api::Filter>());
    if (m_views.empty()) {
        m_dropDown->hide();
        // A failed load is no empty list: it says what went wrong.
        m_status->setText(state.failure() ? QString::fromStdString(state.failure()->toString())
                                        : emptyViewListText(m_query.context()));
        m_status->show();
        return;
    }
    m_status->hide();
    m_dropDown->clear();
    for (const miravolt_api::Filter &view : m_views)
        m_dropDown->addItem(QString::fromStdString(view.filtername()));
    const bool filterBox = viewListHasFilterBox(m_views.size());
    // An editable combo box has a completer, a plain one returns null, so this must precede the
    // completer calls.
    m_dropDown->setEditable(filterBox);
    if (filterBox) {
        m_dropDown->completer()->setFilterMode(Qt::MatchContains);
        m_dropDown->completer()->setCompletionMode(QCompleter::PopupCompletion);
    }
    // Adding the first item selects row 0; resetting to -1 leaves no view preselected.
    m_dropDown->setCurrentIndex(-1);
    m_dropDown->show();
}

void ViewList::choose(int index)
{
    // Text entered in an editable box can be appended as a new row: with 20 views it gets index
    // 20, which has no view and is ignored.
    if (index < 0 || index >= int(m_views.size()))
        return;
    m_selected = m_views[std::size_t(index)];
    delete m_records;
    m_records = PagesDependencies::current().recordListView(*getQuery(), m_relate, this);
    m_column->insertWidget(1, m_records, 1);
}

} // namespace query

#include "moc_view_list.cpp"
