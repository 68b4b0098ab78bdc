// The document and diary commands: on which objects a document can be added, the panel's page
// and the send offline and online against the fixture server, a document's stored command
// reopened, dropped and found, and the diary form's dialog and call.
#include "command_system_settings.h"
#include "command_test_support.h"
#include "record_builders.h"

#include "commands/add_diary_record_command.h"
#include "commands/add_document_record_command.h"
#include "commands/command_dependencies.h"
#include "commands/document_uploads.h"
#include "commands/record_command_registry.h"

#include "documents/files/document_queues.h"
#include "documents/files/document_records.h"

#include "api/helpers/info_notification.h"
#include "api/session/session_model.h"
#include "record/object_state.h"

#include "miravolt_software/api_v4/action_diaries.pb.h"
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/profile.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include "support/fake_record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <gtest/gtest.h>

namespace document_commands_tests {

using namespace command_testing;
using miravolt_api::AddDocumentCommand;
using miravolt_api::ObjectType;

// A session on the fixture server whose features report documents or not, with the request
// permission given.
api::SessionModel documentSessionModel(testing_support::FixtureServer &server, bool documents,
                                       const std::string &requestPermission)
{
    // The session is rebuilt, not changed in place: the connected session's fields are copied out,
    // altered and put into a new object, first for the API session and then for the model around
    // it. The summary is a copy with the request permission replaced, while the features object is
    // new, so documents is the one feature set explicitly.
    const api::SessionModel base = testing_support::connectedSessionModel(
        server.baseUrl(), server.apiToken(QStringLiteral("demo@harbourside.test")), {});
    api::MiravoltApiSession::Fields apiFields = base.apiSession()->fields();
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_documents(documents);
    apiFields.availableFeatures = features;
    auto summary = std::make_shared<miravolt_api::SessionSummary>(*apiFields.summary);
    summary->set_requestpermission(requestPermission);
    apiFields.summary = summary;
    api::SessionModel::Fields fields = base.fields();
    fields.apiSession = api::MiravoltApiSession(std::move(apiFields));
    return api::SessionModel(std::move(fields));
}

// The caller's key is taken from the record itself, so both name the same object. Without extra
// fields the record has no Permission value at all, which the contractor case relies on.
record::CallerParameters owner(ObjectType type, int id, std::vector<meta::RecordFieldMap::Entry> fields = {})
{
    meta::Record record = record_testing::loadedRecord(meta::objectKeyFor(type, {.id = id}), std::move(fields));
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

// A key made without an id is what marks this asset as new. Its permission is the same 11 that the
// editable records have, so permission cannot be the reason when the command is refused.
record::CallerParameters newAsset()
{
    meta::Record record =
        record_testing::loadedRecord(meta::objectKeyFor(miravolt_api::ObjectType_Asset), {{"Permission", record_testing::integer(11)}});
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

// The document gets no id, so its creation time is what identifies its stored command. Two calls
// with different seconds give documents with different command keys.
miravolt_api::Document uploadedLater(int owner, std::int64_t seconds)
{
    miravolt_api::Document document;
    *document.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = owner});
    document.mutable_createtime()->set_seconds(seconds);
    document.set_documentdescription("Pump manual");
    document.set_contentlength(2048);
    document.set_contenttype("application/pdf");
    document.set_uploadstatus(miravolt_api::UploadStatus_Error);
    return document;
}

class DocumentCommandsTest : public ::testing::Test {
protected:
    // Screens and uploads are replaced by functions that record what they are given, so a test can
    // build a page or call a send itself. The info poster is swapped as well, and the call that
    // sets the new one hands back the old one for the destructor.
    DocumentCommandsTest()
        : m_dependencies({
              .showCommand = [this](QObject *, meta::RecordKey key, commands::CommandPageWidget page,
                                    std::string title) -> QCoro::Task<void> {
                  // The page builder is stored without being called, so opening a command and
                  // building its panel are separate steps. A panel request appears in `panels`
                  // once the test has called the stored page.
                  routes.push_back("/command_" + key.typeParameter() + " \"" + title + "\"");
                  pages.push_back(std::move(page));
                  co_return;
              },
              .addDocumentPanel = [this](QWidget *, commands::AddDocumentPanelRequest request) -> QWidget * {
                  panels.push_back(std::move(request));
                  return nullptr;
              },
              .newDiaryForm = [this](QObject *, miravolt_api::ObjectKey action, commands::FormState form,
                                     commands::SendFunction send, commands::CommandPageDialog dialog) -> QCoro::Task<void> {
                  diaryForms.push_back({action, form, std::move(send), dialog});
                  co_return;
              },
              .showRestoredCommand = [this](QObject *context, meta::RecordKey key) -> QCoro::Task<void> {
                  // After noting the key, this goes on to run the restored command on it, so a
                  // reopened document also passes through showCommand and leaves a route and a
                  // page behind.
                  restored.push_back(key.toString());
                  QCoro::Task<void> running = commands::newAddDocumentCommand()->runRestored(context, key);
                  co_await std::move(running);
              },
          }),
          m_uploads({.enqueueUpload = [this](AddDocumentCommand command)
                         -> QCoro::Task<meta::Result<miravolt_api::AddDocumentResult>> {
              // The attempt is noted before the failure is looked at, so `uploads` counts refused
              // uploads along with successful ones.
              uploads.push_back(command);
              if (uploadFailure)
                  co_return meta::Result<miravolt_api::AddDocumentResult>(uploadFailure);
              miravolt_api::AddDocumentResult result;
              result.mutable_document()->set_documentid(41);
              co_return meta::Result<miravolt_api::AddDocumentResult>::success(result);
          }}),
          m_infos(api::setInfoNotificationPoster([this](const api::InfoNotification &n) { infos.push_back(n.message); }))
    {
        // The tests share one server, so its data is reset first and its journal emptied after
        // that. Otherwise the exact call counts in the tests could include calls from an earlier
        // one.
        server.reset();
        server.control("DELETE", QStringLiteral("journal"));
    }
    // Puts the earlier poster back, because the one set by the constructor writes to a member that
    // is about to be destroyed.
    ~DocumentCommandsTest() override { api::setInfoNotificationPoster(std::move(m_infos)); }

    QJsonArray calls(const char *method) { return server.journal(QString::fromLatin1(method)); }
    commands::FormState formOf(const commands::RecordCommandPtr &command, const record::CallerParameters &caller)
    {
        std::optional<commands::FormState> built;
        const meta::Result<> checked = testing_support::runTask(
            command->init(caller, [&](commands::FormState form) -> QCoro::Task<void> {
                built = std::move(form);
                co_return;
            }));
        EXPECT_TRUE(checked.isSuccess());
        return *built;
    }
    // Keeps the form's record key and swaps the command inside it, as a filled-in panel would, so
    // the send works on the same command record.
    static commands::FormState withCommand(const commands::FormState &form, const AddDocumentCommand &command)
    {
        return commands::FormState(form.recordKey(), std::make_shared<const AddDocumentCommand>(command));
    }

    struct DiaryForm {
        miravolt_api::ObjectKey action;
        commands::FormState form;
        commands::SendFunction send;
        commands::CommandPageDialog dialog;
    };

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    FakeCommandStore store;
    testing_support::FakeRecordStore records;
    RecordedErrors errors;
    OfflineSwitch offline;
    QObject context;
    std::vector<std::string> routes;
    std::vector<commands::CommandPageWidget> pages;
    std::vector<commands::AddDocumentPanelRequest> panels;
    std::vector<DiaryForm> diaryForms;
    std::vector<std::string> restored;
    std::vector<AddDocumentCommand> uploads;
    meta::FailurePtr uploadFailure;
    std::vector<QString> infos;

private:
    // These come after the vectors that the replacement functions write to, so the replacements
    // are withdrawn before those vectors are destroyed.
    commands::ScopedCommandDependencies m_dependencies;
    commands::ScopedDocumentUploads m_uploads;
    api::InfoNotificationPoster m_infos;
};

TEST_F(DocumentCommandsTest, WhereADocumentCanBeAdded)
{
    const commands::RecordCommandPtr document = commands::newAddDocumentCommand();
    const commands::RecordCommandPtr photo = commands::newAddPhotoDocumentCommand();
    const auto editable = [](ObjectType type, int id, std::vector<meta::RecordFieldMap::Entry> more = {}) {
        more.push_back({"Permission", record_testing::integer(11)});
        return owner(type, id, std::move(more));
    };
    // The record itself carries no sign of completion; it lies in the lock of the active record
    // state. Building this caller therefore has a side effect, as it makes a state with the lock
    // status Completed the active one.
    const auto completedRequest = [&] {
        const record::CallerParameters request = editable(miravolt_api::ObjectType_Request, 1);
        auto lock = std::make_shared<miravolt_api::Lock>();
        lock->add_status("Completed");
        records.setActive(
            std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 1}, request.record)
                ->setRecordLock(lock));
        return request;
    };
    struct Case {
        std::string what;
        // A function and not a ready value, so that the caller, and with it any active record
        // state, is made once the session, settings and offline switch of its case are in place.
        std::function<record::CallerParameters()> caller;
        bool documents = true;
        bool offline = false;
        std::vector<std::pair<std::string, std::string>> settings = {};
        std::string requestPermission = "";
        bool available;
    };
    // Several rows differ from a neighbour in a single input. A new asset is refused online and
    // accepted offline. A completed request needs both the CompletedRequestEditing setting and the
    // request permission Edit: with Edit alone, or with the setting and View, it stays closed. The
    // contractor row shows that a missing Permission value does not block, while a value of 1 does
    // on an asset.
    const std::vector<Case> cases{
        {"a saved asset", [&] { return editable(miravolt_api::ObjectType_Asset, 3); }, true, false, {}, "", true},
        {"a contractor without a permission value", [] { return owner(miravolt_api::ObjectType_Contractor, 1); }, true,
         false, {}, "", true},
        {"a document folder", [&] { return editable(miravolt_api::ObjectType_DocumentContainer, 2); }, true, false, {}, "", true},
        {"no documents configured", [&] { return editable(miravolt_api::ObjectType_Asset, 3); }, false, false, {}, "", false},
        {"a new asset online", newAsset, true, false, {}, "", false},
        {"a new asset offline", newAsset, true, true, {}, "", true},
        {"a disposed asset", [&] { return editable(miravolt_api::ObjectType_Asset, 3, {{"Status", record_testing::text("Disposed")}}); },
         true, false, {}, "", false},
        {"read only", [] { return owner(miravolt_api::ObjectType_Asset, 3, {{"Permission", record_testing::integer(1)}}); },
         true, false, {}, "", false},
        {"a type that holds no documents", [&] { return editable(miravolt_api::ObjectType_Location, 1); }, true, false, {}, "",
         false},
        {"an open request", [&] { return editable(miravolt_api::ObjectType_Request, 2); }, true, false, {}, "", true},
        {"a completed request", completedRequest, true, false, {}, "Edit", false},
        {"... with completed-request editing but no request permission", completedRequest, true, false,
         {{"CompletedRequestEditing", "true"}}, "View", false},
        {"... with editing and request permission Edit", completedRequest, true, false,
         {{"CompletedRequestEditing", "true"}}, "Edit", true},
    };
    for (const Case &c : cases) {
        // The session lasts for one case. Settings and the offline switch outlive it, so each case
        // sets both anew and they are put back after the loop.
        testing_support::ScopedSession session(documentSessionModel(server, c.documents, c.requestPermission));
        systemSettings(c.settings);
        offline.offline = c.offline;
        const record::CallerParameters caller = c.caller();
        EXPECT_EQ(document->commandAvailable(caller), c.available) << c.what;
        EXPECT_EQ(photo->commandAvailable(caller), c.available) << c.what << " (photo)";
        // The photo command is available exactly where the document command is, yet it stays
        // hidden, so the two are told apart by commandHidden and not by availability.
        EXPECT_FALSE(document->commandHidden(caller)) << c.what;
        EXPECT_TRUE(photo->commandHidden(caller)) << c.what;
    }
    systemSettings({});
    offline.offline = false;

    // Both share the id; a look-up finds "New Document".
    EXPECT_EQ(photo->id(), "add_document");
    const commands::RecordCommandPtr found = commands::findCommand("add_document");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->caption(), "New Document");
}

TEST_F(DocumentCommandsTest, BothKindsOpenThePanelOnTheOwnersFolderAndSendByTheirUpload)
{
    testing_support::ScopedSession session(documentSessionModel(server, true, ""));
    const record::CallerParameters asset =
        owner(miravolt_api::ObjectType_Asset, 3,
              {{"Permission", record_testing::integer(11)}, {"DocumentLocation", record_testing::text("/Plans/Site/")}});
    // The default folder is read from the active record state when a page is built, not when the
    // command runs. The asset therefore has to be active before the pages are called; further
    // down, an owner without DocumentLocation is made active and the first page is built again to
    // show the difference.
    records.setActive(std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 1}, asset.record));

    testing_support::runTask(commands::newAddDocumentCommand()->run(&context, asset, nullptr));
    testing_support::runTask(commands::newAddPhotoDocumentCommand()->run(&context, asset, nullptr));
    // Route and title are the same for both commands; what sets the photo apart reaches the panel
    // as the source Camera.
    EXPECT_EQ(routes, (std::vector<std::string>{"/command_add_document \"New Document\"",
                                                "/command_add_document \"New Document\""}));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0](nullptr), nullptr);
    EXPECT_EQ(pages[1](nullptr), nullptr);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].source, std::nullopt);
    EXPECT_EQ(panels[1].source, std::optional<std::string>("Camera"));
    for (const commands::AddDocumentPanelRequest &panel : panels) {
        EXPECT_EQ(panel.defaultDocumentLocation, std::optional<std::string>("/Plans/Site/"));
        const AddDocumentCommand &command = commands::commandOf<AddDocumentCommand>(panel.form);
        EXPECT_EQ(command.objectkey().int32value(), 3) << "the owner";
        EXPECT_EQ(panel.form.recordKey().objectKey2()->objecttype(), miravolt_api::ObjectType_Document)
            << "each run its own new document key";
    }

    // An owner without a folder hands none.
    records.setActive(std::make_shared<const record::ObjectRecordState>(
        meta::RecordStateFields{.i = 2}, owner(miravolt_api::ObjectType_Asset, 3).record));
    static_cast<void>(pages[0](nullptr));
    EXPECT_EQ(panels.back().defaultDocumentLocation, std::nullopt);

    AddDocumentCommand filled = commands::commandOf<AddDocumentCommand>(panels[0].form);
    filled.set_documentdescription("Pump manual");
    filled.set_contenttype("application/pdf");
    filled.set_contentlength(2048);
    filled.mutable_createtime()->set_seconds(1767225600);

    // Offline: stashed with the message, no call.
    offline.offline = true;
    // Being offline counts as success for the caller: the data is kept for later, and neither the
    // upload function nor the server gets to see it.
    const commands::SendResult stashed = testing_support::runTask(panels[0].send(withCommand(panels[0].form, filled)));
    EXPECT_TRUE(stashed.isSuccess());
    EXPECT_EQ(infos, std::vector<QString>{QStringLiteral("Data successfully saved in stash")});
    EXPECT_TRUE(uploads.empty());
    EXPECT_TRUE(calls("DocumentService/AddDocument").isEmpty());
    offline.offline = false;

    // Online, a new file: the new upload, and its result carries no value.
    const commands::SendResult uploaded = testing_support::runTask(panels[0].send(withCommand(panels[0].form, filled)));
    EXPECT_TRUE(uploaded.isSuccess());
    // The upload function answered with document 41, yet the send reports plain success, so a
    // caller cannot take the new id from this result.
    EXPECT_FALSE(uploaded.value()) << "a success without value";
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].documentdescription(), "Pump manual");

    // A refused upload keeps its error, on the result and on the command record.
    uploadFailure = serverFailure("No file selected");
    const commands::SendResult refused = testing_support::runTask(panels[0].send(withCommand(panels[0].form, filled)));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.error()->message().value_or(""), "No file selected");
    ASSERT_FALSE(store.states.empty());
    EXPECT_TRUE(record::CommandRecordState::cast(store.states.back())->result()->isFailure());

    // Linking an existing document: the server registers it again and the document is announced.
    QObject listener;
    std::vector<miravolt_api::Document> announced;
    documents::documentAddedQueue().listen(&listener, [&](const miravolt_api::Document &d) { announced.push_back(d); });
    filled.set_linkexistingdocument(true);
    // `uploadFailure` is still set from the refused upload, so a success here already shows that
    // linking goes past the upload function. The upload count stays at two, one accepted and one
    // refused.
    const commands::SendResult linked = testing_support::runTask(panels[0].send(withCommand(panels[0].form, filled)));
    EXPECT_TRUE(linked.isSuccess());
    EXPECT_FALSE(linked.value());
    EXPECT_EQ(uploads.size(), 2u) << "not the new upload";
    // One call is expected in all, since the offline send and the two uploads left no AddDocument
    // call in the journal.
    const QJsonArray sent = calls("DocumentService/AddDocument");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].toObject()["request"].toObject()["LinkExistingDocument"].toBool());
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].documentdescription(), "Pump manual");
    // The id comes from the server's answer; the upload function would have given 41, which is
    // below 100.
    EXPECT_GE(announced[0].documentid(), 100);

    // The server refusing the link is the command's failure; nothing is announced.
    filled.set_documentdescription("");
    // With an empty description the fixture server turns the link down. An announcement follows a
    // successful answer, so the count stays at the one from the link before.
    const commands::SendResult notLinked = testing_support::runTask(panels[0].send(withCommand(panels[0].form, filled)));
    EXPECT_TRUE(notLinked.isFailure());
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(DocumentCommandsTest, ADocumentsStoredCommandIsReopenedDroppedAndFound)
{
    testing_support::ScopedSession session(documentSessionModel(server, true, ""));
    const miravolt_api::Document document = uploadedLater(3, 1767225600);

    // Several steps hang on this call: the document becomes a command record, the restored command
    // is run for its key, and that opens a page. The panel comes last, once the page is built.
    testing_support::runTask(commands::showAddDocumentRecordCommand(&context, document));
    ASSERT_EQ(restored.size(), 1u);
    ASSERT_EQ(panels.size(), 0u) << "the page opens on the route";
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(routes, std::vector<std::string>{"/command_add_document \"New Document\""});
    static_cast<void>(pages[0](nullptr));
    ASSERT_EQ(panels.size(), 1u);
    const AddDocumentCommand &command = commands::commandOf<AddDocumentCommand>(panels[0].form);
    EXPECT_EQ(command.objectkey().int32value(), 3);
    EXPECT_EQ(command.createtime().seconds(), 1767225600);
    EXPECT_EQ(command.documentdescription(), "Pump manual");
    EXPECT_EQ(command.contentlength(), 2048);
    EXPECT_EQ(command.contenttype(), "application/pdf");
    // The creation time inside the key ties the stored command to its document. The same key is
    // used below to take the record out of the store and to check the entry found.
    const meta::RecordKey key = panels[0].form.recordKey();
    EXPECT_EQ(key.typeParameter(), "add_document");
    EXPECT_EQ(key.objectKey2()->timestampvalue().seconds(), 1767225600);

    // Without a command key (neither an id nor a creation time) nothing happens.
    miravolt_api::Document keyless;
    *keyless.mutable_objectkey() = document.objectkey();
    // Just the owner is set on this document, and an owner alone cannot say which of its documents
    // is meant, so no second restore is recorded.
    testing_support::runTask(commands::showAddDocumentRecordCommand(&context, keyless));
    EXPECT_EQ(restored.size(), 1u);

    // Found while the stash holds it, gone once cleared.
    EXPECT_FALSE(testing_support::runTask(commands::findStashedDocument(document)).has_value());
    // Running the restored command left its record active in the store but not in the stash, so
    // the look-up just before finds nothing. Moving it over by its storage key makes it findable.
    store.putInStash(store.active.at(key.storageKey()));
    // A second entry for the same owner, created 3600 seconds later (1767229200 − 1767225600).
    // With both in the stash, the look-up has to match the creation time and cannot go by the
    // owner alone.
    store.putInStash(std::make_shared<const record::CommandRecordState>(
        0, *documents::documentToRecordKey(uploadedLater(3, 1767229200)), meta::StashItemStatus::SavedModifiedForLater,
        commands::FormState(*documents::documentToRecordKey(uploadedLater(3, 1767229200)),
                            std::make_shared<const AddDocumentCommand>())));
    const std::optional<store::StashEntryInfo> found = testing_support::runTask(commands::findStashedDocument(document));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->recordKey, key);
    // Clearing is given the document and not the key, so the key has to be worked out again; the
    // recorded event shows that it is the same one.
    testing_support::runTask(commands::clearAddDocumentRecordCommand(document));
    EXPECT_EQ(store.events.back(), "clear " + key.toString());
    EXPECT_FALSE(testing_support::runTask(commands::findStashedDocument(document)).has_value());
}

TEST_F(DocumentCommandsTest, NewDiaryShowsTheFormFullScreenAndDropsTheNewId)
{
    testing_support::FixtureSession session(server);
    const commands::RecordCommandPtr diary = commands::newAddDiaryCommand();
    // The tab check goes by the type of record the tab lists, here diary entries, while the record
    // the command runs on is the action that gets the entry.
    EXPECT_TRUE(diary->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_DiaryEntry));
    EXPECT_FALSE(diary->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Action));
    EXPECT_FALSE(diary->commandAvailable(owner(miravolt_api::ObjectType_Asset, 3)));

    testing_support::runTask(diary->run(&context, owner(miravolt_api::ObjectType_Action, 1), nullptr));
    ASSERT_EQ(diaryForms.size(), 1u);
    const DiaryForm &shown = diaryForms[0];
    EXPECT_EQ(shown.action.objecttype(), miravolt_api::ObjectType_Action);
    EXPECT_EQ(shown.action.int32value(), 1);
    // Fractions of 1 fill the whole width and height, and a barrier that is not dismissible keeps
    // a press outside the form from closing it.
    EXPECT_FALSE(shown.dialog.barrierDismissible);
    EXPECT_EQ(shown.dialog.widthFraction, 1);
    EXPECT_EQ(shown.dialog.heightFraction, 1);

    miravolt_api::AddDiaryCommand command;
    command.mutable_diary()->set_actionid(1);
    command.mutable_diary()->set_content("Seals replaced");
    const commands::SendResult sent = testing_support::runTask(
        shown.send(commands::FormState(shown.form.recordKey(), std::make_shared<const miravolt_api::AddDiaryCommand>(command))));
    EXPECT_TRUE(sent.isSuccess());
    EXPECT_FALSE(sent.value()) << "the new note's id is dropped";
    ASSERT_EQ(calls("ActionDiaryService/AddDiary").size(), 1);

    // Action 77 is refused by the fixture server, whereas action 1 was accepted. Nothing else in
    // the command differs, so the failure comes from the action id alone.
    command.mutable_diary()->set_actionid(77);
    const commands::SendResult refused = testing_support::runTask(
        shown.send(commands::FormState(shown.form.recordKey(), std::make_shared<const miravolt_api::AddDiaryCommand>(command))));
    EXPECT_TRUE(refused.isFailure());
    EXPECT_FALSE(errors.posted.empty()) << "the recording send reports it";
}

} // namespace document_commands_tests
