/*
 * Turns a find condition into a list query and opens it, and goes the other way by rebuilding a
 * condition from the last stored query. findToolQuery wraps one criterion in a ContextQuery,
 * openFoundList saves it when asked, and showFoundList hands it to the installed showList. On the
 * way back lastFindQuery reads the preference and restoredFindCondition decides whether a
 * condition can be made of it. The installed FindToolDependencies are the one piece of shared
 * state, held in a function-local static.
 */
#include "pages/find_tool_rules.h"

#include "api/signin/session_store.h"
#include "meta/log/console.h"
#include "meta/metadata/object_type_names.h"
#include "meta/results/exception_text.h"
#include "query/view_fields.h"
#include "wire/forms/text_form.h"

#include <QPointer>

#include <algorithm>

namespace pages {

using miravolt_api::ObjectType;

std::vector<ObjectType> findToolTypes(std::optional<ObjectType> fixedType)
{
    return query::FieldCriterionModelState::findToolObjectTypes(fixedType);
}

ObjectType selectedFindType(const query::FieldCriterionModelState &condition, const std::vector<ObjectType> &types)
{
    if (std::find(types.begin(), types.end(), condition.objectType()) != types.end())
        return condition.objectType();
    // An empty list has no front() to read, so None stands for "nothing offered". With {Asset,
    // Action} offered and a condition on Defect, the result is Asset.
    return types.empty() ? miravolt_api::ObjectType_None : types.front();
}

QString findTypeName(ObjectType type)
{
    return QString::fromStdString(meta::objectTypeName(type, {.sentenceCase = true}));
}

// The paths do not follow the type names ("ArqID" for Request, "StdActionID" for StandardAction),
// so they cannot be derived from the enum.
std::string defaultFindFieldPath(ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Asset: return "AssetID";
    case miravolt_api::ObjectType_Action: return "ActionID";
    case miravolt_api::ObjectType_Defect: return "DefectID";
    case miravolt_api::ObjectType_Request: return "ArqID";
    case miravolt_api::ObjectType_AssetInspection: return "AssetInspectionID";
    case miravolt_api::ObjectType_StandardAction: return "StdActionID";
    case miravolt_api::ObjectType_AssetType: return "TypeID";
    default: return {};
    }
}

query::ContextQuery findToolQuery(ObjectType type, const miravolt_api::FieldCriterion &criterion)
{
    query::ContextQuery found = query::ContextQuery::forObjectType(
        type, {.valueKey = wire::textForm(criterion),
               .withoutDefaultCriteria = query::FieldCriterionModelState::turnOffTheDefaultCriteria(criterion)});
    // A list of one criterion, which restoredFindCondition later takes back with fields->front().
    found.andAllFields({criterion});
    return found;
}

std::optional<miravolt_api::FieldCriterion> headerSearchCriterion(const query::FieldCriterionModelState &condition)
{
    if (std::optional<miravolt_api::FieldCriterion> criterion = condition.criterion())
        return criterion;
    // Without a chosen field there is no path to compare, so there is nothing to search for.
    if (!condition.viewField())
        return std::nullopt;
    miravolt_api::FieldCriterion equalsNothing;
    equalsNothing.set_fieldname(condition.viewField()->contextpath());
    equalsNothing.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
    // mutable_value() makes the value message present although its string is empty. A field with
    // the path "AssetID" and no usable value thus becomes AssetID EqualTo "".
    equalsNothing.mutable_value()->set_stringvalue("");
    return equalsNothing;
}

std::optional<query::FieldCriterionModelState> restoredFindCondition(const std::optional<query::ContextQuery> &stored,
                                                                      const std::vector<ObjectType> &types)
{
    if (!stored)
        return std::nullopt;
    const std::optional<ObjectType> type = stored->objectTypeForContext();
    // A query stored for a type that is not offered here is dropped, so the view never starts on a
    // type missing from its list.
    if (!type || std::find(types.begin(), types.end(), *type) == types.end())
        return std::nullopt;
    const std::optional<std::vector<miravolt_api::FieldCriterion>> fields = stored->fields();
    // The order matters: front() is read only once the list is known to exist and to hold
    // something.
    if (!fields || fields->empty() || !query::FieldCriterionModelState::canCreateFromCriterion(fields->front()))
        return std::nullopt;
    // Only the first criterion comes back; further ones in the stored list are ignored.
    return query::FieldCriterionModelState::fromCriterion(0, *type, fields->front());
}

QCoro::Task<std::optional<query::ContextQuery>> lastFindQuery()
{
    // Both the read and the JSON conversion stand inside the try, so either failure ends as a
    // printed message and no query. A preference that is merely missing prints nothing.
    try {
        const std::optional<nlohmann::ordered_json> stored =
            co_await api::sessionStore().getPreference<nlohmann::ordered_json>(query::lastFindQueryKey);
        if (!stored)
            co_return std::nullopt;
        co_return query::ContextQuery::fromJson(*stored);
    } catch (...) {
        // The reader's message names what is wrong, never the stored text.
        meta::consolePrint("find tool: the last find query cannot be read: " +
                           meta::exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

meta::FutureValue<miravolt_api::ViewContext> findToolViewFields(const std::string &context)
{
    // The loader captures `context` by value because the reference may be gone by the time it
    // runs, and it ignores the earlier value it is given.
    return meta::FutureValue<miravolt_api::ViewContext>(
        "ViewFields(" + context + ")",
        [context](std::optional<miravolt_api::ViewContext>) { return query::getViewFields(context); });
}

// `context` is taken by value so that the coroutine frame owns it across the wait.
QCoro::Task<std::optional<miravolt_api::ViewContext>> obtainViewFields(std::string context)
{
    const meta::FutureValue<miravolt_api::ViewContext> fields = findToolViewFields(context);
    const meta::FutureValueStatePtr<miravolt_api::ViewContext> state = co_await fields.stateWithValue();
    // A successful answer with zero fields counts as none, just like a failed one, so a caller
    // that gets a value can rely on at least one field.
    if (state->status() != meta::FutureValueStatus::ok || !state->value() || state->value()->viewfields_size() == 0)
        co_return std::nullopt;
    miravolt_api::ViewContext loaded = *state->value();
    co_return loaded;
}

QString defaultFieldLabel(ObjectType type, const miravolt_api::ViewField &field)
{
    if (type == miravolt_api::ObjectType_AssetInspection)
        return QStringLiteral("Asset Inspections | Asset Inspection ID");
    return QString::fromStdString(field.objectattribute().caption());
}

QString sharedFieldLabel(const miravolt_api::ViewField &field)
{
    return QString::fromStdString(query::getContextName(field.contextpath()) + " " +
                                  field.objectattribute().caption());
}

namespace {

// Fills in an empty showList so that the installed set always has a callable one; showFoundList
// calls it without a test, and an empty std::function would throw.
FindToolDependencies withFindToolDefaults(FindToolDependencies dependencies)
{
    if (!dependencies.showList)
        dependencies.showList = [](QWidget *context, std::optional<QString> title, query::ContextQuery found,
                                   shell::Routes::ListOptions options) -> QCoro::Task<void> {
            co_await shell::Routes::showList(context, std::move(title), std::move(found), std::move(options));
        };
    return dependencies;
}

FindToolDependencies &installedFindToolRules()
{
    // Made on first use, so the defaults are in place before any install() and do not depend on
    // the initialization order of other statics.
    static FindToolDependencies dependencies = withFindToolDefaults({});
    return dependencies;
}

} // namespace

const FindToolDependencies &FindToolDependencies::current()
{
    return installedFindToolRules();
}

void FindToolDependencies::install(FindToolDependencies dependencies)
{
    // The whole set is replaced, not merged: a showList left empty goes back to the default, not
    // to the one installed before.
    installedFindToolRules() = withFindToolDefaults(std::move(dependencies));
}

// The set in force is copied in the initializer list, before install() overwrites it. Nested
// scopes must end in reverse order, or an older set is put back too early.
ScopedFindToolDependencies::ScopedFindToolDependencies(FindToolDependencies dependencies)
    : m_previous(FindToolDependencies::current())
{
    FindToolDependencies::install(std::move(dependencies));
}

ScopedFindToolDependencies::~ScopedFindToolDependencies()
{
    FindToolDependencies::install(std::move(m_previous));
}

QCoro::Task<void> openFoundList(QWidget *context, query::ContextQuery found, bool store)
{
    // Taken before the first wait. A context that was null from the start still goes on to open
    // the list; only a widget that existed and was destroyed stops it.
    const QPointer<QWidget> guard(context);
    if (store) {
        // `found` is still needed for the list, so the save works on a copy.
        const query::ContextQuery stored = found;
        co_await query::FieldCriterionModelState::saveCriterion(stored);
        // The view that searched went away while the query was stored.
        if (context && !guard)
            co_return;
    }
    std::optional<QString> title;
    // The title has to be read here, since `found` is moved away in the call below.
    if (found.context())
        title = QString::fromStdString(*found.context());
    shell::Routes::ListOptions options;
    options.filterMode = true;
    options.showTotalCount = false;
    co_await showFoundList(context, std::move(title), std::move(found), std::move(options));
}

QCoro::Task<void> showFoundList(QWidget *context, std::optional<QString> title, query::ContextQuery found,
                                shell::Routes::ListOptions options)
{
    // Held by this frame while the list opens.
    const auto showList = FindToolDependencies::current().showList;
    // A lambda coroutine reads its captures from the function object, so calling through the
    // reference from current() would leave them dangling if install() replaced the set during the
    // wait.
    co_await showList(context, std::move(title), std::move(found), std::move(options));
}

} // namespace pages
