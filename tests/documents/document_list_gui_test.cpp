// The documents tab on screen against the fixture server: asset 3's cards through the tab's
// registered view, the cached load, an upload's card with its pill and bar, and editing and
// saving a description.
#include "document_test_support.h"

#include "documents/document_list.h"
#include "documents/document_list_state.h"
#include "documents/document_tile_state.h"
#include "documents/document_viewers.h"
#include "documents/files/built_in_file_downloader.h"
#include "documents/files/document_queues.h"
#include "documents/files/file_transfer_store.h"

#include "api/helpers/info_notification.h"
#include "api/network/network_status.h"
#include "documents/document_list_rules.h"
#include "documents/document_model.h"
#include "lists/refreshable_object_list.h"
#include "lists/refreshable_object_list_loading.h"
#include "pages/dedicated_views.h"
#include "store/record_store.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/navigation/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace documents_testing;
using namespace std::chrono_literals;

// Runs the event loop until done returns true or ten seconds have passed. A timeout returns false,
// so callers wrap it in ASSERT_TRUE and stop before they reach for widgets that never appeared.
bool waitUntil(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10000); }

// Member order matters here. Members are built from top to bottom and destroyed in reverse, so the
// window with its pages goes first, while the transfers, the record store, the session and the
// server they may use are still alive.
class DocumentListGuiTest : public ::testing::Test {
protected:
    DocumentListGuiTest()
    {
        useTestContentTypes();
        // The server is shared between tests, which compare journal sizes with absolute counts
        // such as 1 or 2. Without the reset, calls made by an earlier test would be counted too.
        server.reset();
        // openTab() builds the tab through the pages module, so the view has to be registered
        // before any test body runs.
        documents::registerDocumentList();
        testing_support::runTask(transfers.store().initialize());
        window.resize(700, 600);
        navigator = new widgets::Navigator(&window);
        navigator->resize(window.size());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~DocumentListGuiTest() override
    {
        // Replaces the registration with an empty one, so the view does not stay registered after
        // the test.
        pages::registerDedicatedView(pages::dedicated_views::documentList, {});
        // The destructor body runs before any member is destroyed, so events still queued are
        // handled while the window, stores and session exist.
        testing_support::processPendingEvents();
    }

    // The "Documents" tab of asset 3, as the object page builds it.
    documents::DocumentList *openTab()
    {
        QWidget *page = pages::makeDocumentDescriptionPage({nullptr, assetKey(3), std::nullopt}, nullptr);
        navigator->push(page);
        auto *list = page->findChild<documents::DocumentList *>();
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        // A missing list is therefore recorded as a failure and null goes back to the caller.
        EXPECT_TRUE(list);
        return list;
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    testing_support::TempAppData appData;
    store::ScopedRecordStore records{std::string("document_list.db")};
    // Kept as a member besides being handed to the manager, so a test can enqueue tasks and set
    // their progress on the very instance the manager uses.
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    documents::ScopedFileTransferManager transfers{uploader, std::make_shared<documents::BuiltInFileDownloader>()};
    QWidget window;
    widgets::Navigator *navigator = nullptr;
};

TEST_F(DocumentListGuiTest, AssetThreesCardsComeFromOneCachedLoadAndAnUploadAddsItsCard)
{
    // Set up before the tab opens, so that the age of the cached load is measured in time the test
    // moves by hand, however long the real waits take.
    testing_support::FakeClock clock;
    documents::DocumentList *list = openTab();
    ASSERT_TRUE(waitUntil([&] { return list->items().size() == 2; }));
    // Only the start of the key is compared: owner type, owner id, an empty field and the document
    // id. The creation time and upload status that follow are left out.
    EXPECT_TRUE(QString::fromStdString(list->items()[0]->key()).startsWith("Document(ObjectType_Asset,3,,1,"));
    EXPECT_TRUE(QString::fromStdString(list->items()[1]->key()).startsWith("Document(ObjectType_Asset,3,,2,"));
    documents::DocumentTile *pdf = list->items()[0]->tile();
    ASSERT_TRUE(waitUntil([&] { return pdf->isVisible(); }));
    ASSERT_TRUE(pdf->descriptionLabel());
    EXPECT_TRUE(pdf->descriptionLabel()->text().contains("pump-manual.pdf"));
    EXPECT_TRUE(pdf->creationLabel()->text().contains("DREYES"));
    // The card starts outside edit mode with no pending change, so it offers editing but nothing
    // to save.
    EXPECT_TRUE(pdf->editButton()->isVisible());
    EXPECT_FALSE(pdf->saveButton()->isVisible());
    ASSERT_TRUE(list->spacer());
    EXPECT_EQ(list->spacer()->height(), 55);
    // The image widget can arrive later than its card, so it gets its own wait before the
    // screenshot.
    ASSERT_TRUE(waitUntil([&] { return list->items()[1]->findChild<documents::DocumentImage *>() != nullptr; }));
    QTest::qWait(300);
    testing_support::saveScreenshot(&window, "document_list_asset_3");
    EXPECT_EQ(server.journal("DocumentService/GetDocuments").size(), 1);

    // Reopened within ten seconds: the cached load; after them: one new call.
    navigator->pop();
    // Each openTab() builds a new page, so list must be assigned again after a pop. The pdf
    // pointer belongs to the first page and is not used from here on.
    list = openTab();
    ASSERT_TRUE(waitUntil([&] { return list->items().size() == 2; }));
    EXPECT_EQ(server.journal("DocumentService/GetDocuments").size(), 1);
    navigator->pop();
    // Eleven seconds is just past the ten for which the load is reused, so the next opening has to
    // call the server.
    clock.advance(11s);
    list = openTab();
    // The journal is awaited before the cards because both the cached and the fresh load give two
    // cards; the card count alone could not show that a new call was made.
    ASSERT_TRUE(waitUntil([&] { return server.journal("DocumentService/GetDocuments").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return list->items().size() == 2; }));
    // Remembered as a pointer so that the check after the upload compares the identity of the
    // widget and not just its content.
    documents::DocumentListItem *kept = list->items()[0];

    // An upload on asset 3: its card joins, the others stay as they are.
    miravolt_api::Document uploading = makeDocument(3, 0, 1734600000, 0, "application/pdf");
    uploading.set_documentdescription("inspection-report.pdf");
    uploading.set_createdby("noone");
    // The document has id 0, as the server has not numbered it yet. The returned task id is what
    // the following set() needs to change this task's state.
    const std::string id = uploader->enqueue(uploading, "inspection-report.pdf", {}, "POST", "/tmp", "http://127.0.0.1:9/u");
    // Status and progress are set before the store updates, so the task is already running at 40
    // when the store looks at it.
    uploader->set(id, documents::UploadTaskStatus::running, 40);
    testing_support::runTask(transfers.store().update());
    // The condition itself moves the fake clock, half a second per evaluation. Polling that
    // follows this clock would not come due through real waiting alone.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(500ms);
        return list->items().size() == 3;
    }));
    EXPECT_EQ(list->items()[0], kept) << "the card is moved or kept, never rebuilt";
    documents::DocumentTile *upload = nullptr;
    // The upload is found by its id 0 and not by position, since the merge decides where it lands.
    // The two server cards have ids 1 and 2, so the match is unambiguous.
    for (documents::DocumentListItem *item : list->items())
        if (item->state().document().documentid() == 0)
            upload = item->tile();
    ASSERT_TRUE(upload);
    QTest::qWait(200);
    testing_support::saveScreenshot(&window, "document_list_uploading");
    // The store's next poll reaches the card's model.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(500ms);
        // statusPill() may be null until the status has reached the card, so it is tested first,
        // and its labels are read only after this wait succeeds.
        return upload->statusPill() && upload->progressBar()->isVisible();
    }));
    const QList<QLabel *> labels = upload->statusPill()->findChildren<QLabel *>();
    // The pill may hold several labels, so it is enough that one of them has the text.
    const bool uploadingText = std::any_of(labels.begin(), labels.end(),
                                           [](QLabel *l) { return l->text().contains("Uploading"); });
    EXPECT_TRUE(uploadingText);
    QTest::qWait(200);
    testing_support::saveScreenshot(&window, "document_list_uploading");
}

// Follows one change the whole way: typed in the tile, sent as a request, then read back from the
// reloaded list.
TEST_F(DocumentListGuiTest, EditingADescriptionSendsTheChangeAndTheListReloads)
{
    documents::DocumentList *list = openTab();
    ASSERT_TRUE(waitUntil([&] { return list->items().size() == 2; }));
    documents::DocumentTile *pdf = list->items()[0]->tile();
    ASSERT_TRUE(waitUntil([&] { return pdf->isVisible(); }));
    QTest::qWait(50);
    // Sends a real press and release to the button, so the card's mouse and focus handling takes
    // part, which a plain click() would bypass.
    QTest::mouseClick(pdf->editButton(), Qt::LeftButton);
    // The values streamed after the check are printed on failure: edit mode, focus, the edit
    // button and the list's focused document, on which the editor's visibility may depend.
    ASSERT_TRUE(pdf->descriptionEditor()->isVisible()) << list->items()[0]->state().editMode() << list->items()[0]->state().focused() << pdf->editButton()->isVisible() << bool(list->state().focusedDocument());
    EXPECT_TRUE(pdf->undoButton()->isVisible());
    EXPECT_TRUE(pdf->deleteButton()->isVisible());
    EXPECT_EQ(pdf->descriptionEditor()->toPlainText(), "pump-manual.pdf");
    // Selecting everything first makes the typed keys replace the old description instead of being
    // inserted into it.
    pdf->descriptionEditor()->selectAll();
    QTest::keyClicks(pdf->descriptionEditor(), "Pump manual, rev B");
    ASSERT_TRUE(pdf->saveButton()->isVisible());
    testing_support::saveScreenshot(&window, "document_list_edit_mode");

    // Typing the stored text back leaves nothing to save.
    pdf->descriptionEditor()->selectAll();
    QTest::keyClicks(pdf->descriptionEditor(), "pump-manual.pdf");
    EXPECT_FALSE(pdf->saveButton()->isVisible());
    // The change is typed once more because the step before removed it, and the save button with
    // it.
    pdf->descriptionEditor()->selectAll();
    QTest::keyClicks(pdf->descriptionEditor(), "Pump manual, rev B");

    pdf->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return server.journal("DocumentService/ChangeDocumentDescription").size() == 1; }));
    const QJsonObject request =
        server.journal("DocumentService/ChangeDocumentDescription").last().toObject()["request"].toObject();
    // Protobuf's JSON form writes 64-bit integers as strings. Going through QVariant reads the id
    // whether it arrives as a string or as a number.
    EXPECT_EQ(request["DocumentID"].toVariant().toLongLong(), 1);
    EXPECT_EQ(request["DocumentDescription"].toString(), "Pump manual, rev B");
    EXPECT_EQ(request["ObjectKey"].toObject()["objectType"].toString(), "ObjectType_Asset");
    // The updated queue reloads the list, whose card then reads the stored text.
    ASSERT_TRUE(waitUntil([&] {
        // The first GetDocuments call came from opening the tab, the second is the reload. The
        // list may be empty for a moment in between, so that is tested before the first card is
        // read, and the card is fetched anew each time.
        return server.journal("DocumentService/GetDocuments").size() == 2 && !list->items().empty() &&
               list->items()[0]->tile()->descriptionLabel()->text().contains("rev B");
    }));
    // A successful save also ends edit mode, so the label has replaced the editor.
    EXPECT_FALSE(list->items()[0]->tile()->descriptionEditor()->isVisible());
}

} // namespace

namespace {

TEST_F(DocumentListGuiTest, AFailedLoadOffersRetryAndReloadsWhenTheServerIsReachableAgain)
{
    // The fault has to be in place before the tab opens, since opening starts the load. It hits
    // one call: the later reload succeeds without anything being removed here.
    server.injectFault(QJsonObject{{"method", "DocumentService/GetDocuments"}, {"kind", "status"}, {"code", "internal"},
                                   {"message", "database locked"}});
    documents::DocumentList *list = openTab();
    ASSERT_TRUE(waitUntil([&] { return list->state().loadFailure() != nullptr; }));
    // The refreshable shows different content depending on the load, and the cast gives null if it
    // is not the loading view, which the next check catches.
    auto *loading = qobject_cast<lists::RefreshableObjectListLoading *>(list->refreshable()->content());
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->text().contains("database locked")) << loading->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return loading->retryButton() != nullptr; }));

    // Emits the signal by hand to play the return of the connection. The retry button is not
    // pressed, so the reload can only come from this signal.
    Q_EMIT api::networkStatus().connectionChanged(true);
    ASSERT_TRUE(waitUntil([&] { return list->items().size() == 2; }));
    // The failed call is journaled as well: one failure plus one reload makes two, so the signal
    // caused exactly one new load.
    EXPECT_EQ(server.journal("DocumentService/GetDocuments").size(), 2);
}

TEST_F(DocumentListGuiTest, DeletedDocumentsLeaveAtOnceAddedOnesJoinAndDeleteAsksFirst)
{
    documents::DocumentList *list = openTab();
    ASSERT_TRUE(waitUntil([&] { return list->items().size() == 2; }));
    // Kept to show later that the remaining card is the same widget and was not rebuilt.
    documents::DocumentListItem *photo = list->items()[1];

    // Deleted elsewhere: gone without a load, and the other card stays as it was.
    documents::documentDeletedQueue().add(list->items()[0]->state().document());
    // There is no wait here on purpose: the card must be gone by the time add() returns.
    ASSERT_EQ(list->items().size(), 1u);
    EXPECT_EQ(list->items()[0], photo);

    // The tile's delete asks `Delete "<description>"?`; "Cancel" leaves it.
    documents::DocumentTile *tile = photo->tile();
    ASSERT_TRUE(waitUntil([&] { return tile->isVisible(); }));
    // The delete button is shown only in edit mode, so editing has to start first.
    tile->editButton()->click();
    ASSERT_TRUE(tile->deleteButton()->isVisible());
    tile->deleteButton()->click();
    QAbstractButton *cancel = nullptr;
    QLabel *message = nullptr;
    // The question is searched for in the whole window by visible text, because the test has no
    // pointer to it. Both the button and the message must be found before the wait ends.
    ASSERT_TRUE(waitUntil([&] {
        for (QAbstractButton *b : window.findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text() == "Cancel")
                cancel = b;
        for (QLabel *l : window.findChildren<QLabel *>())
            if (l->isVisible() && l->text().contains("Delete"))
                message = l;
        return cancel && message;
    }));
    // The quotes may be HTML-escaped in the label's text, so both spellings are accepted.
    EXPECT_TRUE(message->text().contains("Delete \"pump-photo.png\"?") ||
                message->text().contains("Delete &quot;pump-photo.png&quot;?"))
        << message->text().toStdString();
    testing_support::saveScreenshot(&window, "document_list_delete_question");
    cancel->click();
    // Lets anything the click queued run before the journal is checked; otherwise a late request
    // could be missed.
    testing_support::processPendingEvents();
    EXPECT_TRUE(server.journal("DocumentService/RemoveDocument").isEmpty());
    EXPECT_EQ(list->items().size(), 1u);
}

} // namespace

namespace {

// Builds a single tile by hand, without the list or a load, since only the note button's effect is
// of interest.
TEST_F(DocumentListGuiTest, ADiaryNotesIconCopiesItsContentAndSaysSo)
{
    std::vector<api::InfoNotification> posted;
    // The poster is shared by the whole program. The previous one is kept and put back at the end,
    // because this one writes to a local vector that dies with the test.
    const api::InfoNotificationPoster previous =
        api::setInfoNotificationPoster([&](const api::InfoNotification &n) { posted.push_back(n); });
    miravolt_api::Document note = makeDocument(3, 7, 1709544660, 0, documents::diaryNoteContentType);
    note.set_createdby("DREYES");
    note.set_content("Bearing noise on start-up");
    documents::DocumentModel model(&window, note);
    documents::DocumentTileState state(note, true);
    // The tile is declared after the state and model it uses, so it is destroyed before them.
    documents::DocumentTile tile(state, model, new QWidget, {}, [](const miravolt_api::Document &) {}, &window);
    ASSERT_TRUE(tile.noteButton());
    EXPECT_FALSE(tile.descriptionLabel()) << "a diary note has no caption";
    tile.noteButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "Bearing noise on start-up");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, "Copied Note!");
    ASSERT_TRUE(posted[0].recordKey);
    api::setInfoNotificationPoster(previous);
    model.dispose();
}

TEST_F(DocumentListGuiTest, ATapOnADocumentWithAStoredCommandReopensItUnlessItsUploadCompleted)
{
    // stashed and upload are the inputs; reopens and clears are the outcome. Whether the document
    // itself opens is not a column, as it follows from reopens.
    struct Case {
        const char *name;
        bool stashed;
        miravolt_api::UploadStatus upload;
        bool reopens;
        bool clears;
    };
    const Case cases[] = {
        {"stashed, upload not completed", true, miravolt_api::UploadStatus_Error, true, false},
        {"stashed, upload completed", true, miravolt_api::UploadStatus_Completed, false, true},
        {"not stashed", false, miravolt_api::UploadStatus_Error, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        miravolt_api::Document document = makeDocument(3, 5, 1709544600);
        document.set_uploadstatus(c.upload);
        // The key names the command by the document's owner and "add_document", and is what the
        // lookup returns for a stashed case.
        const meta::RecordKey stashKey(meta::RecordType::Command, document.objectkey(), std::nullopt, std::nullopt, "add_document");
        std::vector<meta::RecordKey> reopened;
        int cleared = 0;
        int opened = 0;
        documents::DocumentActionServices services;
        // Stands in for the stash lookup. The document is taken by value because a coroutine's
        // reference parameter could dangle once it is suspended.
        services.findStashedDocument =
            [&](miravolt_api::Document) -> QCoro::Task<std::optional<store::StashEntryInfo>> {
            if (!c.stashed)
                co_return std::nullopt;
            co_return store::StashEntryInfo{.recordKey = stashKey};
        };
        services.showRestoredCommand = [&](QWidget *, const meta::RecordKey &key) { reopened.push_back(key); };
        services.clearAddDocumentRecordCommand = [&](miravolt_api::Document) -> QCoro::Task<void> {
            ++cleared;
            co_return;
        };
        services.open = [&](QWidget *, const miravolt_api::Document &, bool) { ++opened; };
        // The fakes are installed for one case only. Being declared before the tile, they are
        // still in place when the tile is destroyed.
        documents::ScopedDocumentActionServices scoped(std::move(services));
        documents::DocumentModel model(&window, document);
        documents::DocumentTileState state(document, true);
        documents::DocumentTile tile(state, model, new QWidget, {}, [](const miravolt_api::Document &) {}, &window);
        // Runs the tap's task to its end, so the counters below are final. For a stashed entry
        // with a completed upload, that means one clear, one open and nothing reopened.
        testing_support::runTask(tile.viewDocument());
        testing_support::processPendingEvents();
        EXPECT_EQ(reopened.size(), c.reopens ? 1u : 0u);
        EXPECT_EQ(cleared, c.clears ? 1 : 0);
        EXPECT_EQ(opened, c.reopens ? 0 : 1) << "the document opens unless its command reopened";
        model.dispose();
    }
}

} // namespace
