/*
 * Carries out one apply as a chain of steps, each finished before the next: list token, remembered
 * text, default field, query. The two stores are awaited, and a failure of the first is printed
 * and passed over, so the query is still built and returned.
 */
#include "lists/filter_search_apply.h"

#include "api/signin/session_store.h"
#include "lists/filtered_list_controller.h"
#include "meta/log/console.h"
#include "meta/results/exception_text.h"

#include <QPointer>

namespace lists {

// Emits even when the new value equals the old one.
void DefaultViewFieldNotifier::set(std::optional<miravolt_api::ViewField> value)
{
    m_value = std::move(value);
    Q_EMIT changed();
}

DefaultViewFieldNotifier &defaultViewFieldNotifier()
{
    static DefaultViewFieldNotifier notifier;
    return notifier;
}

// The text, conditions and query are taken by value because the coroutine outlives the call and
// reads them after its first await.
QCoro::Task<query::ContextQuery> performFilterSearch(FilteredListController *filter, QString searchText,
                                                     std::vector<query::FieldCriterionModelState> conditions,
                                                     query::ContextQuery query)
{
    QPointer<FilteredListController> guard(filter);
    const QString trimmed = searchText.trimmed();
    // A null `filter` skips just the token; the remaining steps still run.
    if (guard)
        guard->setFilterToken(trimmed);
    try {
        QCoro::Task<void> store = api::sessionStore().setPreference(std::string(lastSearchTextKey), trimmed.toStdString());
        co_await std::move(store);
    } catch (...) {
        meta::consolePrint(meta::exceptionText(std::current_exception()));
    }
    // Without conditions, or with a first one lacking a field, the earlier default stays.
    if (!conditions.empty() && conditions.front().viewField())
        defaultViewFieldNotifier().set(*conditions.front().viewField());
    const query::ContextQuery applied = appliedQuery(query, criteriaOfConditions(conditions));
    // Never fails: a failing store is printed.
    QCoro::Task<void> save = query::FieldCriterionModelState::saveCriterion(applied);
    co_await std::move(save);
    co_return applied;
}

} // namespace lists

#include "moc_filter_search_apply.cpp"
