// Delete a resource type from the resource library: the confirmation names the resource by its
// description and warns about its children and their work-order assignments; afterwards the
// resource tree is refreshed at the node and the list editor pointed at it. The page stays.
// A restored deletion that holds its outcome is not sent again.
#include "commands/delete_commands.h"
#include "commands/delete_support.h"
#include "commands/hierarchy_refresh.h"

#include "record/header_service.h"

#include "api/resource_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/records/record.h"

#include "miravolt_software/api_v4/resources.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QPointer>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace commands {

namespace delete_resource_type_detail {

using google::protobuf::Empty;
using miravolt_api::DeleteResourceTypeCommand;

const std::vector<miravolt_api::ObjectType> &resourceTypes()
{
    static const std::vector<miravolt_api::ObjectType> types{miravolt_api::ObjectType_ResourceL, miravolt_api::ObjectType_ResourceE,
                                                             miravolt_api::ObjectType_ResourceM, miravolt_api::ObjectType_ResourceC};
    return types;
}

// The descriptions read by createAtOnce, by command record key, until the run's confirmation
// takes them.
using Descriptions = std::map<std::string, std::string>;

std::string confirmation(const std::string &description)
{
    return "Are you sure you want to delete the resource '" + description +
           "'?\n\n\nNote that if this resource has children, they will be deleted as well.\nIn addition, any job tasks "
           "which have had this resource or any of its\nchildren assigned to it, and belong to a Work Order that has "
           "not been issued,\nwill have the relevant assignments deleted as well.\n";
}

// The description createAtOnce kept; for a command restored in another session the header
// in memory, else "Resource" and the id.
std::string descriptionOf(Descriptions &kept, const meta::RecordKey &key)
{
    if (const auto found = kept.find(key.storageKey()); found != kept.end()) {
        std::string description = found->second;
        kept.erase(found);
        return description;
    }
    if (const auto header = record::HeaderService::getHeader(key.objectKey()); header && !header->objectname().empty())
        return header->objectname();
    return "Resource " + std::to_string(key.objectKey().int32value());
}

bool isDeleted(const meta::Record &record)
{
    const meta::LooseValue deleted = record["Deleted"];
    const auto *flag = std::get_if<bool>(&deleted);
    return flag && *flag;
}

} // namespace delete_resource_type_detail


RecordCommandPtr deleteResourceTypeCommand()
{
    using namespace delete_resource_type_detail;
    auto kept = std::make_shared<Descriptions>();
    return makeRecordCommand(RecordCommandSpec<DeleteResourceTypeCommand, Empty>{
        .caption = "Delete",
        .objectTypes = resourceTypes(),
        .id = "delete_resource_type_command",
        .createAtOnce = [kept](const meta::RecordKey &key, const CallerParameters &caller) -> DeleteResourceTypeCommand {
            const meta::LooseValue description = caller.record["ResourceDescription"];
            const auto *text = std::get_if<std::string>(&description);
            if (!text)
                throw std::runtime_error("The resource description of " + key.toString() + " is not loaded");
            (*kept)[key.storageKey()] = *text;
            DeleteResourceTypeCommand command;
            *command.mutable_resourceobjectkey() = caller.record.recordKey().objectKey();
            return command;
        },
        .prepareCommand = [kept](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
            const QPointer<QObject> guarded = context;
            QCoro::Task<bool> asking =
                deletion::confirm(context, confirmation(descriptionOf(*kept, form.recordKey())), "No", "Yes");
            if (!co_await std::move(asking))
                co_return;
            QCoro::Task<SendResult> sending = deletion::heldOrSent(form, std::move(send));
            const SendResult result = co_await std::move(sending);
            if (result.isFailure())
                co_return;
            refreshHierarchy(form.recordKey(), guarded.data(), form.recordKey().objectKey().int32value());
        },
        .sendCommand = [](FormState, DeleteResourceTypeCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.resources().deleteResourceType(command); });
        },
        .icon = deletion::deleteIcon(),
        .commandAvailable =
            [](const CallerParameters &caller) {
                return std::ranges::find(resourceTypes(), caller.recordKey.objectKey().objecttype()) != resourceTypes().end() &&
                       api::canEditResources() && !isDeleted(caller.record);
            },
    });
}

} // namespace commands
