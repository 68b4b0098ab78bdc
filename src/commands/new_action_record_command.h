#pragma once

// The five commands that create an action from the object the user works on: on an asset
// (a plain or a master action), after an action, for a request and for a defect. Each lets
// the user choose the standard action the new action follows, sends one creation call and
// opens the new action; offline it builds the action locally and opens it unsaved, for the
// object page to stash and the sync to send.

#include "commands/record_command.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QCoroTask>

#include <optional>

namespace meta {
class Record;
}

namespace commands {

RecordCommandPtr newActionForAssetRecordCommand();
RecordCommandPtr newMasterActionForAssetRecordCommand();
RecordCommandPtr newActionSucceedingActionRecordCommand();
RecordCommandPtr newActionForRequestRecordCommand();
RecordCommandPtr newActionForDefectRecordCommand();

// The parent of an action made offline: the form key's object's id or timestamp in a key of
// the type the command message names (Asset, Action, Request, Defect). Throws
// std::invalid_argument("Unsupported ViewModelState type") for another message.
miravolt_api::ObjectKey getTypeParameterParentObjectKey(const FormState &form);

// The action made offline under a parent of `type` for the caller `record` (its raw source is
// the parent's entity) and the form's command. Throws "Unsupported Object Type" for another
// type, and the parse error of a caller without a readable raw source.
QCoro::Task<miravolt_api::ActionEntity> createActionEntity(miravolt_api::ObjectType type,
                                                           std::optional<meta::Record> record, FormState form);

} // namespace commands
