// The asset of a defect: other changes must be saved first; a new asset is sent to the server at
// once (MoveDefect) and the record reloaded.
#include "commands/field_command.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"
#include "commands/move_field_support.h"

#include "api/defect_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/records/field_state.h"
#include "miravolt_software/api_v4/defect.pb.h"

namespace commands {

namespace move_defect_detail {

QCoro::Task<meta::Result<move_field::Empty>> send(const miravolt_api::ObjectKey &defect, const miravolt_api::ObjectKey &asset)
{
    miravolt_api::MoveDefectCommand command;
    command.set_defectid(defect.int32value());
    command.set_assetid(asset.int32value());
    return api::currentApiClient().call([command](const api::Api &api) { return api.defect().moveDefect(command); });
}

QCoro::Task<void> move(QObject *, std::shared_ptr<meta::FieldState> state)
{
    co_await move_field::sendAndReload(std::move(state), send);
}

} // namespace move_defect_detail

FieldCommand newMoveDefectCommand()
{
    FieldCommandFields fields = intent_to_change::guardFields("move_defect", "Move", miravolt_api::ObjectType_Defect, "AssetID",
                                                              intent_to_change::hierarchyFieldEditable,
                                                              "You must save your changes before moving an Defect");
    fields.react = move_defect_detail::move;
    return FieldCommand(std::move(fields));
}

} // namespace commands
