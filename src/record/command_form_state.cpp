#include "record/command_form_state.h"

#include "record/state_json.h"

#include <google/protobuf/empty.pb.h>

#include <stdexcept>

namespace record {

using namespace state_json;

CommandRecordFormState::CommandRecordFormState(meta::RecordKey recordKey, meta::MessagePtr command,
                                               std::optional<meta::StateResult> result)
    : m_recordKey(std::move(recordKey)), m_command(std::move(command)), m_result(std::move(result))
{
}

CommandRecordFormState CommandRecordFormState::fresh(meta::RecordKey recordKey)
{
    return CommandRecordFormState(std::move(recordKey), std::make_shared<const google::protobuf::Empty>());
}

CommandRecordFormState CommandRecordFormState::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a command form state is no JSON object");
    CommandRecordFormState state(meta::RecordKey::fromJson(required(json, "recordKey")), nullptr);
    state.m_storedViewModel = member(json, "viewModel");
    state.m_storedResult = member(json, "result");
    return state;
}

nlohmann::ordered_json CommandRecordFormState::toJson() const
{
    Json json = Json::object();
    json["recordKey"] = m_recordKey.toJson();
    if (m_command)
        json["viewModel"] = messageJson(m_command.get());
    else
        json["viewModel"] = m_storedViewModel.is_null() ? Json::object() : m_storedViewModel;
    if (m_result) {
        if (m_result->isSuccess() && m_result->value() && *m_result->value())
            json["result"] = messageJson(m_result->value()->get());
    } else if (!m_command && !m_storedResult.is_null()) {
        json["result"] = m_storedResult;
    }
    return json;
}

} // namespace record
