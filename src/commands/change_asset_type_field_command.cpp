// The guard of the asset's type: from API 4.3.4 on, other changes must be saved before the
// type is edited; older servers do not let it be edited at all.
#include "commands/field_guard_commands.h"
#include "commands/field_command.h"
#include "commands/intent_to_change.h"

#include "api/session/version_gates.h"

#include <QPointer>

namespace commands {

namespace change_asset_type_detail {

constexpr auto minimumApi = "4.3.4";

} // namespace change_asset_type_detail

FieldCommand newChangeAssetTypeCommand()
{
    FieldCommandFields fields = intent_to_change::guardFields(
        "change_asset_type", "change", miravolt_api::ObjectType_Asset, "TypeID", intent_to_change::hierarchyFieldEditable,
        "You must save your changes before changing the Asset Type");
    fields.intentToChange = [saveFirst = fields.intentToChange](QObject *context, meta::FieldState &state) -> QCoro::Task<bool> {
        if (!api::equalOrNewerThanApiVersion(change_asset_type_detail::minimumApi))
            co_return false;
        QCoro::Task<bool> asking = saveFirst(context, state);
        co_return co_await std::move(asking);
    };
    return FieldCommand(std::move(fields));
}

} // namespace commands
