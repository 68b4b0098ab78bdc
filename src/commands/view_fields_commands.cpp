/*
 * Builds three record commands that edit list fields through one dialog and differ by Scope. A
 * command's prepareCommand runs prepare, which finds the page's filter and an editor controller,
 * shows the dialog through the installed hooks and waits for it to close. Meanwhile the dialog's
 * "Ok" runs accept, which saves through the controller and says whether to close. The two
 * coroutines share one flag, set by a successful save and read after closing, which decides
 * whether the success message is sent. The hooks live in one static that starts with printing
 * defaults.
 */
#include "commands/view_fields_commands.h"

#include "commands/filter_view_support.h"
#include "commands/record_command_spec.h"

#include "api/helpers/info_notification.h"
#include "api/helpers/page_text.h"
#include "api/session/version_gates.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/view_editor_controller.h"
#include "query/view_manager_dependencies.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QString>

#include <memory>

namespace commands {

namespace view_fields_detail {

using google::protobuf::Empty;
using filter_view_detail::filterKey;
using filter_view_detail::pageFilter;

// Whose list fields a dialog sets: the context's, the context's for everyone, the filter's.
enum class Scope { Context, Global, Filter };

// Fills the empty members, so the rest of the code calls both hooks without testing them.
ViewFieldsHooks withDefaults(ViewFieldsHooks hooks)
{
    if (!hooks.showDialog)
        hooks.showDialog = [](QObject *, ViewFieldsDialogRequest request) -> QCoro::Task<void> {
            // Completes at once without calling accept, so prepare sees no save and sends no
            // success message.
            meta::consolePrint("no dialog to show \"" + request.title + "\"");
            co_return;
        };
    if (!hooks.showList)
        hooks.showList = [](QObject *, std::string title, std::int32_t filterId, std::string) {
            meta::consolePrint("no list to open for \"" + title + "\" (filter " + std::to_string(filterId) + ")");
        };
    return hooks;
}

ViewFieldsHooks &installedHooks()
{
    static ViewFieldsHooks hooks = withDefaults({});
    return hooks;
}

// What all three ask of the caller's filter; the owner test comes on top.
bool offeredOn(const CallerParameters &caller)
{
    // Tested first, because all the later conditions but the version and the development setting
    // read the filter.
    const std::optional<miravolt_api::Filter> &filter = caller.filter;
    return filter && api::equalOrNewerThanApiVersion("4.3.7") && filter->context() != "Cyclic Actions" &&
           filter->filtertype() == miravolt_api::FilterType_UserView && !filter_view_detail::financialContext(*filter) &&
           !api::sessionStore().model().enableFeaturesInDevelopment();
}

struct ScopeTexts {
    // Posted as error information when the page has no filter.
    const char *noFilter;
    // Becomes the request's text; empty for the filter's own fields.
    const char *chooserText;
};

ScopeTexts textsOf(Scope scope)
{
    switch (scope) {
    case Scope::Context: return {"Please select a filter", "Set View Fields"};
    case Scope::Global: return {"Please select a filter  ", "Set Global - Form List Fields"};
    // Leaves the switch for the return below it, which also gives a result for a value outside the
    // enumeration.
    case Scope::Filter: break;
    }
    return {"Invalid Filter", ""};
}

std::string titleOf(Scope scope, const miravolt_api::Filter &filter)
{
    switch (scope) {
    case Scope::Context: return "View Fields - " + filter.context();
    case Scope::Global: return "Set Global Fields - " + filter.context();
    case Scope::Filter: break;
    }
    // A filter "Open" of the context "Actions" gives "View Fields - Actions - Open".
    return "View Fields - " + filter.context() + " - " + filter.filtername();
}

// "Ok": the save, then for the filter's own fields its tabs close and its list opens again
// whatever the outcome; a success closes the dialog (and is told once it has closed, on the
// calling screen rather than on the closing dialog), a failure keeps it open.
QCoro::Task<bool> accept(Scope scope, miravolt_api::Filter filter, QPointer<query::ViewEditorController> editor,
                         QPointer<QObject> context, std::shared_ptr<bool> succeeded)
{
    // With the controller gone there is nothing to save: the dialog closes, and the flag stays
    // false, so no success is told.
    if (!editor)
        co_return true;
    // Id 0 stands for no single filter: Context passes (0, false), Global (0, true) and Filter
    // (its id, false).
    QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> saving =
        editor->saveSelectedViewFields(scope == Scope::Filter ? filter.filterid() : 0, scope == Scope::Global);
    const meta::Result<miravolt_api::ChangeSetResult> saved = co_await std::move(saving);
    // Placed before the failure test, so that a failed save reaches it too. The context may be
    // gone after the wait; the hook then gets null.
    if (scope == Scope::Filter) {
        query::ViewManagerDependencies::current().removeTabsByLabel(
            QString::fromStdString(meta::objectKeyString(filterKey(filter.filterid()))));
        installedHooks().showList(context.data(), filter.filtername(), filter.filterid(), filter.context());
    }
    if (saved.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(saved.error()));
        co_return false;
    }
    *succeeded = true;
    co_return true;
}

QCoro::Task<void> prepare(Scope scope, QObject *context)
{
    // Captured by accept, which runs later, when the context may already be destroyed.
    const QPointer<QObject> guarded = context;
    const std::optional<miravolt_api::Filter> filter = pageFilter(context);
    if (!filter) {
        api::sendInfoNotification({QString::fromUtf8(textsOf(scope).noFilter), true});
        co_return;
    }
    // The builder's controller; a page without one gets a controller of its filter for the
    // dialog's time.
    QPointer<query::ViewEditorController> editor = context ? meta::find<query::ViewEditorController>(context) : nullptr;
    // Releases the controller through deleteLater, so it is destroyed from the event loop and not
    // in the middle of a call. The deleter needs no null test, as unique_ptr skips it when it
    // holds nothing.
    std::unique_ptr<query::ViewEditorController, void (*)(query::ViewEditorController *)> own(
        nullptr, [](query::ViewEditorController *controller) { controller->deleteLater(); });
    if (!editor) {
        // Only a controller made here is owned here; one found on the page stays with the page.
        own.reset(new query::ViewEditorController(filter->context(), filter->filterid(), filter->filtertype()));
        editor = own.get();
    }
    // Shared, because accept writes it from its own coroutine while this one is waiting for the
    // dialog.
    auto saved = std::make_shared<bool>(false);
    ViewFieldsDialogRequest request{
        .title = titleOf(scope, *filter),
        .text = textsOf(scope).chooserText,
        .editor = editor,
        .accept = [scope, filter = *filter, editor, guarded, saved] { return accept(scope, filter, editor, guarded, saved); },
    };
    QCoro::Task<void> showing = installedHooks().showDialog(context, std::move(request));
    co_await std::move(showing);
    // Read only after the dialog has closed. A failed save followed by a successful one is told as
    // saved; a failed one followed by closing the dialog sends nothing here.
    if (*saved)
        api::sendInfoNotification({QStringLiteral("ViewFields Saved!")});
}

// Both message types are Empty and prepareCommand ignores the form state and the send function:
// the whole work happens in prepare.
RecordCommandSpec<Empty, Empty> fieldsCommand(Scope scope, std::string id, std::string caption)
{
    return RecordCommandSpec<Empty, Empty>{
        .caption = std::move(caption),
        .objectTypes = {miravolt_api::ObjectType_Filter},
        .id = std::move(id),
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> Empty { return {}; },
        .prepareCommand = [scope](QObject *context, FormState, SendFunction) { return prepare(scope, context); },
        .icon = {.materialName = "view_list"},
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &caller) { return offeredOn(caller) && api::isApplicationAdmin(); },
    };
}

} // namespace view_fields_detail

// The returned hooks are complete, defaults included, so installing them again restores the former
// state.
ViewFieldsHooks installViewFieldsHooks(ViewFieldsHooks hooks)
{
    ViewFieldsHooks previous = view_fields_detail::installedHooks();
    view_fields_detail::installedHooks() = view_fields_detail::withDefaults(std::move(hooks));
    return previous;
}

RecordCommandPtr setViewFieldsCommand()
{
    using namespace view_fields_detail;
    RecordCommandSpec<Empty, Empty> spec = fieldsCommand(Scope::Context, "set_view_fields", "Set View Fields");
    spec.dynamicCaption = [](const CallerParameters &caller) -> std::optional<std::string> {
        // Without a filter the caption reads "Set Filter View Fields"; a context whose singular is
        // "Asset" gives "Set Asset View Fields".
        const std::optional<QString> context =
            caller.filter ? api::singularize(QString::fromStdString(caller.filter->context())) : QStringLiteral("Filter");
        return "Set " + context.value_or(QString()).toStdString() + " View Fields";
    };
    return makeRecordCommand(std::move(spec));
}

RecordCommandPtr setGlobalViewFieldsCommand()
{
    using namespace view_fields_detail;
    return makeRecordCommand(fieldsCommand(Scope::Global, "set_global_view_fields", "Set Global - Form List Fields"));
}

RecordCommandPtr setFilterViewFieldsCommand()
{
    using namespace view_fields_detail;
    RecordCommandSpec<Empty, Empty> spec = fieldsCommand(Scope::Filter, "set_filter_view_fields", "Set View Fields");
    // The filter's owner (letter case counts) may set its fields too.
    spec.commandAvailable = [](const CallerParameters &caller) {
        // offeredOn is false without a filter, so the owner is read only when there is one.
        return offeredOn(caller) &&
               (caller.filter->owner() == filter_view_detail::signedInUser() || api::isApplicationAdmin());
    };
    return makeRecordCommand(std::move(spec));
}

} // namespace commands
