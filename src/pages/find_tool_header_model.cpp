/*
 * Keeps the find box's condition in a holder and passes the holder's changes on as its own
 * changed() signal, next to those for the label and the loading flag. At start it tries the last
 * find query and, if that leaves no field path, loads the default field of the current type. The
 * loads are coroutines, so each one checks after a wait that the model still exists. The same
 * press either searches or starts the loading again, depending on whether a usable field is there.
 */
#include "pages/find_tool_header_model.h"

#include "pages/find_tool_rules.h"

#include "form/text_editing_controller.h"
#include "lists/filter_search_apply.h"
#include "meta/runtime/clock.h"
#include "shell/start_up.h"

#include <chrono>
#include <memory>

namespace pages {

using miravolt_api::ObjectType;
using miravolt_api::ViewField;

namespace {

// The field, or an empty one when none matched (its caption is empty too).
query::ViewFieldPtr fieldPtr(const ViewField *field)
{
    // The field is copied, so the pointer outlives the ViewContext it was found in, and it is not
    // null even without a match.
    return std::make_shared<const ViewField>(field ? *field : ViewField());
}

} // namespace

FindToolHeaderModel::FindToolHeaderModel(QObject *parent)
    : QObject(parent), m_text(new form::TextEditingController(QString(), this)), m_types(findToolTypes())
{
    const ObjectType first = m_types.empty() ? miravolt_api::ObjectType_None : m_types.front();
    m_holder = new query::FieldCriterionHolder(query::FieldCriterionModelState::empty(0, first), this);
    connect(m_holder, &query::FieldCriterionHolder::changed, this, &FindToolHeaderModel::changed);
    // The shared field can change at any time; passing this as context ends the connection with
    // the model.
    connect(&lists::defaultViewFieldNotifier(), &lists::DefaultViewFieldNotifier::changed, this, [this] {
        if (const std::optional<ViewField> &field = lists::defaultViewFieldNotifier().value())
            takeSharedField(*field);
    });
    shell::runDetached(setDefaultField());
}

FindToolHeaderModel::~FindToolHeaderModel() = default;

ObjectType FindToolHeaderModel::selectedType() const
{
    return selectedFindType(m_holder->state(), m_types);
}

bool FindToolHeaderModel::hasUsableField() const
{
    const query::FieldCriterionModelState &condition = m_holder->state();
    // A field alone is not enough: one of unknown value type gives no input and no search.
    return condition.viewField() && condition.valueType() != miravolt_api::ValueType_Unknown;
}

bool FindToolHeaderModel::showsRefresh() const
{
    return !hasUsableField() && !m_loading;
}

void FindToolHeaderModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT changed();
}

void FindToolHeaderModel::setLabel(QString label)
{
    if (m_label == label)
        return;
    m_label = std::move(label);
    Q_EMIT changed();
}

void FindToolHeaderModel::takeField(const ViewField &field)
{
    m_holder->setState(m_holder->state().updateViewField(fieldPtr(&field)));
}

QCoro::Task<void> FindToolHeaderModel::setDefaultField()
{
    const QPointer<FindToolHeaderModel> self(this);
    setLoading(true);
    co_await restoreLastFindField();
    if (!self)
        co_return;
    // A QCoro task runs at once up to its first wait, so the default field may or may not be in
    // place when the path is tested again below.
    if (!m_holder->state().contextPath()) {
        shell::runDetached(loadDefaultViewField());
    }
    // The default field may still be loading; it clears the flag itself.
    if (m_holder->state().contextPath())
        setLoading(false);
}

QCoro::Task<void> FindToolHeaderModel::restoreLastFindField()
{
    const QPointer<FindToolHeaderModel> self(this);
    const std::optional<query::ContextQuery> stored = co_await lastFindQuery();
    if (!self)
        co_return;
    std::optional<query::FieldCriterionModelState> restored = restoredFindCondition(stored, m_types);
    if (!restored)
        co_return;
    // The stored condition is set before its fields are fetched, so it stays in force if the fetch
    // gives nothing.
    m_holder->setState(*restored);
    const std::optional<std::string> context = query::ContextQuery::selectContextForObjectType(restored->objectType());
    if (!context)
        co_return;
    const std::optional<miravolt_api::ViewContext> fields = co_await obtainViewFields(*context);
    if (!self || !fields)
        co_return;
    // The path is read from the holder again, since the condition may have changed during the
    // wait.
    const std::optional<std::string> path = m_holder->state().contextPath();
    const ViewField *match = nullptr;
    for (const ViewField &field : fields->viewfields())
        if (path && field.contextpath() == *path) {
            match = &field;
            break;
        }
    const query::ViewFieldPtr field = fieldPtr(match);
    setLabel(QString::fromStdString(field->objectattribute().caption()));
    // The field and the operator come back; the value starts empty, as in a fresh condition.
    const query::FieldCriterionModelState &current = m_holder->state();
    // The new state is complete before setState() runs, so current may refer to the state being
    // replaced.
    m_holder->setState(query::FieldCriterionModelState::empty(current.fieldCriterionIndex(), current.objectType())
                           .updateCompareOperator(current.compareOperator())
                           .updateViewField(field));
}

QCoro::Task<void> FindToolHeaderModel::loadDefaultViewField()
{
    const QPointer<FindToolHeaderModel> self(this);
    setLoading(true);
    // Remembered to spot a stale answer. If type A is loading and B is chosen, A's load ends at
    // the check below and leaves the loading flag for B's load to clear.
    const ObjectType type = m_holder->state().objectType();
    const std::string context = query::ContextQuery::selectContextForObjectType(type).value_or(std::string());
    const std::optional<miravolt_api::ViewContext> fields = co_await obtainViewFields(context);
    if (!self)
        co_return;
    // A type chosen while the fields loaded has its own load.
    if (m_holder->state().objectType() != type)
        co_return;
    if (!fields) {
        // Nothing to choose from: the button offers to try again.
        setLoading(false);
        // setLoading() signals only when the flag really changes; this signal goes out in either
        // case.
        Q_EMIT changed();
        co_return;
    }
    const std::string path = defaultFindFieldPath(type);
    const ViewField *match = nullptr;
    // The default is found by the attribute's own path, whereas a restored field is matched by its
    // context path.
    for (const ViewField &field : fields->viewfields())
        if (field.objectattribute().path() == path) {
            match = &field;
            break;
        }
    const query::ViewFieldPtr field = fieldPtr(match);
    setLabel(defaultFieldLabel(type, *field));
    m_holder->setState(m_holder->state().updateViewField(field));
    // The flag is cleared last: while it is set the view keeps its loading row, so the input is
    // built once, with the final label and field.
    setLoading(false);
}

void FindToolHeaderModel::chooseType(ObjectType type)
{
    // The type must be in the holder first, because the load reads it from there.
    m_holder->setState(m_holder->state().updateObjectType(type));
    shell::runDetached(loadDefaultViewField());
}

void FindToolHeaderModel::takeSharedField(const ViewField &field)
{
    setLabel(sharedFieldLabel(field));
    takeField(field);
}

QCoro::Task<void> FindToolHeaderModel::search(QWidget *ownContext, QPointer<QWidget> pageContext)
{
    const query::FieldCriterionModelState condition = m_holder->state();
    const std::optional<miravolt_api::FieldCriterion> criterion = headerSearchCriterion(condition);
    if (!criterion)
        co_return;
    // The text goes 2 s after the search, however long the list takes to open.
    const QPointer<form::TextEditingController> text(m_text);
    m_clearText = meta::runAfter(std::chrono::seconds(2), m_text, [text] {
        if (text)
            text->clear();
    });
    // A page that is gone or hidden cannot host the list, so the box itself takes its place. Code
    // added after the wait below would need a QPointer check before using the model.
    QWidget *from = pageContext && pageContext->isVisible() ? pageContext.data() : ownContext;
    co_await openFoundList(from, findToolQuery(condition.objectType(), *criterion), true);
}

void FindToolHeaderModel::pressButton(QWidget *ownContext, QPointer<QWidget> pageContext)
{
    // Three cases: no usable field and nothing loading starts the default field again, no usable
    // field during a load does nothing, and a usable field searches.
    if (showsRefresh()) {
        shell::runDetached(setDefaultField());
        return;
    }
    if (!hasUsableField())
        return;
    shell::runDetached(search(ownContext, std::move(pageContext)));
}

} // namespace pages

#include "moc_find_tool_header_model.cpp"
