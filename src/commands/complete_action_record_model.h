#pragma once

// The record model of the single action completion form: the completion options of one action
// over the command's working copy, with the log-book and disposal fields of those actions.
// Online its load refreshes the working copy's details from the server; the command part
// (what the user entered) survives the reload.

#include "record/record_model.h"

#include "meta/keys/record_key.h"
#include "meta/results/failure.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace miravolt_api {
class GetActionCompletionDetailsResponse;
}

namespace commands {

class CompleteActionRecordModel final : public record::RecordModel {
public:
    CompleteActionRecordModel(meta::RecordKey key,
                              std::shared_ptr<miravolt_api::GetActionCompletionDetailsResponse> details);
    ~CompleteActionRecordModel() override;

    const meta::RecordKey &recordKey() const override { return m_key; }
    const miravolt_api::GetActionCompletionDetailsResponse &details() const { return *m_details; }

    // ActionObjectKey's id when it is set, else ActionID, of Command.CompletionOptions.
    static std::int32_t actionId(const miravolt_api::GetActionCompletionDetailsResponse &details);
    // The position of the first detail naming that action; none when no detail does.
    static std::optional<int> detailPosition(const miravolt_api::GetActionCompletionDetailsResponse &details);

    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override;

protected:
    QCoro::Task<meta::Result<>> loadImpl() override;

private:
    meta::RecordKey m_key;
    std::shared_ptr<miravolt_api::GetActionCompletionDetailsResponse> m_details;
    // The last load's failure; told when it leaves no detail to show.
    meta::FailurePtr m_loadFailure;
};

} // namespace commands
