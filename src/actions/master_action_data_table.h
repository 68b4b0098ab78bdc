#pragma once

// The form that completes a master action together with its sub-actions: one group of
// completion fields for the master and one for each sub-action, all inside "Completion
// Details", sent as one CompleteAction command.

#include "commands/command_dependencies.h"
#include "record/record_model.h"

#include "meta/keys/record_key.h"

#include <memory>

class QObject;

namespace miravolt_api {
class GetActionCompletionDetailsResponse;
}

namespace commands {
class CommandForRecordModelPage;
}

namespace actions {

// The record model of the bulk form over its own copy of the completion details. Online its
// load replaces the details with the server's; the options the command prepared stay.
class MultiCompleteActionRecordModel final : public record::RecordModel {
public:
    MultiCompleteActionRecordModel(meta::RecordKey key,
                                   std::shared_ptr<miravolt_api::GetActionCompletionDetailsResponse> details);
    ~MultiCompleteActionRecordModel() override;

    const meta::RecordKey &recordKey() const override { return m_key; }
    const miravolt_api::GetActionCompletionDetailsResponse &details() const { return *m_details; }

    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override;

protected:
    QCoro::Task<meta::Result<>> loadImpl() override;

private:
    meta::RecordKey m_key;
    std::shared_ptr<miravolt_api::GetActionCompletionDetailsResponse> m_details;
};

// The bulk form: the complete-action command's page over a MultiCompleteActionRecordModel.
class BuildActionCompletionForm {
public:
    BuildActionCompletionForm(commands::FormState form, commands::SendFunction send);

    const commands::FormState &model() const { return m_model; }
    std::shared_ptr<const commands::CommandForRecordModelPage> build(QObject *context) const;

private:
    commands::FormState m_model;
    commands::SendFunction m_send;
};

} // namespace actions
