// The document views on screen against the fixture server: where a picture comes from, the
// network image read into the cache under the document's identity, the tile's heights and
// fits, and the image viewer with its title bar, upload error, delete question and delete.
#include "document_test_support.h"

#include "documents/document_image.h"
#include "documents/document_viewers.h"
#include "documents/document_model.h"
#include "documents/files/built_in_file_downloader.h"
#include "documents/files/document_records.h"
#include "documents/files/file_transfer_store.h"
#include "documents/files/local_document_files.h"

#include "meta/log/console.h"
#include "store/record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/navigation/navigator.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPixmapCache>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <gtest/gtest.h>

namespace document_viewers_gui_test {

using namespace documents_testing;
using documents::ImageSource;

// Runs the event loop while it waits, which the network answers need, and gives false after 10
// seconds so that the caller can fail.
bool waitUntil(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 10000);
}

// A 2 × 2 PNG.
QByteArray pngBytes()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs real widgets and real HTTP requests against the fixture server; only the upload engine and
// the document services are replaced. Viewers open as routes of `navigator`, above `page`, so a
// test can follow them through topRoute() and routeCount().
class DocumentViewersTest : public ::testing::Test {
protected:
    DocumentViewersTest()
    {
        useTestContentTypes();
        // The server is shared between tests, and several of them count journal entries, so each
        // test starts with a reset.
        server.reset();
        testing_support::runTask(transfers.store().initialize());
        window.resize(900, 700);
        // The navigator is a child of `window` and goes with it, so nothing here deletes it.
        navigator = new widgets::Navigator(&window);
        navigator->resize(window.size());
        page = new QWidget;
        navigator->push(page);
        window.show();
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~DocumentViewersTest() override
    {
        // As long as this body runs, the members are all still there: queued events can reach the
        // window and the services, and the stash can be written.
        testing_support::processPendingEvents();
        testing_support::runTask(store::RecordStore::instance().stashNow());
    }

    // Asset 3's PNG as the server lists it.
    miravolt_api::Document serverPng()
    {
        miravolt_api::Document d = makeDocument(3, 2, 1709544660, 0, "image/png");
        d.set_documentdescription("pump-photo.png");
        // Without this status, a link or a local file, the document would have no picture source.
        d.set_uploadstatus(miravolt_api::UploadStatus_Completed);
        return d;
    }

    // Opens the viewer the way the program does and then takes it from the top of the navigator.
    // The result is null if another route is on top, so callers check it before use.
    documents::ImageViewer *openViewer(const miravolt_api::Document &document, bool allowDelete)
    {
        documents::showImageViewer(page, document, allowDelete);
        auto *viewer = qobject_cast<documents::ImageViewer *>(navigator->topRoute());
        EXPECT_TRUE(viewer);
        return viewer;
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    testing_support::TempAppData appData;
    store::ScopedRecordStore records{std::string("document_viewers.db")};
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    // The downloader is the real one, so a download in these tests goes through the fixture server
    // and ends in a file on disk.
    documents::ScopedFileTransferManager transfers{uploader, std::make_shared<documents::BuiltInFileDownloader>()};
    std::vector<std::string> calls;
    // What findStashedDocument answers. It is read at the time of the call, so a test can set or
    // clear it at any point before a viewer looks.
    std::optional<store::StashEntryInfo> stash;
    // The replaced services note their calls in `calls`, in the order they happen, which lets a
    // test compare the whole sequence. Both `calls` and `stash` are declared before this member,
    // so they outlive the functions that use them.
    documents::ScopedDocumentActionServices services{[this] {
        documents::DocumentActionServices s;
        s.showError = [this](QWidget *, meta::FailurePtr f) { calls.push_back("error " + f->message().value_or("")); };
        s.findStashedDocument = [this](miravolt_api::Document) -> QCoro::Task<std::optional<store::StashEntryInfo>> {
            std::optional<store::StashEntryInfo> found = stash;
            co_return found;
        };
        s.showRestoredCommand = [this](QWidget *, const meta::RecordKey &key) { calls.push_back("restore " + key.toString()); };
        s.clearAddDocumentRecordCommand = [this](miravolt_api::Document d) -> QCoro::Task<void> {
            calls.push_back("clear command " + std::to_string(d.documentid()));
            co_return;
        };
        return s;
    }()};
    meta::ConsoleCapture console;
    // Declared after the server, the stores and the services, so the window and the widgets in it
    // are destroyed before the things they use.
    QWidget window;
    widgets::Navigator *navigator = nullptr;
    QWidget *page = nullptr;
};

// Runs the lookup to its end and returns its answer; an empty one means that there is no picture
// to show for this document.
std::optional<ImageSource> sourceOf(const miravolt_api::Document &document, bool thumbnail = false,
                                    std::shared_ptr<const documents::FileUploadTask> task = {})
{
    return testing_support::runTask(documents::getImageProviderForDocument(document, thumbnail, std::move(task)));
}

TEST_F(DocumentViewersTest, APictureComesFromTheDeviceThenAWebLinkThenTheServer)
{
    miravolt_api::Document onServer = serverPng();
    const std::optional<ImageSource> full = sourceOf(onServer);
    ASSERT_TRUE(full);
    // No link and no local file, but the upload is complete, so the picture comes from the
    // server's download address.
    EXPECT_EQ(full->kind(), ImageSource::Kind::network);
    EXPECT_EQ(full->address().path(), "/download/document");
    EXPECT_TRUE(full->address().query().contains("access_token=")) << "the server's contract";
    EXPECT_FALSE(full->cacheKey().contains("token")) << "cached by identity, never by address";
    EXPECT_FALSE(full->describe().contains("access_token"));
    const std::optional<ImageSource> thumbnail = sourceOf(onServer, true);
    EXPECT_EQ(thumbnail->address().path(), "/download/thumbnail");
    // The thumbnail and the full picture of one document need different keys, or one would be
    // shown in place of the other.
    EXPECT_NE(thumbnail->cacheKey(), full->cacheKey());

    miravolt_api::Document accessible = onServer;
    accessible.set_uploadstatus(miravolt_api::UploadStatus_Uploading);
    EXPECT_FALSE(sourceOf(accessible)) << "not on the server yet, no link, no file";
    // This flag alone makes the server a source again, although the status still says Uploading.
    accessible.set_fileshouldbeaccessible(true);
    EXPECT_EQ(sourceOf(accessible)->kind(), ImageSource::Kind::network);

    miravolt_api::Document web = onServer;
    web.set_link("https://images.example/pump.png");
    // The upload is complete, so the server could deliver this picture too; the web link is
    // preferred.
    EXPECT_EQ(sourceOf(web)->address(), QUrl("https://images.example/pump.png"));

    // The downloaded copy on the device comes first.
    const meta::Result<QString> local = documents::localFileForTargetDocument(web);
    // Only the path is known so far. The file is not there yet, which is why the lookup above
    // still gave the web address.
    ASSERT_TRUE(local.isSuccess());
    QFile file(*local.value());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes());
    // Closed before the next lookup, so that the written bytes are in the file and not in a
    // buffer.
    file.close();
    const std::optional<ImageSource> device = sourceOf(web);
    // Same document and same link as before; only the file is new, and it now wins.
    EXPECT_EQ(device->kind(), ImageSource::Kind::file);
    EXPECT_EQ(device->path(), *local.value());
}

TEST_F(DocumentViewersTest, TheServersImageIsReadIntoTheCacheWithoutItsAddressGoingAnywhere)
{
    const std::optional<ImageSource> source = sourceOf(serverPng());
    ASSERT_TRUE(source);
    documents::DocumentImage image(source, true);
    image.resize(300, 300);
    image.show();
    // Either is right here, because the answer may already have arrived by the time of this check.
    EXPECT_TRUE(image.progressRing()->isVisible() || image.hasImage());
    ASSERT_TRUE(waitUntil([&] { return image.hasImage(); }));
    EXPECT_FALSE(image.progressRing()->isVisible());
    QPixmap cached;
    // Found under the source's key in Qt's application-wide pixmap cache.
    EXPECT_TRUE(QPixmapCache::find(source->cacheKey(), &cached));
    EXPECT_FALSE(console.contains("access_token")) << console.text();

    // A new image of the same document reads it afresh.
    server.control("DELETE", QStringLiteral("journal"));
    documents::DocumentImage again(source, true);
    ASSERT_TRUE(waitUntil([&] { return again.hasImage(); }));
    // The picture is still in the cache under the same key, but the second image has to ask the
    // server all the same.
    EXPECT_EQ(server.journal("GET /download/document").size(), 1);
}

TEST_F(DocumentViewersTest, AnImageAnswerBeyond64MiBIsNotLoadedAndSaysWhy)
{
    // Asks for an answer of one byte more than the limit. One of exactly kMaxDocumentImageBytes is
    // not covered here.
    const QUrl address(server.baseUrl().toString() + "/large-answer?bytes=" +
                       QString::number(documents::kMaxDocumentImageBytes + 1));
    documents::DocumentImage image(ImageSource::network(address, QStringLiteral("document:large")), true);
    image.resize(300, 300);
    image.show();
    // The label is used on every turn of the wait, so an image made with `true` has to have it
    // from the start, before anything has failed.
    ASSERT_TRUE(waitUntil([&] { return image.notLoadedLabel()->toolTip() == "The image is larger than 64 MiB"; }));
    EXPECT_EQ(image.notLoadedLabel()->text(), "not loaded");
    EXPECT_FALSE(image.hasImage());
}

TEST_F(DocumentViewersTest, TheRingShowsTheLoadedShareAndTheTileFollowsTheScreenAndTheSetting)
{
    documents::ImageProgressRing ring;
    EXPECT_FALSE(ring.value()) << "indeterminate without a total";
    ring.setValue(0.25);
    EXPECT_EQ(ring.size(), QSize(20, 20));

    struct Width {
        int width;
        int height;
    };
    // The pairs sit on both sides of each step: 599 still gives 250 and 600 already gives 300, and
    // the same holds at 1000 and 1500. The lower bound of a step belongs to it.
    for (const Width w : std::vector<Width>{{599, 250}, {600, 300}, {999, 300}, {1000, 350}, {1499, 350}, {1500, 400}})
        EXPECT_EQ(documents::imageTileHeightForScreenWidth(w.width), w.height) << w.width;

    // A wide picture in a square box: fitted whole, or covering it cropped.
    const documents::ImagePlacement fits = documents::placeImage({200, 100}, {100, 100}, documents::ImageFit::contain);
    EXPECT_EQ(fits.target, QRectF(0, 25, 100, 50));
    EXPECT_EQ(fits.source, QRectF(0, 0, 200, 100));
    // The larger scale, 1, fills the box. Only 100 of the 200 source columns fit, so 50 are cut
    // off on each side and the source begins at x = 50.
    const documents::ImagePlacement covers = documents::placeImage({200, 100}, {100, 100}, documents::ImageFit::cover);
    EXPECT_EQ(covers.target, QRectF(0, 0, 100, 100));
    EXPECT_EQ(covers.source, QRectF(50, 0, 100, 100));

    // Without a source the tile is an empty box; with one it shows the thumbnail.
    miravolt_api::Document notThere = serverPng();
    notThere.set_uploadstatus(miravolt_api::UploadStatus_NotStarted);
    // Made before the tile that loads and checked after it, so it has had at least as much time to
    // show a picture by mistake.
    documents::DocumentImageTile empty(notThere);
    documents::DocumentImageTile tile(serverPng());
    tile.resize(400, tile.image()->height());
    tile.show();
    ASSERT_TRUE(waitUntil([&] { return tile.image()->hasImage(); }));
    EXPECT_FALSE(empty.image()->hasImage());
    EXPECT_FALSE(empty.image()->notLoadedLabel()) << "a card's image has no text";
    // Exactly one request for both tiles: the one without a source asked for nothing.
    EXPECT_EQ(server.journal("GET /download/thumbnail").size(), 1);
}

TEST_F(DocumentViewersTest, TheViewerShowsThePictureOnBlackWithItsActionsAndTheUploadError)
{
    miravolt_api::Document document = serverPng();
    document.set_uploadstatus(miravolt_api::UploadStatus_Completed);
    // The document itself says Completed. The error in the viewer therefore comes from this failed
    // task of the same document in the transfer store.
    documents::UploadTask failed = uploadTaskFor("up-1", document, documents::UploadTaskStatus::failed);
    failed.error = "The upload was refused by the server";
    uploader->tasks.emplace_back(failed, documents::FileUploadTask::Headers{});
    // The store has to know the failed task before the viewer opens.
    testing_support::runTask(transfers.store().update());
    // A stashed entry for this document is what makes the warning button appear, so it is set
    // before the viewer looks for one.
    stash = store::StashEntryInfo{*documents::documentToRecordKey(document)};

    documents::ImageViewer *viewer = openViewer(document, true);
    ASSERT_TRUE(viewer);
    // The image does not exist until the source has been found, so the wait checks for it before
    // asking whether it has loaded.
    ASSERT_TRUE(waitUntil([&] { return viewer->image() && viewer->image()->hasImage(); }));
    EXPECT_GE(viewer->width(), window.width() - 1) << "over the whole page";
    EXPECT_TRUE(viewer->warningButton()->isVisible());
    ASSERT_TRUE(viewer->deleteButton());
    EXPECT_LT(viewer->warningButton()->x(), viewer->deleteButton()->x()) << "the warning first";
    ASSERT_TRUE(viewer->uploadErrorMessage());
    EXPECT_TRUE(viewer->uploadErrorMessage()->isVisible());
    bool errorShown = false;
    // The text may be in any label inside the message, so all of them are searched and no
    // particular layout is required.
    for (const QLabel *label : viewer->uploadErrorMessage()->findChildren<QLabel *>())
        errorShown = errorShown || label->text() == "The upload was refused by the server";
    EXPECT_TRUE(errorShown);
    // One sample comes from the lower left corner of the page, the other from the middle of the
    // upper edge, where the title bar is.
    const QImage shot = viewer->grab().toImage();
    EXPECT_EQ(shot.pixelColor(4, shot.height() - 4), QColor(Qt::black)) << "a black page";
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 2), QColor(Qt::black)) << "a black title bar";
    testing_support::saveScreenshot(&window, QStringLiteral("document_image_viewer"));

    viewer->warningButton()->click();
    // The button hands over the record key of the stashed entry, and nothing else has been called
    // up to now.
    EXPECT_EQ(calls, std::vector<std::string>{"restore " + stash->recordKey.toString()});

    // Without a source the viewer says so; without allowDelete there is no delete.
    miravolt_api::Document missing = serverPng();
    missing.set_documentid(3);
    missing.set_uploadstatus(miravolt_api::UploadStatus_NotStarted);
    // Cleared before the next viewer is made, or its warning button would appear too.
    stash.reset();
    documents::ImageViewer bare(missing, false);
    ASSERT_TRUE(waitUntil([&] { return bare.notLoadedLabel()->text() == "not loaded"; }));
    // Lets answers that are still queued arrive, so that the checks for absence below are not made
    // too early.
    testing_support::processPendingEvents();
    EXPECT_FALSE(bare.image());
    EXPECT_FALSE(bare.deleteButton());
    // This viewer was never shown, so isVisible() would be false for all its children. isHidden()
    // tells whether the button itself is hidden.
    EXPECT_TRUE(bare.warningButton()->isHidden());
}

TEST_F(DocumentViewersTest, DeleteAsksFirstAndClosesOnSuccessOrNotFoundButStaysOnAnotherFailure)
{
    miravolt_api::Document unknown = serverPng();
    // The server has no document with this id, so a delete that reaches it is answered with not
    // found.
    unknown.set_documentid(404);
    // Another create time: cancelUpload removes the server's document of the same one.
    unknown.mutable_createtime()->set_seconds(1709000000);
    unknown.set_documentdescription("old photo.png");
    documents::ImageViewer *viewer = openViewer(unknown, true);
    ASSERT_TRUE(viewer);
    // Counted with the viewer open, so one route fewer later means that the viewer has closed.
    const int routes = navigator->routeCount();

    // Started but not waited for: the task ends only when the question is answered, and the click
    // that answers it comes below. `asking` holds the task meanwhile.
    auto asking = testing_support::startTask(viewer->confirmDelete());
    testing_support::processPendingEvents();
    const QList<QLabel *> labels = window.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
        // The label may hold rich text, in which the quotation marks can be written as entities,
        // so it is turned into plain text before the comparison.
        const QString shown = QTextDocumentFragment::fromHtml(l->text()).toPlainText();
        return l->isVisible() && shown.contains("Delete \"old photo.png\"?");
    })) << "the question names the document";
    QAbstractButton *cancel = nullptr;
    QAbstractButton *remove = nullptr;
    for (QAbstractButton *b : window.findChildren<QAbstractButton *>()) {
        // Hidden buttons are passed over, so that only those the user could press are taken.
        if (!b->isVisible())
            continue;
        if (b->text() == "Cancel")
            cancel = b;
        if (b->text() == "Delete")
            remove = b;
    }
    ASSERT_TRUE(cancel && remove);
    EXPECT_LT(cancel->x(), remove->x());

    // Set before the click, so the first delete meets an internal error. The second delete below
    // gets the server's own answer, so the test relies on this fault being used up by then.
    server.injectFault(QJsonObject{{"method", "DocumentService/RemoveDocument"}, {"kind", "status"}, {"code", "internal"},
                                   {"message", "database locked"}});
    remove->click();
    ASSERT_TRUE(waitUntil([&] { return !calls.empty(); }));
    // The error is the only call. After a failed delete the stored add command must not be
    // cleared, or "clear command 404" would be here too.
    ASSERT_EQ(calls.size(), 1u) << calls[0];
    // rfind() with position 0 looks only at the start, so this checks the prefix.
    EXPECT_EQ(calls[0].rfind("error ", 0), 0u) << calls[0];
    EXPECT_NE(calls[0].find("database locked"), std::string::npos) << calls[0];
    EXPECT_EQ(navigator->routeCount(), routes) << "the viewer stays";

    calls.clear();
    // Deletes without asking again. The document is not on the server, which already is the state
    // a delete should lead to, so the command is cleared as after a success.
    testing_support::runTask(viewer->deleteDocument());
    EXPECT_EQ(calls, std::vector<std::string>{"clear command 404"}) << "not found counts as deleted";
    // The route is waited for, because it may still be there when the task ends.
    EXPECT_TRUE(waitUntil([&] { return navigator->routeCount() == routes - 1; })) << "and closes the viewer";
}

// Until the document list lands, the models of asset 3's documents as the fixture lists them,
// opened as a tile opens them: the PNG in the image viewer, the PDF downloaded and handed to
// the system's program as "application/pdf".
TEST_F(DocumentViewersTest, TheFixturesDocumentsOpenThroughTheirModels)
{
    // Shared by the launcher and the opener, so a single entry later proves that the file went to
    // the opener and that no address was launched.
    std::vector<std::string> handed;
    RecordingUrlLauncher launcher{&handed};
    // The scoped objects are declared after the recorders they install, so they are gone before
    // the recorders are destroyed.
    platform::ScopedUrlLauncher launching{launcher};
    RecordingFileOpener opener{&handed};
    platform::ScopedFileOpener opening{opener};

    documents::DocumentModel photo(page, serverPng());
    testing_support::runTask(photo.viewDocument({true}));
    auto *viewer = qobject_cast<documents::ImageViewer *>(navigator->topRoute());
    ASSERT_TRUE(viewer) << "the PNG opens in the image viewer";
    ASSERT_TRUE(waitUntil([&] { return viewer->image() && viewer->image()->hasImage(); }));
    // The true given to viewDocument() reaches the viewer as its allowDelete.
    EXPECT_TRUE(viewer->deleteButton());
    testing_support::saveScreenshot(&window, QStringLiteral("document_model_opens_png"));
    // One request for the whole way from the model to the picture on screen.
    EXPECT_EQ(server.journal("GET /download/document").size(), 1);

    miravolt_api::Document manual = makeDocument(3, 1, 1709544600);
    manual.set_documentdescription("pump-manual.pdf");
    manual.set_uploadstatus(miravolt_api::UploadStatus_Completed);
    documents::DocumentModel pdf(page, manual);
    testing_support::runTask(pdf.viewDocument({false}));
    // viewDocument() may return before the file is there. The request then waits in the model, and
    // the completed download hands the file over.
    ASSERT_TRUE(waitUntil([&] { return !handed.empty(); })) << "the download completes and opens";
    const QString path = *documents::localFileForTargetDocument(manual).value();
    // The path comes from the same lookup the program uses for its local copies, so this also
    // checks that the download was stored where later lookups will find it.
    EXPECT_EQ(handed, std::vector<std::string>{"open " + path.toStdString() + " as application/pdf"});
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(pdf.status(), documents::DocumentModelStatus::Idle);
    // The request has ended with the opening, so a later poll that reports the same download will
    // not open the file again.
    EXPECT_FALSE(pdf.openOptions());
    EXPECT_FALSE(console.contains("access_token=")) << "the download's address is written without its query";
}

} // namespace document_viewers_gui_test
