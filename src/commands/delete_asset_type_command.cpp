// Delete an asset type from the asset-type explorer: the confirmation names it in bold, and
// after the deletion its parent's branch is reloaded and focused, its page closed, and the
// session forgets it as the last entered asset type.
#include "commands/delete_commands.h"
#include "commands/delete_support.h"

#include "record/header_service.h"

#include "api/asset_type_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/settings/session_value.h"

#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QPointer>

namespace commands {

namespace delete_asset_type_detail {

using google::protobuf::Empty;
using miravolt_api::DeleteAssetTypeCommand;

// Text that is empty or only whitespace comes back empty, which lets deleteAssetType treat a blank
// name like a missing one.
std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Without this return, substr would be given npos as its start and throw std::out_of_range.
    if (first == std::string::npos)
        return {};
    // For "  Pump \n" the first kept index is 2 and the last 5, so the length is 5 - 2 + 1 = 4 and
    // the result "Pump".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

QCoro::Task<void> deleteAssetType(QObject *context, FormState form, SendFunction send)
{
    // The context may be destroyed while the header, the answer or the server call is awaited. The
    // QPointer then reads as null, so later steps receive null and not a dangling pointer.
    const QPointer<QObject> guarded = context;
    const std::int32_t id = form.recordKey().objectKey().int32value();
    // Fetched before asking, since the confirmation text needs the name. For id 12 with a blank
    // header name the text says "Asset type 12".
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> fetching = record::fetchHeader(miravolt_api::ObjectType_AssetType, id);
    const std::optional<miravolt_api::ObjectHeader> header = co_await std::move(fetching);
    // Without a header (none fetched, or a type made elsewhere) the type is named by its id.
    const std::string name = header && !trimmed(header->objectname()).empty() ? trimmed(header->objectname())
                                                                              : "Asset type " + std::to_string(id);
    QCoro::Task<bool> deleting = deletion::confirmedAndSent(
        guarded.data(),
        "Are you sure you want to delete the selected asset type **" + name +
            "**? \r\nNote that if an Type has children, they will be deleted as well.",
        form, std::move(send), "No", "Yes");
    // Without a completed deletion the branch, the page and the remembered asset type are all left
    // alone.
    if (!co_await std::move(deleting))
        co_return;
    QCoro::Task<void> following = deletion::reloadParentAndClose(guarded.data(), form.recordKey());
    co_await std::move(following);
    meta::SessionValue<miravolt_api::AssetTypeEntity> &last = meta::lastEnteredAssetType();
    // Only the deleted type is forgotten: after deleting 12, a remembered 15 stays. The value is
    // read into a local copy first, and the reset goes through the reference to the session's own
    // value.
    if (const std::optional<miravolt_api::AssetTypeEntity> entered = last.value(); entered && entered->typeid_() == id)
        last.reset();
}

} // namespace delete_asset_type_detail


RecordCommandPtr deleteAssetTypeCommand()
{
    using namespace delete_asset_type_detail;
    // The command is offered from API version 4.3.7, and only while api::canEditKnowledge answers
    // true.
    return makeRecordCommand(RecordCommandSpec<DeleteAssetTypeCommand, Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_AssetType},
        .id = "delete_asset_type",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> DeleteAssetTypeCommand {
            // The whole object key goes into the message, whereas deleteAssetType uses just its
            // integer part for the header, the fallback name and the comparison at the end.
            DeleteAssetTypeCommand command;
            *command.mutable_assettypekey() = key.objectKey();
            return command;
        },
        .prepareCommand = deleteAssetType,
        .sendCommand = [](FormState, DeleteAssetTypeCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.assetType().deleteAssetType(command); });
        },
        .icon = deletion::deleteIcon(),
        .commandAvailable = [](const CallerParameters &) { return api::equalOrNewerThanApiVersion("4.3.7") && api::canEditKnowledge(); },
    });
}

} // namespace commands
