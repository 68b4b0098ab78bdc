/*
 * Opens a list of an asset's past inspections as a view command. Both commands come from
 * `historyCommand` and differ in caption, id, icon, query context, refresh flag and whether a new
 * asset may use them. The asset's key serves as the command message: it is stored when the command
 * is created and read back from the form as the parameter of the list query.
 */
#include "commands/list_inspection_history_command.h"

#include "commands/command_page.h"
#include "commands/creation_dependencies.h"
#include "commands/record_command_spec.h"

#include "record/offline_data.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"

#include <google/protobuf/empty.pb.h>

namespace commands {

namespace {

using miravolt_api::ObjectKey;

RecordCommandPtr historyCommand(std::string caption, std::string id, std::string icon, std::string context, bool refresh,
                                bool offeredForNewAsset)
{
    RecordCommandSpec<ObjectKey, google::protobuf::Empty> spec;
    spec.caption = caption;
    spec.objectTypes = {miravolt_api::ObjectType_Asset};
    spec.id = std::move(id);
    spec.icon.imageAsset = std::move(icon);
    spec.commandAvailable = [offeredForNewAsset](const CallerParameters &parameters) {
        // Version 4.3.9 still gets the command, 4.3.10 no longer does.
        if (!api::olderThanApiVersion("4.3.10"))
            return false;
        // For an asset that is still new, the command needs both the caller's flag and active
        // offline mode; an existing asset passes without either.
        if (meta::isNewItem(parameters.recordKey.objectKey()))
            return offeredForNewAsset && record::offlineModeActive();
        return true;
    };
    spec.createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> ObjectKey { return key.objectKey(); };
    // `caption` is copied here and above rather than moved, because both the spec and the view
    // need it. The send function is left unnamed since the page only displays.
    spec.prepareCommand = buildViewPrepareRecordCommand(
        caption, [context = std::move(context), refresh](QWidget *parent, FormState form, SendFunction) {
            query::ContextQuery::ContextOptions options;
            options.parameterObjectKey = commandOf<ObjectKey>(form);
            ObjectListPageRequest request{.query = query::ContextQuery::forContext(context, std::move(options)),
                                          .title = "Inspection History",
                                          .refresh = refresh};
            return CreationDependencies::current().objectListPage(parent, request);
        });
    return makeRecordCommand(std::move(spec));
}

} // namespace

RecordCommandPtr newListConditionInspectionsCommand()
{
    return historyCommand("Condition Inspection History", "list_condition_inspection_history",
                          "images/icons/inspection.png", "AssetConditionHistoriesForAsset", true, true);
}

RecordCommandPtr newListDefectInspectionsCommand()
{
    // The two flags turn off the refresh request and keep the command away from new assets, even
    // in offline mode.
    return historyCommand("Defect Inspection History", "list_defect_inspection_history", "images/icons/defect.png",
                          "DefectInspectionsForAsset", false, false);
}

} // namespace commands
