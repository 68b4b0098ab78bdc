#include "record/command_form_state.h"

#include "record/command_state.h"
#include "record/state_json.h"

#include "wire/forms/secret_fields.h"
#include "wire/forms/text_form.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/empty.pb.h>
#include <google/protobuf/message.h>

#include <stdexcept>
#include <vector>

namespace record {

using namespace state_json;

namespace {

// Clears every secret field of `message` and of the messages it holds.
void clearSecretFields(google::protobuf::Message &message)
{
    const google::protobuf::Reflection *reflection = message.GetReflection();
    std::vector<const google::protobuf::FieldDescriptor *> fields;
    reflection->ListFields(message, &fields);
    for (const google::protobuf::FieldDescriptor *field : fields) {
        if (wire::isSecretField(field)) {
            reflection->ClearField(&message, field);
            continue;
        }
        if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        if (field->is_repeated()) {
            for (int i = 0; i < reflection->FieldSize(message, field); ++i)
                clearSecretFields(*reflection->MutableRepeatedMessage(&message, field, i));
        } else {
            clearSecretFields(*reflection->MutableMessage(&message, field));
        }
    }
}

bool holdsSecret(const google::protobuf::Message &message)
{
    const google::protobuf::Reflection *reflection = message.GetReflection();
    std::vector<const google::protobuf::FieldDescriptor *> fields;
    reflection->ListFields(message, &fields);
    for (const google::protobuf::FieldDescriptor *field : fields) {
        if (wire::isSecretField(field))
            return true;
        if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        if (field->is_repeated()) {
            for (int i = 0; i < reflection->FieldSize(message, field); ++i)
                if (holdsSecret(reflection->GetRepeatedMessage(message, field, i)))
                    return true;
        } else if (holdsSecret(reflection->GetMessage(message, field))) {
            return true;
        }
    }
    return false;
}

// The numbered map of `message` as a stash row keeps it: without its secrets.
Json storedMessageJson(const google::protobuf::Message &message)
{
    if (!holdsSecret(message))
        return messageJson(&message);
    std::unique_ptr<google::protobuf::Message> copy(message.New());
    copy->CopyFrom(message);
    clearSecretFields(*copy);
    return messageJson(copy.get());
}

} // namespace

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
        json["viewModel"] = storedMessageJson(*m_command);
    else
        json["viewModel"] = m_storedViewModel.is_null() ? Json::object() : m_storedViewModel;
    if (m_result) {
        if (m_result->isSuccess() && m_result->value() && *m_result->value())
            json["result"] = storedMessageJson(**m_result->value());
    } else if (!m_command && !m_storedResult.is_null()) {
        json["result"] = m_storedResult;
    }
    return json;
}

CommandRecordFormState CommandRecordFormState::withResult(std::optional<meta::StateResult> result) const
{
    CommandRecordFormState next = *this;
    next.m_result = std::move(result);
    return next;
}

CommandRecordFormState CommandRecordFormState::update(meta::MessagePtr command) const
{
    return CommandRecordFormState(m_recordKey, std::move(command));
}

CommandRecordFormState CommandRecordFormState::clearResult() const
{
    return withResult(std::nullopt);
}

std::shared_ptr<const CommandRecordState> CommandRecordFormState::toRecordState() const
{
    return std::make_shared<const CommandRecordState>(0, m_recordKey, meta::StashItemStatus::NotStashed, *this);
}

bool CommandRecordFormState::restored() const
{
    return !m_command || m_command->GetDescriptor() != google::protobuf::Empty::descriptor();
}

std::string CommandRecordFormState::toString() const
{
    std::string text;
    if (m_command)
        text = wire::textForm(*m_command);
    else if (!m_storedViewModel.is_null())
        text = "not decoded";
    // The text form runs over lines; the console form keeps one.
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return "CommandRecordFormState(" + text + ")";
}

CommandRecordFormState CommandRecordFormState::decode(const CommandRecordFormState &stored,
                                                      const google::protobuf::Message &commandPrototype,
                                                      const google::protobuf::Message &resultPrototype,
                                                      const nlohmann::ordered_json *viewModel)
{
    std::shared_ptr<google::protobuf::Message> command(commandPrototype.New());
    if (stored.m_command) {
        if (stored.m_command->GetDescriptor() == command->GetDescriptor())
            command->MergeFrom(*stored.m_command);
        else
            mergeMessage(messageJson(stored.m_command.get()), *command);
    } else {
        if (!viewModel && !stored.m_storedViewModel.is_null())
            viewModel = &stored.m_storedViewModel;
        if (!viewModel || !viewModel->is_object())
            throw std::invalid_argument("no stored " + command->GetTypeName() + " to restore for " +
                                        stored.m_recordKey.toString());
        mergeMessage(*viewModel, *command);
    }
    std::optional<meta::StateResult> result;
    if (stored.m_result) {
        if (stored.m_result->isFailure()) {
            result = stored.m_result;
        } else if (const auto &value = stored.m_result->value(); value && *value) {
            std::shared_ptr<google::protobuf::Message> typed(resultPrototype.New());
            if ((*value)->GetDescriptor() == typed->GetDescriptor())
                typed->MergeFrom(**value);
            else
                mergeMessage(messageJson(value->get()), *typed);
            result = meta::StateResult::success(std::move(typed));
        } else {
            result = stored.m_result;
        }
    }
    return CommandRecordFormState(stored.m_recordKey, std::move(command), std::move(result));
}

} // namespace record
