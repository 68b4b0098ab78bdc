// The sources of a new document, the file selector model and the add-document panel, on
// screen, over a fake file chooser, a fake hierarchy browser and a recording submit.

#include "document_test_support.h"

#include "documents/add_document_panel.h"
#include "documents/add_document_panel_state.h"
#include "documents/document_sources.h"
#include "documents/document_viewers.h"
#include "documents/file_selector_model.h"
#include "documents/files/file_transfer_store.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/navigation/navigator.h"

#include "form/hierarchy_inputs.h"
#include "meta/log/console.h"
#include "meta/settings/unknown_error_notification.h"
#include "platform/documents_folder.h"
#include "store/record_store.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/temp_app_data.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "widgets/files/file_chooser.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTextBrowser>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <google/protobuf/timestamp.pb.h>

namespace add_document_gui_test {

using namespace documents;
using namespace documents_testing;
using testing_support::runTask;

// Answers at once with `answer`, so choosing a file needs no dialog. No value stands for a
// dismissed chooser, and a test can change it between two choices. The extension lists arrive
// without their dots and are kept in `offered`, one entry for each call.
class AnsweringChooser final : public widgets::FileChooser {
public:
    std::optional<QString> answer;
    std::vector<QStringList> offered;
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *, QStringList extensions) override
    {
        offered.push_back(extensions);
        co_return answer;
    }
};

// Posted notifications, kept for the test.
class NotificationRecorder {
public:
    // The poster is one setting for the whole process, so recorders must end in the reverse order
    // of their creation. The lambda keeps `this`, which means the recorder must stay where it was
    // built. `m_previous` is declared last, so both vectors exist by the time the poster is
    // installed.
    NotificationRecorder()
        : m_previous(meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) {
              // A notification without a message is kept as an empty text, so `messages` and
              // `codes` stay the same length and one index fits both.
              messages.push_back(n.error->message().value_or(""));
              codes.push_back(n.error->errorCode());
          }))
    {
    }
    ~NotificationRecorder() { meta::setNotificationPoster(std::move(m_previous)); }
    std::vector<std::string> messages;
    std::vector<std::string> codes;

private:
    meta::NotificationPoster m_previous;
};

// Looks for visible widgets below `root`, not `root` itself, whose text contains `text`. The
// `text` property covers labels, buttons and input fields alike.
bool labelReading(QWidget *root, const QString &text)
{
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (widget->isVisible() && widget->property("text").toString().contains(text))
            return true;
    // A QTextBrowser has no `text` property, so its content needs a pass of its own.
    for (auto *browser : root->findChildren<QTextBrowser *>())
        if (browser->isVisible() && browser->toPlainText().contains(text))
            return true;
    return false;
}

// A fake browser that records its request and answers `answer`.
class FakeBrowser {
public:
    // Replaces the process-wide browser until the destructor puts the previous one back. The
    // answer is read when a request arrives, so a test may set it after building the object; no
    // value stands for a dismissed browser. As the lambda keeps `this`, the object must not move.
    FakeBrowser()
        : m_previous(form::setHierarchyBrowser([this](form::HierarchyBrowserRequest request)
                                                   -> QCoro::Task<std::optional<form::HierarchySelection>> {
              requests.push_back(std::move(request));
              co_return answer;
          }))
    {
    }
    ~FakeBrowser() { form::setHierarchyBrowser(std::move(m_previous)); }
    std::vector<form::HierarchyBrowserRequest> requests;
    std::optional<form::HierarchySelection> answer;

private:
    form::HierarchyBrowser m_previous;
};

// Without `trim` the features are left unset rather than set to false, so such a session stands
// for one that knows of no features at all.
testing_support::SessionOptions sessionWith(std::string version, bool trim)
{
    testing_support::SessionOptions options;
    options.apiVersion = std::move(version);
    if (trim) {
        auto features = std::make_shared<miravolt_api::AvailableFeatures>();
        features->set_trimdocuments(true);
        options.availableFeatures = features;
    }
    return options;
}

// The session lasts as long as the returned object, so the result has to be kept in a variable; a
// discarded one would end at once. The default version is high enough for the link and Blob
// sources and for the folder label.
testing_support::ScopedSession session(std::string version = "4.4.3", bool trim = false)
{
    return testing_support::ScopedSession(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"), sessionWith(std::move(version), trim)));
}

// Asks for the selectors anew on each call and keeps their order, so a comparison also checks the
// order in which they are offered.
std::vector<QString> captions()
{
    std::vector<QString> found;
    for (const FileSelector &selector : FileSelector::selectors())
        found.push_back(selector.caption);
    return found;
}

// The selector model, the pending selection and the documents folder belong to the process and not
// to one test. They are therefore set up before each test and cleared after it, or one test's
// choice would turn up in the next.
class AddDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useTestContentTypes();
        // Copies of chosen files go into a temporary folder and not into the user's own documents.
        platform::setApplicationDocumentsFolder(m_documents.path());
        fileSelectorModel().reset();
        pendingSelection().reset();
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the setting is cleared while the
        // temporary folder still exists.
        platform::setApplicationDocumentsFolder({});
        fileSelectorModel().reset();
        pendingSelection().reset();
    }

    // Writes to a folder other than the documents folder, so a chosen file and the copy the model
    // makes of it can be told apart. The QFile closes when the function returns, so the content is
    // on disk before the path is used.
    QString userFile(const QString &name, const QByteArray &content = "content")
    {
        const QString path = m_user.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // A shared pointer, because the selector model writes the content type and description into
    // the command it is given, and the test reads them from the same object afterwards.
    static std::shared_ptr<miravolt_api::AddDocumentCommand> command(std::int64_t seconds = 1700000000)
    {
        auto made = std::make_shared<miravolt_api::AddDocumentCommand>();
        *made->mutable_objectkey() = assetKey(3);
        made->mutable_createtime()->set_seconds(seconds);
        return made;
    }

    // Lists the names in the documents folder itself, without subfolders. It shows which copies
    // are left after a choice.
    QStringList documentFiles() const { return QDir(m_documents.path()).entryList(QDir::Files); }

    QTemporaryDir m_documents;
    QTemporaryDir m_user;
};

TEST_F(AddDocumentTest, SelectorsFollowTheApiVersionAndTheRecordsManagementFeature)
{
    {
        // Two things are missing here, a later API version and the records-management feature, so
        // just the two local sources are offered. The braces end this session before the next one
        // starts.
        auto scoped = session("4.1.4", false);
        EXPECT_EQ(captions(), (std::vector<QString>{"Image", "File"}));
    }
    {
        auto scoped = session("4.3.1", true);
        EXPECT_EQ(captions(), (std::vector<QString>{"Image", "File", "Link", "Search TRIM document", "Search Blob document"}));
    }
    // Evaluated at each call: without a session only the local sources remain.
    EXPECT_EQ(captions(), (std::vector<QString>{"Image", "File"}));
}

TEST_F(AddDocumentTest, SelectedFileNamesAndTypes)
{
    // A link counts as a selection even when its address is empty, while metadata alone does not.
    // Code that asks hasSelection() must not take it to mean that there is a usable address.
    EXPECT_TRUE(SelectedFile::ofLink(QString()).hasSelection());
    EXPECT_FALSE(SelectedFile::ofMetadata({{"DocumentDescription", "x"}}).hasSelection());
    EXPECT_FALSE(SelectedFile().hasSelection());
    // Both kinds of path separator are understood whatever the platform, and the extension is
    // compared without regard to case: "Report.PDF" finds the ".pdf" row.
    for (const QString &path : {QStringLiteral("C:\\docs\\Report.PDF"), QStringLiteral("/home/u/Report.PDF")}) {
        const SelectedFile file = SelectedFile::ofFile(path);
        EXPECT_EQ(file.fileName(), "Report.PDF");
        ASSERT_TRUE(file.contentType());
        EXPECT_EQ(file.contentType()->extensions, ".pdf");
    }
    // Without an extension there is no type. A link has none either, even when its address ends in
    // ".pdf".
    EXPECT_FALSE(SelectedFile::ofFile("/home/u/README").contentType());
    EXPECT_FALSE(SelectedFile::ofLink("https://x/y.pdf").contentType());
}

TEST_F(AddDocumentTest, ChooseAnyFileOffersTheTypesOfItsSourceAndPrintsTheChoice)
{
    AnsweringChooser chooser;
    widgets::ScopedFileChooser installed(chooser);
    meta::ConsoleCapture console;
    chooser.answer = QStringLiteral("/home/u/Report.PDF");
    const SelectedFile file = runTask(FileSelector::chooseFile().select(nullptr, std::nullopt));
    // "File" offers the table's types other than images. The row ".txt;.log" becomes two entries,
    // and the dots are taken off for the chooser.
    EXPECT_EQ(chooser.offered.back(), (QStringList{"pdf", "txt", "log"}));
    EXPECT_EQ(file.file(), QStringLiteral("/home/u/Report.PDF"));
    // The file's name becomes the description that the choice suggests.
    EXPECT_EQ(file.metadata(), (FileMetadata{{"DocumentDescription", "Report.PDF"}}));
    EXPECT_TRUE(console.contains("Selected /home/u/Report.PDF"));

    chooser.answer = std::nullopt;
    EXPECT_FALSE(runTask(FileSelector::chooseImage().select(nullptr, std::nullopt)).hasSelection());
    EXPECT_EQ(chooser.offered.back(), (QStringList{"png"}));
    EXPECT_TRUE(console.contains("Selected null"));
    // A chooser may also answer with an empty path. It has to give the same empty selection as a
    // dismissed one.
    chooser.answer = QString();
    EXPECT_EQ(runTask(chooseAnyFile(nullptr, {".pdf"})), SelectedFile());
    EXPECT_EQ(chooser.offered.back(), (QStringList{"pdf"}));
}

// Presses OK on an empty, a wrong and a correct address in one dialog. The dialog reports through
// `finished`, which must stay silent as long as the address is refused.
TEST_F(AddDocumentTest, LinkDialogChecksTheAddressOnOk)
{
    AddLinkDialogBox dialog;
    std::vector<std::optional<QUrl>> results;
    QObject::connect(&dialog, &AddLinkDialogBox::finished, [&](std::optional<QUrl> url) { results.push_back(url); });
    dialog.show();
    dialog.pressOk();
    EXPECT_EQ(dialog.errorLabel()->text(), "Input is not valid as a URI or URI reference");
    // The text is now a valid URI but has the wrong scheme. The old message stays until OK checks
    // the field again, and then gives way to the one about the scheme.
    dialog.input()->setText("http://x/y");
    EXPECT_EQ(dialog.errorLabel()->text(), "Input is not valid as a URI or URI reference") << "typing keeps the error";
    dialog.pressOk();
    EXPECT_EQ(dialog.errorLabel()->text(), "Invalid https:// scheme");
    testing_support::saveScreenshot(&dialog, "add_link_dialog");
    EXPECT_TRUE(results.empty());
    dialog.input()->setText("HTTPS://X/Y");
    dialog.pressOk();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    const SelectedFile link = SelectedFile::ofLink(results[0]->toString());
    EXPECT_EQ(link.link(), QStringLiteral("https://x/Y")) << "scheme and host normalised";
    EXPECT_TRUE(link.metadata().empty());
    dialog.pressCancel();
    // Cancelling reports a result without an address, which a listener can tell from an accepted
    // one.
    EXPECT_EQ(results.back(), std::nullopt);
}

TEST_F(AddDocumentTest, BlobBrowserChoosesOnlyFilesAndLinksThem)
{
    auto scoped = session("4.3.1");
    FakeBrowser browser;
    NotificationRecorder notices;
    // What the user picks in the fake browser: a file node whose key holds the complete Blob
    // address.
    form::HierarchySelection chosen;
    chosen.header.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_DocumentContainer);
    chosen.header.mutable_objectkey()->set_stringvalue("blob://store/manuals/Pump.pdf");
    chosen.header.set_isfile(true);
    browser.answer = chosen;
    const SelectedFile file = runTask(FileSelector::addBlobLink().select(nullptr, std::nullopt));
    ASSERT_EQ(browser.requests.size(), 1u);
    const form::HierarchyBrowserRequest &request = browser.requests[0];
    EXPECT_EQ(request.rootKey.stringvalue(), "/");
    EXPECT_EQ(request.value.stringvalue(), "/");
    EXPECT_EQ(request.caption, QStringLiteral("Find File"));
    EXPECT_TRUE(request.includeFiles);
    EXPECT_TRUE(request.collapsedChildren);
    miravolt_api::ObjectHeader node = chosen.header;
    // "Select" depends on the node: a file can be chosen, and the same node without the file flag
    // cannot.
    EXPECT_TRUE(request.headerActionEnabled(node, "Select"));
    node.set_isfile(false);
    EXPECT_FALSE(request.headerActionEnabled(node, "Select"));
    miravolt_api::ObjectHeader root;
    *root.mutable_objectkey() = request.rootKey;
    // The root is marked as a file here, so it can be refused only for being the root.
    root.set_isfile(true);
    EXPECT_FALSE(request.headerActionEnabled(root, "Select"));
    EXPECT_EQ(file.link(), QStringLiteral("blob://store/manuals/Pump.pdf"));
    // The suggested description is the last part of the address, "Pump.pdf".
    EXPECT_EQ(file.metadata(), (FileMetadata{{"DocumentDescription", "Pump.pdf"}}));

    // The browser lets any file be picked, so the type is checked after the choice. An unsupported
    // one gives an empty selection and a notification naming the extension.
    chosen.header.mutable_objectkey()->set_stringvalue("blob://store/a.xyz");
    // `answer` holds a copy, so the changed selection has to be assigned again.
    browser.answer = chosen;
    EXPECT_FALSE(runTask(FileSelector::addBlobLink().select(nullptr, std::nullopt)).hasSelection());
    EXPECT_EQ(notices.messages, (std::vector<std::string>{"File type '.xyz' is not supported"}));
}

TEST_F(AddDocumentTest, ModelRefusesUnknownTypesAndCopiesEachNewFile)
{
    AnsweringChooser chooser;
    widgets::ScopedFileChooser installed(chooser);
    NotificationRecorder notices;
    int notified = 0;
    QObject listening;
    // Counts the model's change notices. Two refused requests with two notices each make the four
    // expected below.
    fileSelectorModelToken.listen(&listening, [&] { ++notified; });
    auto edited = command();
    edited->set_documentdescription("Kept");

    // One name has an unknown extension, the other has none; the second shows up as 'null' in the
    // message.
    for (const QString &name : {QStringLiteral("odd.xyz"), QStringLiteral("README")}) {
        chooser.answer = userFile(name);
        runTask(fileSelectorModel().selectFile(nullptr, edited, "File"));
    }
    EXPECT_EQ(notices.messages,
              (std::vector<std::string>{"File type '.xyz' is not supported", "File type 'null' is not supported"}));
    EXPECT_EQ(notices.codes[0], "ErrStatusCode.invalid_argument");
    // A refused file must leave both the selection and the command alone, so a description already
    // entered is not lost.
    EXPECT_FALSE(fileSelectorModel().selection().hasSelection());
    EXPECT_EQ(edited->documentdescription(), "Kept");
    EXPECT_EQ(notified, 4) << "at the start and the end of each request";

    const QString first = userFile("Report.pdf", "first");
    chooser.answer = first;
    runTask(fileSelectorModel().selectFile(nullptr, edited, "File"));
    const std::optional<QString> firstCopy = fileSelectorModel().selection().file();
    ASSERT_TRUE(firstCopy);
    // The selection points at the copy in the documents folder and not at the user's file, which
    // may be moved or deleted later.
    EXPECT_TRUE(firstCopy->startsWith(m_documents.path()));
    EXPECT_EQ(edited->contenttype(), "application/pdf");
    EXPECT_EQ(edited->documentdescription(), "Report.pdf");

    const QString second = userFile("Notes.txt", "second");
    chooser.answer = second;
    QFile::remove(*firstCopy); // a copy already gone does not fail the next choice
    runTask(fileSelectorModel().selectFile(nullptr, edited, "File"));
    const std::optional<QString> secondCopy = fileSelectorModel().selection().file();
    ASSERT_TRUE(secondCopy);
    // Just the copy of the second file is left, so copies do not pile up when the user changes the
    // choice.
    EXPECT_EQ(documentFiles(), QStringList{QFileInfo(*secondCopy).fileName()});
    EXPECT_TRUE(QFile::exists(first) && QFile::exists(second)) << "the user's files stay";
    QFile copy(*secondCopy);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "second");

    // A link after a file keeps the copy and clears the content type.
    EXPECT_TRUE(fileSelectorModel().updateSelection(*edited, SelectedFile::ofLink("https://x/y")));
    EXPECT_EQ(fileSelectorModel().selection().link(), QStringLiteral("https://x/y"));
    EXPECT_EQ(edited->contenttype(), "");
    EXPECT_TRUE(QFile::exists(*secondCopy));
    EXPECT_EQ(edited->documentdescription(), "Notes.txt") << "metadata without a description leaves it";
}

TEST_F(AddDocumentTest, PlatformErrorsAndDismissedDialogsKeepTheSelection)
{
    auto edited = command();
    // A link chosen beforehand gives both dialogs below something they could wrongly replace.
    fileSelectorModel().updateSelection(*edited, SelectedFile::ofLink("trim://trim/1"));
    const FileSelectorDialog previous = setFileSelectorDialog([](QWidget *) -> QCoro::Task<SelectedFile> {
        throw PlatformError("picker failed");
        // Never reached, but it makes the lambda a coroutine. The error is thus thrown when the
        // task is awaited, as from a real picker, and not while the task is being created.
        co_return SelectedFile();
    });
    runTask(fileSelectorModel().selectFileUsingDialog(nullptr, edited));
    EXPECT_EQ(fileSelectorModel().selection().link(), QStringLiteral("trim://trim/1"));
    // An empty selection is what a dismissed dialog answers. It must not be taken as a wish to
    // clear the choice.
    setFileSelectorDialog([](QWidget *) -> QCoro::Task<SelectedFile> { co_return SelectedFile(); });
    runTask(fileSelectorModel().selectFileUsingDialog(nullptr, edited));
    EXPECT_EQ(fileSelectorModel().selection().link(), QStringLiteral("trim://trim/1"));
    // The dialog is a process-wide setting, so the one kept from the first call goes back in.
    setFileSelectorDialog(previous);
}

// A command is turned back into a selection only if it has a create time. A linked document then
// gives its address, and otherwise a content type gives the stored file; with neither, nothing is
// selected.
TEST_F(AddDocumentTest, ExistingSelectionIsRestoredFromTheCommand)
{
    struct Case {
        const char *name;
        bool createTime;
        bool link;
        std::string address;
        std::string contentType;
        std::optional<QString> expectedLink;
        bool expectedFile;
    };
    const std::vector<Case> cases{
        {"records-management link", true, true, "trim://trim/123", "", "trim://trim/123", false},
        {"web link with dots", true, true, "https://host.with.dots/x", "", "https://host.with.dots/x", false},
        {"no create time", false, true, "trim://trim/123", "", std::nullopt, false},
        {"neither type nor link", true, false, "", "", std::nullopt, false},
        {"stored file", true, false, "", "application/pdf", std::nullopt, true},
    };
    for (const Case &c : cases) {
        miravolt_api::AddDocumentCommand stored;
        *stored.mutable_objectkey() = assetKey(3);
        if (c.createTime)
            stored.mutable_createtime()->set_seconds(1700000000);
        stored.set_linkexistingdocument(c.link);
        stored.set_address(c.address);
        stored.set_contenttype(c.contentType);
        // The rows use one model with no reset in between. The row "no create time" follows a
        // link, so its empty result also shows that loading clears the earlier selection.
        fileSelectorModel().loadExistingSelection(stored);
        const SelectedFile &selection = fileSelectorModel().selection();
        EXPECT_EQ(selection.link(), c.expectedLink) << c.name;
        EXPECT_EQ(selection.file().has_value(), c.expectedFile) << c.name;
        if (c.expectedFile) {
            // The name of a stored file is worked out from the command: the create time in
            // seconds, 1700000000, and the extension that belongs to "application/pdf".
            EXPECT_EQ(selection.fileName(), "1700000000.pdf");
            ASSERT_TRUE(selection.contentType());
            EXPECT_EQ(selection.contentType()->mimeType, "application/pdf");
        }
    }
}

TEST_F(AddDocumentTest, LocationCaptions)
{
    EXPECT_EQ(formatLocation(""), LocationCaption());
    EXPECT_EQ(formatLocation("/"), LocationCaption());
    EXPECT_EQ(formatLocation("trim://Store/A/B"), (LocationCaption{"Store/", "A/B"}));
    EXPECT_EQ(formatLocation("trim://Store"), (LocationCaption{"Store", ""}));
}

// The panel on screen with a recording submit.
class AddDocumentPanelTest : public AddDocumentTest {
protected:
    // Builds what the panel is opened with. The create time stands only in the record key and not
    // in the command, so a submitted command that has one shows that the panel took it from the
    // key. The submit handler uses the fixture's fields, so a panel must not outlive its test.
    AddDocumentPanelParams params(std::optional<QString> initialSelector = std::nullopt,
                                  std::optional<QString> location = std::nullopt, std::int64_t seconds = 1700000000)
    {
        miravolt_api::ObjectKey documentKey;
        documentKey.set_objecttype(miravolt_api::ObjectType_Document);
        documentKey.mutable_timestampvalue()->set_seconds(seconds);
        const meta::RecordKey key(meta::RecordType::Command, assetKey(3), documentKey, std::nullopt, "add_document");
        miravolt_api::AddDocumentCommand message;
        *message.mutable_objectkey() = assetKey(3);
        return AddDocumentPanelParams{
            .form = record::CommandRecordFormState(key, std::make_shared<const miravolt_api::AddDocumentCommand>(message)),
            .submit = [this](record::CommandRecordFormState form) -> QCoro::Task<meta::Result<meta::MessagePtr>> {
                // Recorded before the outcome is decided, so a submit that is made to fail counts
                // in `sent` as well.
                sent.push_back(*std::dynamic_pointer_cast<const miravolt_api::AddDocumentCommand>(form.command()));
                if (failSubmit)
                    co_return meta::Result<meta::MessagePtr>(
                        std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, "server gone"));
                co_return meta::Result<meta::MessagePtr>::empty();
            },
            .initialSelector = std::move(initialSelector),
            .documentLocation = std::move(location),
        };
    }

    // The panel has no parent, so the caller owns it. Loading goes on after the constructor
    // returns, and a test that touched the panel sooner could find it without its content.
    AddDocumentPanel *showPanel(AddDocumentPanelParams p)
    {
        auto *panel = new AddDocumentPanel(std::move(p));
        panel->resize(700, 500);
        panel->show();
        testing_support::waitFor([&] { return panel->state().loaded(); });
        return panel;
    }

    std::vector<miravolt_api::AddDocumentCommand> sent;
    // Read on each submit, so one test can let the first attempt fail and the second succeed.
    bool failSubmit = false;
};

TEST_F(AddDocumentPanelTest, SubmitFollowsTheSelectionAndSendsTheDefaultDescription)
{
    auto scoped = session();
    // The default description contains the current time, so the clock has to stand still for the
    // text to be predictable.
    testing_support::FakeClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8), Qt::LocalTime));
    AnsweringChooser chooser;
    widgets::ScopedFileChooser installed(chooser);
    std::unique_ptr<AddDocumentPanel> panel(showPanel(params()));
    // With nothing chosen there is nothing to send, so the button starts out disabled.
    EXPECT_FALSE(panel->submitButton()->isEnabled());
    EXPECT_FALSE(panel->submitButton()->property("canSave").toBool());
    testing_support::saveScreenshot(panel.get(), "add_document_sources");

    chooser.answer = userFile("Report.pdf");
    // Picks the source by its caption, as a click on the tile would, and the fake chooser then
    // answers with the file.
    runTask(panel->contentTile()->choose("File"));
    EXPECT_TRUE(panel->submitButton()->isEnabled());
    EXPECT_TRUE(panel->submitButton()->property("canSave").toBool());
    EXPECT_EQ(panel->descriptionInput()->text(), "Report.pdf");
    EXPECT_TRUE(panel->locationButton()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->iconTile()->isVisible());
    ASSERT_NE(panel->contentTile()->findChild<DocumentUnknownIconAndText *>(), nullptr);
    EXPECT_EQ(panel->contentTile()->findChild<DocumentUnknownIconAndText *>()->text(), "PDF document (.pdf)");

    panel->descriptionInput()->clear();
    // The state is told directly as well, so submit() finds an empty description whether or not
    // clearing the field has reached it.
    panel->state().setDescription(QString());
    failSubmit = true;
    runTask(panel->state().submit());
    ASSERT_EQ(sent.size(), 1u);
    // An empty description is replaced on submit by one made of the owner's type, the kind of file
    // and the clock's time.
    EXPECT_EQ(sent[0].documentdescription(), "Asset File 2024-05-06 07:08");
    EXPECT_EQ(sent[0].locationprefix(), "") << "the default folder is not written";
    EXPECT_EQ(sent[0].createtime().seconds(), 1700000000);
    EXPECT_TRUE(panel->state().selection().hasSelection()) << "a failed submit keeps the choice";
    EXPECT_TRUE(panel->submitButton()->isEnabled());

    FakeBrowser browser;
    form::HierarchySelection folder;
    folder.header.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_DocumentContainer);
    folder.header.mutable_objectkey()->set_stringvalue("trim://Store/A/B");
    // The answer is a folder in the records store, so the location label can be checked in its two
    // parts.
    browser.answer = folder;
    runTask(panel->chooseFolder());
    ASSERT_EQ(browser.requests.size(), 1u);
    EXPECT_EQ(browser.requests[0].caption, QStringLiteral("Select Document Location"));
    EXPECT_FALSE(browser.requests[0].includeFiles);
    EXPECT_EQ(panel->locationFirstPart()->text(), "Store/");
    // The panel shows the location as formatLocation() splits it, with the first part in bold.
    EXPECT_EQ(panel->locationSecondPart()->text(), "A/B");
    EXPECT_TRUE(panel->locationFirstPart()->font().bold());
    testing_support::saveScreenshot(panel.get(), "add_document_chosen_file");
    EXPECT_EQ(panel->locationButton()->toolTip(), "Change folder location");
    failSubmit = false;
    runTask(panel->state().submit());
    // The failed attempt was recorded too, so the successful one is the second entry, and it now
    // carries the chosen folder.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].locationprefix(), "trim://Store/A/B");
    // After a successful submit no choice may wait for the next panel.
    EXPECT_FALSE(pendingSelection());
}

TEST_F(AddDocumentPanelTest, AnImageShowsItsPictureAndItsDefaultDescription)
{
    auto scoped = session();
    testing_support::FakeClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8), Qt::LocalTime));
    AnsweringChooser chooser;
    widgets::ScopedFileChooser installed(chooser);
    std::unique_ptr<AddDocumentPanel> panel(showPanel(params()));
    // A real picture is written because the tile decodes the file; placeholder bytes would never
    // show an image.
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(0x4C, 0xAF, 0x50));
    const QString path = m_user.filePath("photo.png");
    ASSERT_TRUE(picture.save(path));
    chooser.answer = path;
    runTask(panel->contentTile()->choose("Image"));
    ASSERT_NE(panel->contentTile()->image(), nullptr);
    // The picture is loaded in the background, so the widget exists before it has anything to
    // show.
    testing_support::waitFor([&] { return panel->contentTile()->image()->hasImage(); });
    testing_support::saveScreenshot(panel.get(), "add_document_chosen_image");
    // The same default text as for other files, with "Image" in place of "File" because the choice
    // is a picture.
    EXPECT_EQ(panel->state().defaultDescription(), "Asset Image 2024-05-06 07:08");
}

TEST_F(AddDocumentPanelTest, LinksEmptyOrNameTheDescriptionAndHideTheFolder)
{
    auto scoped = session();
    std::unique_ptr<AddDocumentPanel> panel(showPanel(params()));
    // Gives the description a value first. The empty field expected below then shows that the link
    // cleared it, not that it was never filled.
    panel->state().updateSelection(SelectedFile::ofMetadata({{"DocumentDescription", "x"}}));
    // A choice takes two steps here: the model writes the type and description into the panel's
    // command, then the panel's state takes over the selection and updates the address and the
    // fields.
    fileSelectorModel().updateSelection(*panel->state().command(), SelectedFile::ofLink("https://x/y"));
    panel->state().updateSelection(fileSelectorModel().selection());
    EXPECT_EQ(panel->descriptionInput()->text(), "");
    // A folder matters just for a file that will be uploaded. A link already has its place, so the
    // button goes away.
    EXPECT_FALSE(panel->locationButton()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->state().command()->linkexistingdocument());
    const SelectedFile blob = SelectedFile::ofLink("blob://s/Pump.pdf", {{"DocumentDescription", "Pump.pdf"}});
    fileSelectorModel().updateSelection(*panel->state().command(), blob);
    panel->state().updateSelection(fileSelectorModel().selection());
    EXPECT_EQ(panel->descriptionInput()->text(), "Pump.pdf");
    EXPECT_EQ(panel->state().command()->address(), "blob://s/Pump.pdf");
}

// The visible button of `root` reading `text`; null without one.
QAbstractButton *buttonReading(QWidget *root, const QString &text)
{
    // The text must match exactly, so that a button is not confused with a longer caption. Hidden
    // buttons are passed over, as pages lower in the navigator keep theirs.
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text() == text)
            return button;
    return nullptr;
}

TEST_F(AddDocumentPanelTest, LeavingAsksOnlyWithAChoiceAndOffersTryLaterForARunningUpload)
{
    auto scoped = session();
    auto uploader = std::make_shared<FakeUploader>();
    // The upload belongs to owner 3 and the stamp 1700000000. Of the two panels below, only the
    // second is opened for that stamp.
    const miravolt_api::Document uploading = makeDocument(3, 0, 1700000000);
    uploader->tasks.emplace_back(uploadTaskFor("u1", uploading), documents::FileUploadTask::Headers{});
    ScopedFileTransferManager transfers{uploader, std::make_shared<FakeDownloader>()};
    // The store must have taken in the uploader's list before a panel asks it about a running
    // upload.
    runTask(transfers.store().initialize());
    QWidget window;
    window.resize(800, 600);
    auto *navigator = new widgets::Navigator(&window);
    navigator->resize(window.size());
    // The page the panel was opened from, so that closing the panel goes back to it.
    navigator->push(new QWidget);
    window.show();

    struct Case {
        std::int64_t seconds;
        QString keeps;
        QString other;
    };
    // Stamp 1700000500 has no upload, so the question offers to stay with "Cancel". Stamp
    // 1700000000 has one, so it offers "Try later", which leaves while the upload goes on.
    for (const Case &c : {Case{1700000500, "Cancel", "Try later"}, Case{1700000000, "Try later", "Cancel"}}) {
        // The first round leaves a link behind in the shared model. Without this reset the second
        // panel would not start with an empty choice.
        pendingSelection().reset();
        fileSelectorModel().reset();
        auto *panel = new AddDocumentPanel(params(std::nullopt, std::nullopt, c.seconds));
        // The navigator may delete the panel when it closes. The guarded pointer then turns null,
        // so the checks after the click do not touch a deleted object.
        const QPointer<AddDocumentPanel> guard(panel);
        navigator->push(panel);
        testing_support::waitFor([&] { return panel->state().loaded(); });
        EXPECT_EQ(panel->state().leaveQuestion(), AddDocumentPanelState::LeaveQuestion::none);
        fileSelectorModel().updateSelection(*panel->state().command(), SelectedFile::ofLink("https://x/y"));
        // The task is started and not waited for, because it ends only after the click further
        // down. Running it to its end here would block the test.
        auto leaving = testing_support::startTask(panel->leave());
        testing_support::waitFor([&] { return buttonReading(&window, c.keeps) != nullptr; });
        EXPECT_TRUE(buttonReading(&window, "Discard"));
        EXPECT_FALSE(buttonReading(&window, c.other));
        EXPECT_TRUE(labelReading(&window, "Document not saved."));
        testing_support::saveScreenshot(&window, "add_document_leave_" + QString::number(c.seconds));
        buttonReading(&window, c.keeps)->click();
        testing_support::waitFor([&] { return leaving.isDone(); });
        // Closing and deleting can be left to queued events, so these are handled before the
        // panel's state is checked.
        testing_support::processPendingEvents();
        if (c.keeps == "Cancel") {
            EXPECT_TRUE(guard && guard->isVisible()) << "Cancel keeps the panel";
            // The panel stayed open, so it is taken off by hand and the next round starts again
            // from the empty page.
            navigator->pop();
        } else {
            EXPECT_TRUE(!guard || !guard->isVisible()) << "Try later closes the panel";
            EXPECT_TRUE(uploader->removed.empty()) << "and leaves the upload alone";
        }
        testing_support::processPendingEvents();
    }
}

TEST_F(AddDocumentPanelTest, TheTitleBarsCancelDeletesTheDocumentOfTheRecordKeysStamp)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // The server is shared with other tests; the journal read at the end must hold this test's
    // calls alone.
    server.reset();
    testing_support::FixtureSession fixture{server};
    testing_support::TempAppData appData;
    store::ScopedRecordStore records{std::string("add_document.db")};
    auto uploader = std::make_shared<FakeUploader>();
    // The two uploads have the same owner and differ in their stamp. The panel's key carries
    // 1700000000, so it is "u1" that has to be cancelled.
    uploader->tasks.emplace_back(uploadTaskFor("u1", makeDocument(3, 0, 1700000000)), documents::FileUploadTask::Headers{});
    uploader->tasks.emplace_back(uploadTaskFor("u2", makeDocument(3, 0, 1600000000)), documents::FileUploadTask::Headers{});
    ScopedFileTransferManager transfers{uploader, std::make_shared<FakeDownloader>()};
    runTask(transfers.store().initialize());
    std::unique_ptr<AddDocumentPanel> panel(showPanel(params()));
    bool closed = false;
    QObject::connect(&panel->state(), &AddDocumentPanelState::closeRequested, panel.get(), [&] { closed = true; });
    static_cast<widgets::IconButton *>(panel->cancelButton())->click();
    // The click only starts the work. The request to close marks its end, so the uploader and the
    // journal are read after it.
    testing_support::waitFor([&] { return closed; });
    EXPECT_EQ(uploader->removed.size(), 1u) << "only the upload of this document's stamp ends";
    // The check above does not stop the test, so reading the first entry needs a guard of its own.
    if (!uploader->removed.empty()) {
        EXPECT_EQ(uploader->removed[0].second, "u1");
    }
    const QJsonArray removing = server.journal(QStringLiteral("DocumentService/RemoveDocument"));
    ASSERT_EQ(removing.size(), 1);
    // The request has to name the asset that the panel was opened for, which params() sets to 3.
    EXPECT_EQ(removing[0].toObject()["request"].toObject()["ObjectKey"].toObject()["int32Value"].toInt(), 3);
}

TEST_F(AddDocumentPanelTest, TheFolderLabelNeedsApiFourZeroTwoAndAFile)
{
    auto scoped = session("4.0.1");
    std::unique_ptr<AddDocumentPanel> panel(showPanel(params()));
    // A file is chosen, which would normally bring up the folder label. That leaves the API
    // version, just below 4.0.2, as the reason for its absence.
    EXPECT_TRUE(fileSelectorModel().updateSelection(*panel->state().command(), SelectedFile::ofFile(userFile("a.pdf"))));
    EXPECT_FALSE(panel->state().locationVisible());
}

TEST_F(AddDocumentPanelTest, ADismissedSelectionDialogKeepsTheChoice)
{
    auto scoped = session();
    QWidget window;
    window.resize(800, 600);
    auto *navigator = new widgets::Navigator(&window);
    navigator->resize(window.size());
    navigator->push(new QWidget);
    window.show();
    auto *panel = new AddDocumentPanel(params());
    navigator->push(panel);
    testing_support::waitFor([&] { return panel->state().loaded(); });
    fileSelectorModel().updateSelection(*panel->state().command(), SelectedFile::ofLink("https://x/y"));
    // Started without waiting, since the dialog stays open until it is popped below.
    auto choosing = testing_support::startTask(panel->iconTile()->chooseUsingDialog());
    QWidget *dialog = nullptr;
    // The condition also stores the dialog it finds. Waiting for visibility as well ensures that
    // its rows are shown before they are counted.
    testing_support::waitFor([&] { return (dialog = window.findChild<QWidget *>("FileSelectorDialog")) && dialog->isVisible(); });
    // The default session is recent enough for links and Blob documents but lacks the
    // records-management feature, so the TRIM source is missing.
    EXPECT_EQ(dialog->findChildren<QWidget *>("buttonDialogRow").size(), 4) << "Image, File, Link, Search Blob document";
    testing_support::saveScreenshot(&window, "add_document_selection_dialog");
    // Popping the dialog's page stands for the user leaving it without a choice. The waiting task
    // must still finish, and with an empty answer.
    navigator->pop();
    testing_support::waitFor([&] { return choosing.isDone(); });
    EXPECT_EQ(fileSelectorModel().selection().link(), QStringLiteral("https://x/y"));
}

TEST_F(AddDocumentPanelTest, ANewPanelTakesThePendingChoiceAndReportsItsFailedUploadOnce)
{
    auto scoped = session();
    NotificationRecorder notices;
    auto uploader = std::make_shared<FakeUploader>();
    // The failed upload belongs to the same owner and stamp as the panel, which is how the panel
    // knows that the error concerns it.
    documents::UploadTask failed = uploadTaskFor("u1", makeDocument(3, 0, 1700000000), documents::UploadTaskStatus::failed);
    failed.error = "Upload failed: 500";
    uploader->tasks.emplace_back(failed, documents::FileUploadTask::Headers{});
    ScopedFileTransferManager transfers{uploader, std::make_shared<FakeDownloader>()};
    runTask(transfers.store().initialize());
    // Must be set before the panel is built: the constructor takes the pending choice over, and
    // the checks below follow without waiting for anything to load.
    pendingSelection() = SelectedFile::ofLink("blob://s/Pump.pdf", {{"DocumentDescription", "Pump.pdf"}});
    AddDocumentPanel panel(params());
    EXPECT_TRUE(panel.state().command()->linkexistingdocument());
    EXPECT_EQ(panel.state().command()->address(), "blob://s/Pump.pdf");
    EXPECT_EQ(panel.state().description(), "Pump.pdf");
    // The whole list is compared, so a second notification about the same failure would fail the
    // test.
    EXPECT_EQ(notices.messages, (std::vector<std::string>{"Upload failed: 500"}));
    EXPECT_EQ(notices.codes, (std::vector<std::string>{"ErrStatusCode.unhandled"})) << "shown, not dropped as cancelled";
}

TEST_F(AddDocumentPanelTest, AnInitialSelectorThatYieldsNothingClosesThePanel)
{
    auto scoped = session();
    AnsweringChooser chooser;
    widgets::ScopedFileChooser installed(chooser);
    // Names the source to open straight away. The chooser has no answer set, so it behaves as if
    // the user had dismissed it.
    auto *panel = new AddDocumentPanel(params(QStringLiteral("File")));
    bool closed = false;
    // Connected before the panel is shown and events are handled, so the request to close cannot
    // be missed.
    QObject::connect(&panel->state(), &AddDocumentPanelState::closeRequested, panel, [&] { closed = true; });
    panel->show();
    testing_support::waitFor([&] { return closed; });
    EXPECT_TRUE(closed);
    // Deleted after the wait and not in the handler, where the panel's state would still be in the
    // middle of sending its signal.
    delete panel;
}

} // namespace add_document_gui_test
