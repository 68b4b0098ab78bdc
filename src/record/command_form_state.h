#pragma once

#include "meta/keys/record_key.h"
#include "meta/records/record_state.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace record {

class CommandRecordState;

// The working copy of a command form: the command's record key, the command message as built
// so far and the outcome of its last send. Immutable. The command framework reads the stored
// messages back into its own message types.
class CommandRecordFormState {
public:
    CommandRecordFormState(meta::RecordKey recordKey, meta::MessagePtr command,
                           std::optional<meta::StateResult> result = std::nullopt);

    // The form state of a command not yet built: the Empty message, no result.
    static CommandRecordFormState fresh(meta::RecordKey recordKey);
    // Reads "recordKey" (std::invalid_argument when it is missing or malformed). The command
    // message types are known only to the command, so the stored "viewModel" and "result"
    // maps are kept as they stand: for the command to read, and written back unchanged while
    // no command message replaces them.
    static CommandRecordFormState fromJson(const nlohmann::ordered_json &json);

    const meta::RecordKey &recordKey() const { return m_recordKey; }
    // Null for a form state read from JSON.
    const meta::MessagePtr &command() const { return m_command; }
    const std::optional<meta::StateResult> &result() const { return m_result; }
    // The stored maps of a form state read from JSON; null otherwise.
    const nlohmann::ordered_json &storedViewModel() const { return m_storedViewModel; }
    const nlohmann::ordered_json &storedResult() const { return m_storedResult; }

    // {"recordKey", "viewModel": the command's numbered map, "result": only for a success
    // holding a value, its numbered map}. Failures travel in the command state's own result.
    // Secret fields (wire::isSecretField: passwords, tokens, keys) are left out of both maps,
    // so that a stash row never holds a secret in the clear.
    nlohmann::ordered_json toJson() const;

    // Copies with the same key: the given result; the given command and no result; no result.
    CommandRecordFormState withResult(std::optional<meta::StateResult> result) const;
    CommandRecordFormState update(meta::MessagePtr command) const;
    CommandRecordFormState clearResult() const;
    // A new command state of this form: counter 0, NotStashed, no title, last edit,
    // operation or result.
    std::shared_ptr<const CommandRecordState> toRecordState() const;
    // False only for a command that is the Empty message (a form not built yet); a form read
    // from JSON, whose stored map stands for its command, counts as restored.
    bool restored() const;
    // "CommandRecordFormState(<the command's text form>)": secrets show masked.
    std::string toString() const;

    // The form re-typed for a command: its command merged into an empty message of the
    // command prototype's type (without one, `viewModel` merged instead, by default the
    // form's own stored map: a form read from the stash); a failure kept as it is; a success's value merged into an empty message of
    // the result prototype's type. Throws std::invalid_argument when there is nothing to
    // merge or the map does not read.
    static CommandRecordFormState decode(const CommandRecordFormState &stored,
                                         const google::protobuf::Message &commandPrototype,
                                         const google::protobuf::Message &resultPrototype,
                                         const nlohmann::ordered_json *viewModel = nullptr);

private:
    meta::RecordKey m_recordKey;
    meta::MessagePtr m_command;
    std::optional<meta::StateResult> m_result;
    nlohmann::ordered_json m_storedViewModel;
    nlohmann::ordered_json m_storedResult;
};

} // namespace record
