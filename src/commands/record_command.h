#pragma once

// A record command: the user's action on records beyond plain editing, made by a factory (one
// file per command) from the fields below and run by the screens that offer it (the task
// drawer, the selection bar, explorers, map pages). The class has no behaviour of its own
// beyond the fixed protocol: the checks, the command record key, the recording send, the
// refreshes after a run and the re-entries of a stored command. Everything that differs
// between commands is a function field; a field the factory leaves empty takes its default.
// Commands are immutable and cheap to copy (the fields are shared). Factories usually write
// typed functions through makeRecordCommand (record_command_spec.h).

#include "record/command_form_state.h"
#include "record/record_command_view.h"

#include "meta/results/result.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace google::protobuf {
class Message;
}

namespace commands {

using FormState = record::CommandRecordFormState;
using CallerParameters = record::CallerParameters;
// The outcome of a send: a success holding the result message (or nothing), or a failure.
using SendResult = meta::StateResult;
using SendFunction = std::function<QCoro::Task<SendResult>(FormState form)>;
using InitKey = std::function<meta::RecordKey(const std::string &id, const CallerParameters &parameters)>;
using CreateCommand = std::function<QCoro::Task<meta::MessagePtr>(meta::RecordKey key, CallerParameters parameters)>;
// Everything between building the command and sending it (a confirmation, a destination, a
// form); it decides whether and when to call `send`.
using PrepareCommand = std::function<QCoro::Task<void>(QObject *context, FormState form, SendFunction send)>;
using CallerTest = std::function<bool(const CallerParameters &parameters)>;
using RecordTabTest = std::function<bool(miravolt_api::ObjectType type)>;
using DynamicCaption = std::function<std::optional<std::string>(const CallerParameters &parameters)>;

// The defaults of the function fields.
bool commandAlwaysMatches(const CallerParameters &parameters);
bool commandNeverMatches(const CallerParameters &parameters);
bool commandNeverMatchesWithGroup(miravolt_api::ObjectType type);
// Calls `send` with the form and answers when it has.
QCoro::Task<void> sendImmediatelyPrepareRecordCommand(QObject *context, FormState form, SendFunction send);
// A success without a value.
QCoro::Task<SendResult> noopSendRecordCommand(FormState form);
// Posts a failure of the user's own request on the record `key` (a command that could not
// start, a refused send): shown whatever kind of failure it is; only a cancellation, which the
// user chose, goes the ordinary way.
void postCommandFailure(const meta::RecordKey &key, const meta::FailurePtr &failure);

// The command record key: type Command, the caller's object, second and parent keys, the
// command's id as type parameter. Without a second key of the caller and with `subType`, a new
// key of that type holding the current time (a new object's key), so that each run has its
// own working copy.
meta::RecordKey initKey(const CallerParameters &parameters, const std::string &id,
                        std::optional<miravolt_api::ObjectType> subType = std::nullopt);
// The usual initKey: one working copy per command id and object.
meta::RecordKey initEntityKey(const std::string &id, const CallerParameters &parameters);
// An initKey whose second key is a new key of `subType` unless the caller brings one.
InitKey initSubEntityKey(miravolt_api::ObjectType subType);

struct RecordCommandFields {
    std::string caption;
    // Empty messages of the result and the command types: stored messages are read back into
    // new instances of them (Message::New).
    std::unique_ptr<google::protobuf::Message> resultPrototype;
    std::unique_ptr<google::protobuf::Message> commandPrototype;
    // ObjectType_None among them: every type.
    std::vector<miravolt_api::ObjectType> objectTypes;
    std::string id;
    InitKey initKey;
    CreateCommand createCommand;
    PrepareCommand prepareCommand;
    SendFunction sendCommand;
    record::RecordCommandIcon icon;
    RecordTabTest isCommandAvailableOnRecordTab;
    CallerTest commandSupportsMultipleSelection;
    CallerTest commandAvailable;
    CallerTest commandEnabled;
    CallerTest commandHidden;
    DynamicCaption dynamicCaption;
};

class RecordCommand final : public record::RecordCommandViewModel {
public:
    // Throws std::invalid_argument when the id, the caption, a prototype, the object types,
    // initKey or createCommand is missing.
    explicit RecordCommand(RecordCommandFields fields);
    // A registry row whose command is not built yet: it holds its id and a caption (the id
    // unless given), serves no object type, is never available, always hidden, and is not
    // found by id; its run refuses as an unavailable command does.
    static std::shared_ptr<const RecordCommand> placeholder(std::string id, std::string caption = {});
    bool isPlaceholder() const;

    const std::string &id() const;
    std::string caption() const override;
    const std::vector<miravolt_api::ObjectType> &objectTypes() const;
    const google::protobuf::Message &commandPrototype() const;
    const google::protobuf::Message &resultPrototype() const;

    // The view model the task drawer reads.
    std::optional<std::string> dynamicCaption(const CallerParameters &parameters) const override;
    record::RecordCommandIcon icon() const override;
    bool commandHidden(const CallerParameters &parameters) const override;
    bool commandSupportsMultipleSelection(const CallerParameters &parameters) const override;
    bool isCommandAvailableOnRecordTab(miravolt_api::ObjectType type) const override;
    bool availableOption(const CallerParameters &parameters) const override;
    bool enabledOption(const CallerParameters &parameters) const override;

    // True for ObjectType_None among the types (the factory's test is not asked); else the
    // caller's type must be among them and the factory's test hold.
    bool commandAvailable(const CallerParameters &parameters) const;
    // commandAvailable, then the factory's enablement test.
    bool commandEnabled(const CallerParameters &parameters) const;
    // The dynamic caption when the factory gives one, else the caption.
    std::string getCaption(const CallerParameters &parameters) const;
    // The caption, "(for: ", the type names in list notation, ")".
    std::string toString() const;

    // Checks, builds and prepares the command for the caller (the one entry point of the
    // screens); completes when the prepare step has. A failure of the checks or of the build
    // is posted for the caller's key. Afterwards the controller's record is refreshed (when a
    // controller is given and the caller has an active object state), unless the run only
    // opened the command's page (it sent nothing and the caller's state is the one it started
    // from): the page's own send is what changes the record. A selection found above `context`
    // is cleared and its list refreshed when the run did not fail.
    QCoro::Task<void> run(QObject *context, CallerParameters parameters,
                          record::RecordController *controller) const override;
    // The checks and the build (console "run <key> "<caption>""), then `prepare` with the
    // form; the check's Err or the build's failure, else a success.
    QCoro::Task<meta::Result<>> init(CallerParameters parameters,
                                     std::function<QCoro::Task<void>(FormState form)> prepare) const;
    // The factory's prepare step.
    QCoro::Task<void> prepareCommand(QObject *context, FormState form, SendFunction send) const;
    // The recording send handed to prepareCommand: the command record goes to the store as
    // submitting, then with the factory send's result or failure (a failure is posted for the
    // command's key). The result is returned as the factory gave it.
    QCoro::Task<SendResult> sendCommand(FormState form) const;
    // The factory's own send, without recording (it may throw).
    QCoro::Task<SendResult> factorySend(FormState form) const;
    SendFunction recordingSend() const;
    // The prepare step only opens the command's page (buildViewPrepareRecordCommand).
    bool onlyOpensItsPage() const;

    // The re-entries of a stored command record `key` (type parameter = this command's id).
    // Runs the stored command again through its prepare step; a failure (no stored state:
    // "Could not open <key>.") is posted for the key. "offline_data_download" is never run.
    QCoro::Task<void> runRestored(QObject *context, meta::RecordKey key) const;
    // Reopens the command from the stash through its prepare step; a missing state is not
    // reported.
    QCoro::Task<void> openCommandObjectForm(QObject *context, meta::RecordKey key) const;
    // Sends the stashed command again without a screen (the sync): true once sent and its
    // record cleared; false when nothing was sent, the command failed (its record marked and
    // the failure posted) or the result is a job, which the job monitor follows.
    QCoro::Task<std::optional<bool>> runRestoredCommandFromStashList(meta::RecordKey key) const;

    // The stored form re-typed for this command (CommandRecordFormState::decode).
    FormState decode(const FormState &stored) const;

private:
    RecordCommand() = default;

    struct Fields;
    std::shared_ptr<const Fields> m_d;
};

using RecordCommandPtr = std::shared_ptr<const RecordCommand>;

// The registry entry of a command, for record::recordCommandRegistry().
record::RecordCommandEntry commandEntry(RecordCommandPtr command);

} // namespace commands
