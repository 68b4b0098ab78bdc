/*
 * Posts a journal entry for an asset under valuation. Availability is decided from the version,
 * the asset's record and the session; the entry is then prefilled from the asset's source JSON and
 * edited on a full-size page. Submitting that page starts a separate sequence that closes it,
 * sends the entry, refreshes the calling page and cleans the command store. That sequence runs on
 * its own, so it keeps guarded pointers to the objects it may outlive.
 */
#include "commands/asset_journal_entry_record_command.h"

#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/command_store.h"
#include "commands/journal_entry_record_model.h"
#include "commands/record_command_spec.h"

#include "api/asset_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"
#include "meta/json/message_json.h"
#include "meta/records/record_controller.h"
#include "meta/runtime/provider.h"
#include "meta/values/icon.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>

#include <stdexcept>
#include <variant>

namespace commands {

namespace journal_entry_detail {

using miravolt_api::JournalEntryCommand;

constexpr auto caption = "Journal Entry";

// A missing permission equals neither value and so counts as no access.
bool readOrEdit(std::optional<int> permission)
{
    return permission == miravolt_api::Permission_ReadOnly || permission == miravolt_api::Permission_Edit;
}

JournalEntryCommand create(const meta::RecordKey &key, const CallerParameters &caller)
{
    return journalEntryFor(key, caller);
}

// After the page wrote the form back: the dialog closes, the entry is sent, the calling page
// refreshes and a sent entry's command record goes. A failure keeps the record with its error
// (the recording send has posted it).
QCoro::Task<void> submitted(QPointer<QObject> page, QPointer<QObject> controllerObject,
                            meta::RecordController *controller, FormState form, SendFunction send)
{
    CommandDependencies::current().closeNavigation(page.data());
    // The form is passed as a copy, since its key is needed again after the send.
    QCoro::Task<SendResult> sending = send(form);
    const SendResult result = co_await std::move(sending);
    // The raw pointer cannot tell whether the controller still exists, so the guard is asked
    // first. It is also null for a controller that is not a QObject, and then there is no refresh.
    // The refresh happens after a failed send as well.
    if (controllerObject && controller)
        controller->refresh();
    if (result.isFailure())
        co_return;
    QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
    co_await std::move(clearing);
    // Runs only after the record has been cleared, and like the clearing only for an entry that
    // was sent.
    commandStore().forgetPinned(form.recordKey());
}

// Opens the entry page and finishes when showing it does. Sending is not part of this wait: it
// hangs on the page's submit handler.
QCoro::Task<void> prepare(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> caller = context;
    meta::RecordController *controller = context ? meta::find<meta::RecordController>(context) : nullptr;
    // The controller type is cast across to QObject because only a QObject can be watched by
    // QPointer. With no controller the cast gives null.
    const QPointer<QObject> controllerObject = dynamic_cast<QObject *>(controller);
    CommandForRecordModelPage::Fields fields{
        .title = caption,
        .model = form,
        .buildRecordModel = [](const meta::RecordKey &key, meta::MessagePtr command) -> std::unique_ptr<record::RecordModel> {
            return std::make_unique<JournalEntryRecordModel>(key, std::move(command));
        },
        .send = send,
        .context = context,
        .onSubmit = [controllerObject, controller, send](QObject *page, FormState updated) {
            // Started, not awaited: the sequence reports its own outcome.
            static_cast<void>(submitted(page, controllerObject, controller, std::move(updated), send));
        },
    };
    const auto page = std::make_shared<const CommandForRecordModelPage>(std::move(fields));
    QCoro::Task<void> shown = CommandDependencies::current().showCommandPageInDialog(
        caller.data(), page, CommandPageDialog{.barrierDismissible = false, .widthFraction = 1, .heightFraction = 1});
    co_await std::move(shown);
}

} // namespace journal_entry_detail

// Every condition must hold, and the first that fails answers false. The asset must be an existing
// valuation asset, and the user needs rights both on the record and, through the session, on asset
// valuation.
bool journalEntryAvailable(const CallerParameters &caller)
{
    if (!api::equalOrNewerThanApiVersion("4.3.4"))
        return false;
    if (caller.recordKey.objectKey().objecttype() != miravolt_api::ObjectType_Asset)
        return false;
    // An application admin is excused from the record permission only; the valuation permission at
    // the end still applies.
    if (!journal_entry_detail::readOrEdit(integerOf(caller.record["Permission"])) && !api::isApplicationAdmin())
        return false;
    const meta::LooseValue valuation = caller.record["ValuationAsset"];
    // A missing field or one that is not a boolean gives null here and counts as not being a
    // valuation asset.
    const auto *isValuation = std::get_if<bool>(&valuation);
    if (!isValuation || !*isValuation || fieldText(caller.record, "Status") != std::optional<std::string>("Existing"))
        return false;
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    // Without a session there is no valuation permission to read, so the answer is false. The cast
    // turns the enum into the integer the helper compares.
    return session && journal_entry_detail::readOrEdit(int(session->assetValuationPermission()));
}

// Builds the starting entry from the asset's current values. They are read from the record's
// source text, not from its loose fields, so a record without that text cannot be used and throws.
miravolt_api::JournalEntryCommand journalEntryFor(const meta::RecordKey &key, const CallerParameters &caller)
{
    const std::optional<std::string> &raw = caller.record.rawSource();
    if (!raw)
        throw std::invalid_argument("the asset " + caller.recordKey.toString() + " has no source to read its values from");
    miravolt_api::AssetEntity asset;
    meta::mergeMessageFromJsonText(*raw, asset);
    const miravolt_api::AssetRecord &record = asset.record();
    miravolt_api::JournalEntryCommand command;
    *command.mutable_assetobjectkey() = key.objectKey();
    // This and the three tests below copy only what the asset has, so an absent amount stays
    // absent and does not become zero. An asset with a value of 500 and no accumulated
    // depreciation gives an entry with the value alone.
    if (record.has_value())
        *command.mutable_value() = record.value();
    if (record.has_accumdepreciation())
        *command.mutable_accumdepreciation() = record.accumdepreciation();
    if (record.has_accumcapitalworks())
        *command.mutable_accumcapitalworks() = record.accumcapitalworks();
    if (record.has_lasttrandate())
        *command.mutable_lasttrandate() = record.lasttrandate();
    command.set_impairmentadjustment(false);
    // Asking for the mutable field is enough to create it, so the entry starts with comments that
    // are present but empty.
    command.mutable_comments();
    return command;
}

RecordCommandPtr assetJournalEntryRecordCommand()
{
    using namespace journal_entry_detail;
    // Each call makes a new command; nothing is shared between callers here.
    return makeRecordCommand(RecordCommandSpec<miravolt_api::JournalEntryCommand, google::protobuf::Empty>{
        .caption = caption,
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "journal_entry",
        .createAtOnce = create,
        .prepareCommand = prepare,
        .sendCommand = [](FormState, miravolt_api::JournalEntryCommand command) {
            return api::currentApiClient().call(
                [command](const api::Api &api) { return api.asset().journalEntry(command); });
        },
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xE865, .fontFamily = "MaterialIcons"},
                                     .size = 15}},
        .commandAvailable = journalEntryAvailable,
    });
}

} // namespace commands
