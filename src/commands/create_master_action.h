#pragma once

// Create Master: a master action made over the actions selected in a list or a tab that lists
// actions, from a small options form in a dialog; the new master action opens on success.

#include "commands/command_for_record_model_page.h"
#include "commands/record_command.h"

#include "record/record_model.h"

#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace commands {

// create_master_action_command
RecordCommandPtr createMasterActionRecordCommandForMultipleSelection();

namespace create_master {

// The ids of the selected action keys of the selection provided above `context`, in
// selection order and without repeats; keys of other types are left out.
std::vector<std::int32_t> selectedActionIds(QObject *context);

// The form's record key: an Object key of the command's object key whose second key is an
// action key holding `ids` as list text ("[2, 4]"), with the parent key and type parameter of
// `commandKey`.
meta::RecordKey multipleSelectionRecordKey(const meta::RecordKey &commandKey, const std::vector<std::int32_t> &ids);

// The options page of the form state: the selected ids put into the command, the record key
// above, the submit of the command.
CommandForRecordModelPage::Fields commandForRecordModelPage(FormState form, SendFunction send, QObject *context);

} // namespace create_master

// The form "Master Action Creation Options" over the command message.
class CreateMasterActionRecordModel final : public record::RecordModel {
public:
    CreateMasterActionRecordModel(meta::RecordKey key, std::shared_ptr<miravolt_api::CreateMasterActionCommand> command);

    const meta::RecordKey &recordKey() const override { return m_key; }
    const miravolt_api::CreateMasterActionCommand &command() const { return *m_command; }
    // The system setting "MasterActionAsset"; 0 when unset.
    static std::int32_t masterActionAssetID();

    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override;

protected:
    // Sets the command's MasterActionAssetID from the system setting.
    QCoro::Task<meta::Result<>> loadImpl() override;

private:
    meta::RecordKey m_key;
    std::shared_ptr<miravolt_api::CreateMasterActionCommand> m_command;
};

} // namespace commands
