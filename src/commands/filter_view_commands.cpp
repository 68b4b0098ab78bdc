#include "commands/filter_view_commands.h"

#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"

#include "api/helpers/financial_utilities.h"
#include "api/helpers/info_notification.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"
#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/context_query.h"
#include "query/view_manager_dependencies.h"
#include "record/controller_seams.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>
#include <QString>

#include <algorithm>
#include <exception>

namespace commands {

namespace filter_view_detail {

using google::protobuf::Empty;
using miravolt_api::DeleteFilterCommand;

std::string signedInUser()
{
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    return session && session->summary() ? session->summary()->applicationusername() : std::string();
}

bool financialContext(const miravolt_api::Filter &filter)
{
    return api::isTypeFinancialUtility(query::ContextQuery::selectObjectTypeForContext(filter.context()));
}

// The owner test of copy, delete and create query: the owner ignoring letter case.
bool ownsIgnoringCase(const miravolt_api::Filter &filter)
{
    return QString::fromStdString(filter.owner()).compare(QString::fromStdString(signedInUser()), Qt::CaseInsensitive) == 0;
}

std::optional<miravolt_api::Filter> pageFilter(QObject *context)
{
    record::SelectionSource *selection = context ? meta::find<record::SelectionSource>(context) : nullptr;
    return selection ? selection->currentFilter() : std::nullopt;
}

miravolt_api::ObjectKey filterKey(std::int32_t id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = id});
}

// After a deletion: the filter leaves the cached trees, its tabs close, its pin goes.
void tidyAfterDeletion(QObject *context, const std::optional<miravolt_api::Filter> &filter)
{
    const std::int32_t id = filter ? filter->filterid() : 0;
    const miravolt_api::ObjectKey key = filterKey(id);
    const query::ViewManagerDependencies &views = query::ViewManagerDependencies::current();
    views.removeDeletedFilter(id);
    const std::string keyText = meta::objectKeyString(key);
    const std::vector<std::string> labels = CommandDependencies::current().openTabLabels(context);
    const bool tabByKey = std::find(labels.begin(), labels.end(), keyText) != labels.end();
    views.removeTabsByLabel(QString::fromStdString(tabByKey ? keyText : std::to_string(id)));
    views.forgetPinned(meta::RecordKey(meta::RecordType::Object, key));
}

QCoro::Task<void> prepareDelete(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    bool confirmed = false;
    MessageDialogRequest question{"Are you sure you want to delete the view?",
                                  {{"Yes", [&confirmed] { confirmed = true; }}, {"No", [] {}}},
                                  true};
    QCoro::Task<void> asking = CommandDependencies::current().displayOptions(context, std::move(question));
    co_await std::move(asking);
    if (!confirmed)
        co_return;
    const std::optional<miravolt_api::Filter> filter = pageFilter(guarded.data());
    DeleteFilterCommand command;
    command.set_filterid(filter ? filter->filterid() : 0);
    QCoro::Task<SendResult> sending = send(form.update(std::make_shared<const DeleteFilterCommand>(command)));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure()) {
        meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(result.error());
        notification.alwaysShow = true;
        meta::sendNotification(notification);
        co_return;
    }
    try {
        tidyAfterDeletion(guarded.data(), filter);
    } catch (const std::exception &error) {
        api::sendInfoNotification({QString::fromUtf8(error.what()), true});
    }
}

QCoro::Task<void> prepareEdit(QObject *context, FormState, SendFunction)
{
    const std::optional<miravolt_api::Filter> filter = pageFilter(context);
    if (!filter || filter->context().empty())
        co_return;
    query::ViewManagerDependencies::current().showFilterBuilderPage(query::FilterBuilderRoute{
        .context = filter->context(),
        .filterId = filter->filterid(),
        .objectKey = filterKey(filter->filterid()),
    });
}

} // namespace filter_view_detail

RecordCommandPtr deleteFilterViewCommand()
{
    using namespace filter_view_detail;
    return makeRecordCommand(RecordCommandSpec<DeleteFilterCommand, Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_Filter},
        .id = "delete_view",
        .createCommand = [](meta::RecordKey, CallerParameters) -> QCoro::Task<DeleteFilterCommand> { co_return {}; },
        .prepareCommand = prepareDelete,
        .sendCommand = [](FormState, DeleteFilterCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.view().deleteFilter(command); });
        },
        .icon = {.materialName = "delete_forever"},
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &caller) {
            const std::optional<miravolt_api::Filter> &filter = caller.filter;
            return filter && api::equalOrNewerThanApiVersion("4.3.4") && filter->filterid() > 0 &&
                   !financialContext(*filter) && (ownsIgnoringCase(*filter) || api::isApplicationAdmin());
        },
    });
}

RecordCommandPtr editFilterViewCommand()
{
    using namespace filter_view_detail;
    using namespace miravolt_api;
    return makeRecordCommand(RecordCommandSpec<Empty, Empty>{
        .caption = "Edit View",
        .objectTypes = {ObjectType_Asset, ObjectType_Action, ObjectType_Request, ObjectType_Defect,
                        ObjectType_AssetInspection, ObjectType_LogBook, ObjectType_AssetType, ObjectType_CyclicAction},
        .id = "edit_view",
        .createCommand = [](meta::RecordKey, CallerParameters) -> QCoro::Task<Empty> { co_return {}; },
        .prepareCommand = prepareEdit,
        .icon = {.materialName = "edit"},
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &caller) {
            const std::optional<miravolt_api::Filter> &filter = caller.filter;
            return filter && api::equalOrNewerThanApiVersion("4.3.4") &&
                   (filter->owner() == signedInUser() || api::isApplicationAdmin());
        },
    });
}

} // namespace commands
