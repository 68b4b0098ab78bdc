// The documents tab's rules without a display: the types with a tab, the filter of loaded
// documents, the merge with uploads and the queues, card identity, the tile's texts, and the
// tile's editing (pending change, buttons, one submission when the focus goes).
#include "document_test_support.h"

#include "documents/document_list_rules.h"
#include "documents/document_tile_state.h"

#include "meta/results/err.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <gtest/gtest.h>

namespace {

using namespace documents_testing;
using miravolt_api::Document;

// A document of asset 3 described mainly by its link. With no content type given, the link alone
// has to decide how the rules treat it.
Document linked(const std::string &link, const std::string &contentType = {})
{
    Document d = makeDocument(3, 9, 1700000000, 0, contentType);
    d.set_link(link);
    return d;
}

// Reduces a list to its ids so that content and order can be compared at once. Uploads without an
// id show up as 0.
std::vector<std::int64_t> ids(const std::vector<Document> &documents)
{
    std::vector<std::int64_t> found;
    for (const Document &d : documents)
        found.push_back(d.documentid());
    return found;
}

// Walks the whole enum instead of the eight types, so a type added later is expected to have no
// tab until it is named here.
TEST(DocumentListRules, EightObjectTypesHaveADocumentsTab)
{
    using namespace miravolt_api;
    for (int value = ObjectType_MIN; value <= ObjectType_MAX; ++value) {
        // Protobuf enum values may have gaps between the smallest and the largest, and those
        // numbers are no object types.
        if (!ObjectType_IsValid(value))
            continue;
        const auto type = static_cast<ObjectType>(value);
        const bool expected = type == ObjectType_Contractor || type == ObjectType_AssetType || type == ObjectType_Asset ||
                              type == ObjectType_Action || type == ObjectType_Defect || type == ObjectType_Request ||
                              type == ObjectType_AssetInspection || type == ObjectType_StandardAction;
        EXPECT_EQ(documents::documentListIsSupported(type), expected) << ObjectType_Name(type);
    }
}

TEST(DocumentListRules, TheFilterKeepsWhatTheListCanShow)
{
    // The cases depend on which content types are known, so these are set up before the filter is
    // called.
    useTestContentTypes();
    // Three feature sets, each with at most one feature on, show which feature lets which link
    // through. A null pointer in the table means that no feature set is available.
    miravolt_api::AvailableFeatures none;
    miravolt_api::AvailableFeatures trim;
    trim.set_trimdocuments(true);
    miravolt_api::AvailableFeatures blobs;
    blobs.set_documents(true);
    struct Case {
        Document document;
        const miravolt_api::AvailableFeatures *features;
        bool kept;
    };
    // https passes in any letter case, plain http does not. A trim link needs its feature, and a
    // blob link needs the documents feature unless its content type is known, as with
    // application/pdf. Without a link the content type decides. Null features act like features
    // that are switched off.
    const Case cases[] = {
        {linked("HTTPS://example.com/a"), &none, true},
        {linked("http://example.com/a"), &none, false},
        {linked("trim://trim/12"), &trim, true},
        {linked("trim://trim/12"), &none, false},
        {linked("trim://trim/12"), nullptr, false},
        {linked("blob://c/1"), &blobs, true},
        {linked("blob://c/1"), &none, false},
        {linked("blob://c/1", "application/pdf"), &none, true},
        {linked("blob://c/1", "application/pdf"), nullptr, true},
        {linked("", documents::diaryNoteContentType), &none, true},
        {linked("", "application/x-unknown"), &none, false},
        {linked("", "image/png"), &none, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(documents::documentPassesListFilter(c.document, c.features), c.kept)
            << c.document.link() << " " << c.document.contenttype() << " features " << (c.features ? "set" : "none");
}

// The four arguments are the loaded documents, the uploads, the added ones and the deleted ones,
// in that order.
TEST(DocumentListRules, TheMergeAddsUploadsAndAddedOnceDropsDeletedAndOrdersStably)
{
    Document a = makeDocument(3, 1, 100);
    Document b = makeDocument(3, 2, 200);
    // A higher order number must outweigh everything else, so b ends up last although it is passed
    // first and is older than most.
    b.set_order(1);
    Document typeDoc = makeDocument(3, 3, 300);
    typeDoc.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_AssetType);
    // The same document as an upload task knows it: no id yet, the same creation second.
    Document uploadOfA = makeDocument(3, 0, 100);
    // Its creation second, 400, matches no loaded document, so this upload must stay as a card of
    // its own.
    Document uploadNew = makeDocument(3, 0, 400);
    Document added = makeDocument(3, 5, 500);
    // Six documents come down to five. The upload created at 100 is dropped as a double of
    // document 1, while the one created at 400 stays with id 0. Document 5 is given twice and kept
    // once. Document 3 belongs to an asset type and follows the assets; document 2 has order 1 and
    // closes the list.
    const std::vector<Document> merged =
        documents::mergeDocumentList({b, a, typeDoc}, {uploadOfA, uploadNew}, {added, added}, {});
    // Order 0 first, in owner-type order (Asset before AssetType), then Order 1.
    EXPECT_EQ(ids(merged), (std::vector<std::int64_t>{1, 0, 5, 3, 2}));
    // The deleted entry has creation time 999 where b has 200, so a deletion is matched by owner
    // and id and not by time.
    const std::vector<Document> afterDelete = documents::mergeDocumentList({a, b}, {}, {}, {makeDocument(3, 2, 999)});
    EXPECT_EQ(ids(afterDelete), (std::vector<std::int64_t>{1}));
}

// The key decides whether a card is kept or replaced: equal keys mean the same card, even when
// other fields of the document have changed.
TEST(DocumentListRules, ACardIsKnownByOwnerIdCreateTimeAndUploadStatus)
{
    Document d = makeDocument(3, 12, 1700000000);
    d.set_uploadstatus(miravolt_api::UploadStatus_Uploading);
    EXPECT_EQ(documents::documentListItemKey(d), "Document(ObjectType_Asset,3,,12,1700000000,UploadStatus_Uploading)");
    Document completed = d;
    completed.set_uploadstatus(miravolt_api::UploadStatus_Completed);
    completed.set_documentdescription("renamed");
    EXPECT_NE(documents::documentListItemKey(completed), documents::documentListItemKey(d));
    // Changes the description alone. As the key stays the same, the difference found above must
    // come from the upload status, and a renamed document keeps its card.
    Document described = d;
    described.set_documentdescription("renamed");
    EXPECT_EQ(documents::documentListItemKey(described), documents::documentListItemKey(d));
}

TEST(DocumentTileRules, SubmissionDetailsAndTheCreationLine)
{
    // The optional fields separate a value that was never set from one set to 0 or to an empty
    // text, which the rule may treat differently.
    struct Case {
        const char *name;
        std::string contentType;
        std::optional<std::int64_t> seconds;
        std::optional<std::string> createdBy;
        bool details;
    };
    // A work order PDF needs only a creation time other than 0, not a creator. The creator "noone"
    // is enough even without a time. Any other document needs both a time and a creator that is
    // not empty.
    const Case cases[] = {
        {"work order at 0", documents::workOrderPdfContentType, 0, "DREYES", false},
        {"work order created", documents::workOrderPdfContentType, 1700000000, std::nullopt, true},
        {"noone", "application/pdf", std::nullopt, "noone", true},
        {"nothing", "application/pdf", std::nullopt, std::nullopt, false},
        {"time without creator", "application/pdf", 1700000000, std::nullopt, false},
        {"empty creator", "application/pdf", 1700000000, "", false},
        {"time and creator", "application/pdf", 1700000000, "DREYES", true},
    };
    for (const Case &c : cases) {
        Document d;
        d.set_contenttype(c.contentType);
        if (c.seconds)
            d.mutable_createtime()->set_seconds(*c.seconds);
        if (c.createdBy)
            d.set_createdby(*c.createdBy);
        EXPECT_EQ(documents::documentHasSubmissionDetails(d), c.details) << c.name;
    }
    Document d = makeDocument(3, 1, 1709544660);
    d.set_createdby("DREYES");
    const documents::CreationLine line = documents::documentCreationLine(d);
    EXPECT_TRUE(line.shown);
    // The comma leads over to the creator's name, so it must vanish when the creator is empty, as
    // checked at the end.
    EXPECT_TRUE(QString::fromStdString(line.time).endsWith(",")) << line.time;
    // Only the year is compared, because day and hour depend on the time zone and the format. The
    // moment lies in early March 2024, so the year is the same everywhere.
    EXPECT_TRUE(QString::fromStdString(line.time).contains("2024")) << line.time;
    EXPECT_EQ(line.createdBy, "DREYES");
    d.set_createdby("");
    EXPECT_FALSE(QString::fromStdString(documents::documentCreationLine(d).time).endsWith(","));
}

// The kind shown on a tile must agree with what opening the document does, so both sides are
// compared for the same links.
TEST(DocumentTileRules, KindTextsAndWebLinksAgreeWithOpening)
{
    useTestContentTypes();
    EXPECT_EQ(documents::documentKindText(linked("trim://trim/7")), "TRIM document: trim://trim/7");
    EXPECT_EQ(documents::documentKindText(linked("HTTPS://example.com/a")), "Web link");
    EXPECT_EQ(documents::documentKindText(linked("ftp://example.com/a")), "Unsupported");
    EXPECT_EQ(documents::documentKindText(linked("", "application/pdf")), "PDF document");
    // The tile's web link is the one opening launches, in any letter case.
    for (const char *link : {"https://example.com/a", "HTTPS://example.com/a", "http://example.com/a"})
        EXPECT_EQ(documents::isWebLink(link), documents::documentIsHyperlink(linked(link))) << link;
    // The shown form of a link drops the query and the fragment, here "?token=1#x", and keeps the
    // path.
    EXPECT_EQ(documents::formattedLink("https://example.com/a/b?token=1#x"), "https://example.com/a/b");
    // A trim link without a description gives an empty text; the link is not shown in its place.
    Document trimNoDescription = linked("trim://trim/7");
    trimNoDescription.clear_documentdescription();
    EXPECT_EQ(documents::shownDocumentDescription(trimNoDescription), "");
}

// Tests the tile's state without a widget. The update function is replaced by one that notes what
// was sent and fails on demand.
class DocumentTileStateTest : public ::testing::Test {
protected:
    // Default descriptions contain the current time. Fixing the clock in local time makes them
    // read 2024-05-06 14:30 in any time zone.
    DocumentTileStateTest() { clock.setNow(QDateTime(QDate(2024, 5, 6), QTime(14, 30), Qt::LocalTime)); }

    // Makes a state whose submissions end up in sent. The editable flag tells whether the document
    // may be changed from this list.
    std::unique_ptr<documents::DocumentTileState> tile(Document document, bool editable = true)
    {
        auto state = std::make_unique<documents::DocumentTileState>(std::move(document), editable);
        state->setUpdate([this](Document d) -> QCoro::Task<meta::Result<>> {
            // Noted before the failure is decided, so sent counts attempts, including those that
            // fail.
            sent.push_back(d.documentdescription());
            // Read when the submission runs and not when the tile is made, so a test can switch
            // between failure and success on the same state.
            if (fail)
                co_return meta::Result<>(meta::Err(meta::ErrStatusCode::unhandled, "server down"));
            co_return meta::Result<>::empty();
        });
        return state;
    }

    testing_support::FakeClock clock;
    std::vector<std::string> sent;
    bool fail = false;
};

TEST_F(DocumentTileStateTest, AClearedDescriptionBecomesTheDefaultAndTypingItBackClearsTheChange)
{
    auto file = tile(makeDocument(3, 1, 100));
    file->toggleEditMode();
    file->setFocused(true);
    // Blanks alone count as a cleared description, so the default text is put in their place.
    file->setText("  ");
    ASSERT_TRUE(file->pendingChange());
    EXPECT_EQ(file->pendingChange()->documentdescription(), "Asset File 2024-05-06 14:30");
    EXPECT_TRUE(file->showsSaveButton());
    // Typing the stored description back leaves no difference, so the change itself disappears and
    // not just the button.
    file->setText("Pump manual");
    EXPECT_FALSE(file->pendingChange());
    EXPECT_FALSE(file->showsSaveButton());

    // The default follows the document: "Image" instead of "File" for an image type, and for a web
    // link the link without its query.
    auto image = tile(makeDocument(3, 2, 100, 0, "image/png"));
    image->setText("");
    EXPECT_EQ(image->pendingChange()->documentdescription(), "Asset Image 2024-05-06 14:30");
    auto web = tile(linked("https://example.com/a/b?x=1"));
    web->setText("");
    EXPECT_EQ(web->pendingChange()->documentdescription(), "https://example.com/a/b");
}

TEST_F(DocumentTileStateTest, TheButtonsFollowEditModeOwnershipAndOfflineMode)
{
    Document offlineAdded = makeDocument(3, 0, 100);
    // Replaces the id 0 from makeDocument. Apart from this id the document is built like the
    // server document in the table, yet offline it alone keeps its edit button.
    offlineAdded.set_documentid(-1100110001);
    struct Case {
        const char *name;
        Document document;
        bool editable;
        bool offline;
        bool edit;
    };
    // The first three cases vary the connection and the origin for editable documents. The last
    // one is not editable, which rules out every button even when online.
    const Case cases[] = {
        {"online server document", makeDocument(3, 1, 100), true, false, true},
        {"offline server document", makeDocument(3, 1, 100), true, true, false},
        {"offline added document", offlineAdded, true, true, true},
        {"another object's document", makeDocument(4, 1, 100), false, false, false},
    };
    for (const Case &c : cases) {
        auto state = tile(c.document, c.editable);
        // Checked before edit mode is switched on, because the edit button is hidden during
        // editing and would then prove nothing.
        EXPECT_EQ(state->showsEditButton(c.offline), c.edit) << c.name;
        // For the document that is not editable, the toggle and the typed text must have no
        // visible effect: no undo, delete or save button appears.
        state->toggleEditMode();
        state->setText("changed");
        EXPECT_EQ(state->editMode() && state->showsUndoButton(), c.editable) << c.name;
        EXPECT_EQ(state->showsDeleteButton(), c.editable) << c.name;
        EXPECT_EQ(state->showsSaveButton(), c.editable) << c.name;
        EXPECT_FALSE(state->showsEditButton(c.offline)) << c.name << ": not while editing";
    }
}

TEST_F(DocumentTileStateTest, AFailedSaveKeepsEditModeAndTheChangeAndAFocusLossSubmitsOnce)
{
    auto state = tile(makeDocument(3, 1, 100));
    state->toggleEditMode();
    state->setText("New text");
    fail = true;
    // A submission called directly hands its failure back to the caller, and it keeps both the
    // edit mode and the typed text so that the user can try again.
    const meta::Result<> failed = testing_support::runTask(state->submit());
    EXPECT_TRUE(failed.isFailure());
    EXPECT_TRUE(state->editMode());
    ASSERT_TRUE(state->pendingChange());

    // Another tile takes the focus: the change left here is sent once, however often the
    // list shows the tile again.
    std::vector<meta::FailurePtr> reported;
    // A submission started by losing the focus has no caller waiting for its result, so its
    // failure is reported through this signal.
    QObject::connect(state.get(), &documents::DocumentTileState::submissionFailed,
                     [&](const meta::FailurePtr &f) { reported.push_back(f); });
    // Removes the attempt noted by the direct submission above, so that only what the focus loss
    // sends is counted.
    sent.clear();
    // The update still fails at this point. Six calls in a row report the lost focus, yet one
    // attempt and one reported failure are expected. Unlike the direct submission, this one leaves
    // edit mode although it failed.
    state->setFocused(false);
    for (int poll = 0; poll < 5; ++poll)
        state->setFocused(false);
    EXPECT_EQ(sent, (std::vector<std::string>{"New text"}));
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_FALSE(state->editMode());

    // No text is typed again: with the update working and the focus back, submitting succeeds and
    // leaves neither a pending change nor edit mode.
    fail = false;
    state->setFocused(true);
    EXPECT_TRUE(testing_support::runTask(state->submit()).isSuccess());
    EXPECT_FALSE(state->pendingChange());
    EXPECT_FALSE(state->editMode());
}

} // namespace
