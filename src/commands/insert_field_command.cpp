/*
 * Inserts a merge field picked in the field browser into a text field of an email template. The
 * field's path decides which object type the browser offers, and each accepted pick becomes a type
 * name, a dot and the picked path. That text goes to the insert callbacks registered for the field
 * state, or is appended to the field's value when there are none.
 */
#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"
#include "commands/field_menu_support.h"
#include "commands/field_state_insert_extension.h"

#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/string_value.h"
#include "query/context_query.h"

#include <QObject>
#include <QPointer>

#include <map>

namespace commands {

namespace {

using namespace field_menu;

// The context name of the merge fields a template part offers, by the path's first part.
std::optional<std::string> contextNameOf(const std::string &path)
{
    static const std::map<std::string, std::string> contexts { { "actions", "Actions" }, { "wo", "Actions" },
        { "requests", "Requests" } };
    // "wo.subject" is looked up as "wo" and gives "Actions". A path without a dot is looked up
    // whole, and an unknown first part gives none, in which case no browser opens.
    const auto found = contexts.find(path.substr(0, path.find('.')));
    return found == contexts.end() ? std::nullopt : std::optional(found->second);
}

// A payload that is not a string, such as that of an empty value, counts as empty text, so
// appending still works.
std::string currentText(const meta::FieldState &state)
{
    const meta::LooseValue payload = state.currentValue()->loosePayload();
    const auto *text = std::get_if<std::string>(&payload);
    return text ? *text : std::string();
}

void insertMergeText(meta::FieldState &state, const std::string &mergeText)
{
    const std::vector<FieldStateInsertExtension::Callback> callbacks
        = FieldStateInsertExtension::insertFieldCallbacks(state);
    // Callbacks take the place of the update, so the text is not inserted twice. They receive it
    // without braces.
    if (!callbacks.empty()) {
        for (const FieldStateInsertExtension::Callback &callback : callbacks)
            callback(mergeText);
        return;
    }
    // The braces are added only on this path, and the text goes to the end: "Hello " with
    // "Action.subject" becomes "Hello {Action.subject}".
    meta::ChangeMap changes;
    changes.set(state.field().name(),
        meta::makeUpdate(std::make_shared<const meta::StringValue>(currentText(state) + "{" + mergeText + "}")));
    state.performUpdates(changes);
}

QCoro::Task<void> openInsertFieldDialog(QObject *context, meta::FieldState &state)
{
    const std::optional<std::string> contextName = contextNameOf(pathOf(state));
    if (!contextName)
        co_return;
    const miravolt_api::ObjectType type = query::ContextQuery::selectObjectTypeForContext(*contextName);
    const std::optional<std::string> listContext = query::ContextQuery::selectContextForObjectType(type);
    if (!listContext)
        co_return;
    QPointer<QObject> guard(context);
    // Held through a shared pointer so that copies of the callback see the same last pick.
    auto last = std::make_shared<std::optional<PickedViewField>>();
    // Named: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    std::function<void(const PickedViewField &)> onPicked = [&state, guard, context, last](const PickedViewField &picked) {
        // Once a given context has been destroyed, late picks are dropped before `state` is
        // touched. A null context was never guarded, so it does not block picks.
        if (context && !guard)
            return;
        // Only an immediate repeat is ignored: picking A, A, B, A inserts A, B, A.
        if (*last && (*last)->path == picked.path && (*last)->contextPath == picked.contextPath)
            return;
        *last = picked;
        const std::string typeName = miravolt_api::ObjectType_Name(picked.objectType);
        const std::string prefix = "ObjectType_";
        // "ObjectType_Action" becomes "Action"; a name without the prefix is used unchanged.
        const std::string shortName = typeName.starts_with(prefix) ? typeName.substr(prefix.size()) : typeName;
        insertMergeText(state, shortName + "." + picked.path);
    };
    QCoro::Task<void> browsing =
        FieldCommandDependencies::current().fieldBrowser(context, type, *listContext, std::move(onPicked));
    co_await std::move(browsing);
}

} // namespace

FieldCommand newInsertFieldCommand()
{
    std::vector<AttributePtr> attributes;
    // The first part of each path must be known to contextNameOf, or the command would be offered
    // and then do nothing.
    for (const char *path :
        { "actions.subject", "actions.text", "wo.subject", "wo.text", "requests.subject", "requests.text" })
        attributes.push_back(attributeOf(miravolt_api::ObjectType_EmailMergeEditor, path));
    return menuCommand(
        "insert_field", "Insert Field", std::move(attributes), [](const meta::FieldState &) { return true; },
        [](QObject *context, meta::FieldState &state) { static_cast<void>(openInsertFieldDialog(context, state)); });
}

} // namespace commands
