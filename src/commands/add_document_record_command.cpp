/*
 * Builds the two commands that attach a document to an object, and works on the stored
 * add-document command of a document already known. A new command takes its owner from the record
 * key, passes through the document panel and ends in the send step, which stashes it offline,
 * links an existing document or queues an upload. The functions for a known document first turn it
 * into its command key and do nothing without one. Both halves meet in the command store, where
 * state is found by that key.
 */
#include "commands/add_document_record_command.h"

#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/command_page.h"
#include "commands/command_store.h"
#include "commands/document_uploads.h"
#include "commands/record_command_spec.h"

#include "documents/files/document_queues.h"
#include "documents/files/document_records.h"

#include "record/command_state.h"
#include "record/object_state.h"
#include "record/offline_data.h"
#include "record/record_store_access.h"

#include "api/helpers/command_helpers.h"
#include "api/signin/session_roles.h"
#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>

namespace commands {

namespace {

using google::protobuf::Empty;
using miravolt_api::AddDocumentCommand;
using miravolt_api::AddDocumentResult;

constexpr const char *documentCommandId = "add_document";

// Documents can go on objects of these types only.
const std::vector<miravolt_api::ObjectType> &documentOwnerTypes()
{
    static const std::vector<miravolt_api::ObjectType> types{
        miravolt_api::ObjectType_AssetType,        miravolt_api::ObjectType_Asset,
        miravolt_api::ObjectType_Action,           miravolt_api::ObjectType_Defect,
        miravolt_api::ObjectType_Request,          miravolt_api::ObjectType_AssetInspection,
        miravolt_api::ObjectType_StandardAction,   miravolt_api::ObjectType_Contractor,
        miravolt_api::ObjectType_DocumentContainer};
    return types;
}

// Decides whether documents can be added for this caller. The checks run in order and the first
// one that fails answers false; a request gets one more rule at the end.
bool documentsAvailable(const CallerParameters &caller)
{
    // An object not saved yet can get documents only while working offline.
    if (meta::isNewItem(caller.recordKey) && !record::offlineModeActive())
        return false;
    if (!api::hasConfiguredDocuments())
        return false;
    // A record without a status text compares unequal to "Disposed", so it passes this check.
    if (fieldText(caller.record, "Status") == std::optional<std::string>("Disposed"))
        return false;
    if (!hasEditPermission(caller))
        return false;
    // Reached only when the general checks have passed, so for a request the completed-request
    // rule adds to them and does not replace them.
    if (caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_Request)
        return completedRequestRule(caller);
    return true;
}

// The folder the owner's record names, as the panel's first choice.
std::optional<std::string> ownerDocumentLocation(const miravolt_api::ObjectKey &owner)
{
    // The store is asked with record type Object, because the function is given a bare object key.
    // If the lookup or the cast gives nothing, the panel simply gets no default folder.
    const auto state = record::ObjectRecordState::cast(
        record::recordStoreAccess().get(meta::RecordKey(meta::RecordType::Object, owner)));
    if (!state)
        return std::nullopt;
    return fieldText(state->record(), "DocumentLocation");
}

// Linking and uploading both answer with an AddDocumentResult, while the command's declared result
// is Empty. This keeps the error and drops the value.
meta::Result<Empty> withoutValue(const meta::Result<AddDocumentResult> &result)
{
    if (result.isFailure())
        return meta::Result<Empty>(result.error());
    return meta::Result<Empty>::empty();
}

// Sends the finished command by one of three ways, chosen first by offline mode and then by the
// command's own link flag.
QCoro::Task<meta::Result<Empty>> sendDocument(FormState, AddDocumentCommand command)
{
    // Tested before anything else, so that offline neither the link call nor the upload call is
    // started.
    if (record::offlineModeActive())
        co_return api::saveCommandInStashForOffline(Empty());
    const DocumentUploads &uploads = DocumentUploads::current();
    if (command.linkexistingdocument()) {
        QCoro::Task<meta::Result<AddDocumentResult>> linking = uploads.enqueueExistingUpload(command);
        const meta::Result<AddDocumentResult> linked = co_await std::move(linking);
        // Only a link that succeeded and carries a value is announced here. The upload branch
        // below adds nothing to this queue itself.
        if (linked.isSuccess() && linked.value())
            documents::documentAddedQueue().add(linked.value()->document());
        co_return withoutValue(linked);
    }
    QCoro::Task<meta::Result<AddDocumentResult>> uploading = uploads.enqueueUpload(command);
    const meta::Result<AddDocumentResult> uploaded = co_await std::move(uploading);
    co_return withoutValue(uploaded);
}

// Both kinds share the id, the page's title and the send; "photo" opens the camera.
RecordCommandPtr documentCommandBuilder(const std::string &kind)
{
    // Any other text than "photo" gives the plain document command.
    const bool photo = kind == "photo";
    RecordCommandSpec<AddDocumentCommand, Empty> spec;
    spec.caption = photo ? "New Photo Document" : "New Document";
    spec.objectTypes = documentOwnerTypes();
    spec.id = documentCommandId;
    spec.initKey = initSubEntityKey(miravolt_api::ObjectType_Document);
    // The owner is set from the key at creation, so the panel starts with a message that already
    // says where the document belongs.
    spec.createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> AddDocumentCommand {
        AddDocumentCommand command;
        *command.mutable_objectkey() = key.objectKey();
        return command;
    };
    spec.prepareCommand =
        buildViewPrepareRecordCommand("New Document", [photo](QWidget *parent, FormState form, SendFunction send) {
            // `form` is copied here, not moved, because the default folder is read from it two
            // fields further down; the initialisers run in the order they are written.
            AddDocumentPanelRequest request{
                .form = form,
                .send = std::move(send),
                .source = photo ? std::optional<std::string>("Camera") : std::nullopt,
                .defaultDocumentLocation = ownerDocumentLocation(form.recordKey().objectKey()),
            };
            return CommandDependencies::current().addDocumentPanel(parent, std::move(request));
        });
    spec.sendCommand = sendDocument;
    // Material "library_books" in the green of shade 500.
    spec.icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xE02F, .fontFamily = "MaterialIcons"},
                                     .color = meta::Color::fromArgb(0xFF4CAF50),
                                     .size = 18}};
    spec.commandAvailable = documentsAvailable;
    // Set for the photo kind alone; the plain kind keeps the spec's default.
    if (photo)
        spec.commandHidden = [](const CallerParameters &) { return true; };
    return makeRecordCommand(std::move(spec));
}

} // namespace

RecordCommandPtr newAddDocumentCommand()
{
    static const RecordCommandPtr command = documentCommandBuilder("document");
    return command;
}

RecordCommandPtr newAddPhotoDocumentCommand()
{
    static const RecordCommandPtr command = documentCommandBuilder("photo");
    return command;
}

// Taken by value, so the coroutine owns its document and does not depend on the caller's object
// while it is suspended.
QCoro::Task<void> showAddDocumentRecordCommand(QObject *context, miravolt_api::Document document)
{
    const std::optional<meta::RecordKey> key = documents::documentToRecordKey(document);
    if (!key)
        co_return;
    // Rebuilds the message from the document's own fields. The owner comes from the command key,
    // not from the document directly.
    AddDocumentCommand command;
    *command.mutable_objectkey() = key->objectKey();
    *command.mutable_createtime() = document.createtime();
    command.set_documentdescription(document.documentdescription());
    command.set_contentlength(document.contentlength());
    command.set_contenttype(document.contenttype());
    const QPointer<QObject> guard(context);
    // Must come before the restored command is shown: that call gets nothing but the key, so the
    // form content has to be in the store under it by then. The state is marked as not stashed.
    commandStore().setRecordState(std::make_shared<const record::CommandRecordState>(
        0, *key, meta::StashItemStatus::NotStashed,
        FormState(*key, std::make_shared<const AddDocumentCommand>(std::move(command)))));
    QCoro::Task<void> running = CommandDependencies::current().showRestoredCommand(guard.data(), *key);
    co_await std::move(running);
}

QCoro::Task<void> clearAddDocumentRecordCommand(miravolt_api::Document document)
{
    const std::optional<meta::RecordKey> key = documents::documentToRecordKey(document);
    if (!key)
        co_return;
    // Uses the same key conversion as the reopening above, so it clears the record that one
    // stored.
    QCoro::Task<void> clearing = commandStore().clearRecordState(*key);
    co_await std::move(clearing);
}

QCoro::Task<std::optional<store::StashEntryInfo>> findStashedDocument(miravolt_api::Document document)
{
    const std::optional<meta::RecordKey> key = documents::documentToRecordKey(document);
    if (!key)
        co_return std::nullopt;
    QCoro::Task<std::vector<store::StashEntryInfo>> listing = commandStore().index();
    // The listing is a local vector, so the matching entry is returned as a copy. The scan stops
    // at the first match.
    const std::vector<store::StashEntryInfo> entries = co_await std::move(listing);
    for (const store::StashEntryInfo &entry : entries)
        if (entry.recordKey == *key)
            co_return entry;
    co_return std::nullopt;
}

} // namespace commands
