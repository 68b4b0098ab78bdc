#pragma once

// The five relate commands: each relates objects of one type, picked by the user, to the
// action, request, defect or asset inspection it runs on. Online they send the relations at
// once; offline the relations join those already stashed for the same command and object,
// and the sync sends them all when the network returns.

#include "commands/record_command.h"

namespace miravolt_api {
class ObjectKey;
class RelateCommand;
class RelateResult;
} // namespace miravolt_api

namespace commands {

RecordCommandPtr newRelateActionToRequestCommand();
RecordCommandPtr newRelateRequestToActionCommand();
RecordCommandPtr newRelateDefectToActionCommand();
RecordCommandPtr newRelateActionToDefectCommand();
RecordCommandPtr newRelateRequestToAssetInspection();

// The send of the relate and unrelate commands: RelationsService.RelateObjects.
QCoro::Task<meta::Result<miravolt_api::RelateResult>> relateSend(FormState form, miravolt_api::RelateCommand command);

// The offline step of a relate: the relations stashed for command `id` on the form's object
// are appended to the form's (as keys of `chosen`'s type), and the form is stashed as a working
// copy in place of the older entry.
QCoro::Task<void> getRelatedObjectDataFromStashAndAddInViewModelState(std::string id, FormState form,
                                                                      miravolt_api::ObjectKey chosen);

} // namespace commands
