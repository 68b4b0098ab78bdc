/*
 * Exercises the table of supported content types from the raw CSV text to the look-ups made on it.
 * A replaceable reader supplies the bytes, the first caller of supportedContentTypes() starts the
 * read, callers arriving meanwhile wait for the same result, and the parsed table is then cached.
 * The static look-ups take no table and answer from that cache, so a test must install a reader
 * and finish a load before using them. Counting the reads shows whether the cache and the sharing
 * work.
 */
#include "meta/json/supported_content_type.h"

#include "meta/runtime/assets.h"
#include "meta/runtime/async.h"
#include "meta/log/console.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using meta::SupportedContentType;
using Strings = std::vector<std::string>;

namespace {

// Installs a table text as the asset for the lifetime of the object and counts the reads.
class ContentTypesTest : public ::testing::Test {
protected:
    // The installed reader captures the fixture, so it has to be replaced before the fixture is
    // destroyed. A null reader brings back the shipped asset.
    void TearDown() override { meta::setContentTypesReader(nullptr); }

    void install(QByteArray text)
    {
        // The lambda is a coroutine, so its captures live in the closure and not in the coroutine
        // frame. The reader that was called must stay alive until its load has finished.
        meta::setContentTypesReader([this, text]() -> QCoro::Task<QByteArray> {
            ++reads;
            co_return text;
        });
    }

    std::vector<SupportedContentType> load() { return testing_support::runTask(meta::supportedContentTypes()); }

    int reads = 0;
};

// Eight rows follow the header and six are kept: a row needs exactly three fields, so ".a" with
// two and ".b" with four are dropped. The quoted comma in the ".csv" row does not split its field.
// Lines end in CRLF.
const QByteArray kTable = "Extensions,Description,MIME type\r\n"
                          ".pdf,PDF document,application/pdf\r\n"
                          ".jpg;.jpeg,JPEG image,image/jpeg\r\n"
                          ".png,PNG image,image/png\r\n"
                          "\".csv\",\"Values, comma-separated\",text/csv\r\n"
                          ".a,two fields\r\n"
                          ".b,four,fields,x/y\r\n"
                          ".PDF;.pdfa,Archived PDF,application/pdf\r\n"
                          ".jpg; .jpeg,Spaced JPEG,image/pjpeg\r\n";

TEST_F(ContentTypesTest, ReadsTheTable)
{
    install(kTable);
    const auto table = load();
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[0], (SupportedContentType{"application/pdf", ".pdf", "PDF document"}));
    EXPECT_EQ(table[3], (SupportedContentType{"text/csv", ".csv", "Values, comma-separated"}));
    // Rows keep the order of the file and repeated MIME types are not merged, so application/pdf
    // appears twice.
    EXPECT_EQ(SupportedContentType::toMimeTypes(table),
        (Strings{"application/pdf", "image/jpeg", "image/png", "text/csv", "application/pdf", "image/pjpeg"}));

    // The extensions field is split at semicolons and each piece loses its leading dot:
    // ".jpg;.jpeg" gives "jpg" and "jpeg". The default extension is the first piece with its dot
    // kept.
    EXPECT_EQ(SupportedContentType::toFileExtensions({table[1]}), (Strings{"jpg", "jpeg"}));
    EXPECT_EQ(SupportedContentType::toFileExtensions({}), Strings{});
    EXPECT_EQ(table[1].defaultFileExtension(), ".jpg");
    EXPECT_EQ(table[5].defaultFileExtension(), ".jpg");
    EXPECT_EQ(table[0].defaultFileExtension(), ".pdf");

    EXPECT_EQ(SupportedContentType::allImageMimeTypes(), (Strings{"image/jpeg", "image/png", "image/pjpeg"}));
    // Pieces are not trimmed. The last row's ".jpg; .jpeg" splits into ".jpg" and " .jpeg", and
    // the second keeps its dot because a space stands before it.
    EXPECT_EQ(SupportedContentType::allImageFileExtensions(), (Strings{"jpg", "jpeg", "png", "jpg", " .jpeg"}));
    EXPECT_EQ(SupportedContentType::allNonImageMimeTypes(), (Strings{"application/pdf", "text/csv", "application/pdf"}));
    EXPECT_EQ(SupportedContentType::allNonImageFileExtensions(), (Strings{"pdf", "csv", "PDF", "pdfa"}));

    // Later calls answer the cached table.
    EXPECT_EQ(load(), table);
    EXPECT_EQ(reads, 1);
}

TEST_F(ContentTypesTest, HeaderOnlyTable)
{
    install("Extensions,Description,MIME type\r\n");
    EXPECT_TRUE(load().empty());
    EXPECT_TRUE(SupportedContentType::allImageMimeTypes().empty());
    EXPECT_FALSE(SupportedContentType::selectContentTypeForMimeType("image/png"));
}

TEST_F(ContentTypesTest, ALaterCallerGetsTheTableAndTheLookUpsKeepIt)
{
    install(kTable);
    load();
    // The second load must hand out a table without moving it out of the cache, since the look-up
    // on the next line still reads from there.
    EXPECT_EQ(load().size(), 6u);
    EXPECT_TRUE(SupportedContentType::isMimeTypeSupported("application/pdf")) << "the cached table was emptied";
    EXPECT_EQ(reads, 1);
}

TEST_F(ContentTypesTest, MimeTypeLookUps)
{
    install(kTable);
    load();
    // The sought text is compared without regard to case, leading spaces or parameters after a
    // semicolon, and the first row whose MIME type starts with it wins. "image" becomes "image/",
    // which image/jpeg, image/png and image/pjpeg all match, so the JPEG row is found because it
    // comes first.
    const struct {
        const char *text;
        const char *found; // description, or null for none
    } cases[] = {
        {"image/png", "PNG image"},
        {"Image/PNG; charset=utf-8", "PNG image"},
        {"  image/png", "PNG image"},
        {"image", "JPEG image"}, // sought as "image/"
        {"image/", nullptr},     // sought as "image//"
        {"jpeg", nullptr},       // sought as "jpeg/"
        {"image/jp", "JPEG image"},
        {"", nullptr},
        {"application/zip", nullptr},
    };
    for (const auto &c : cases) {
        const auto found = SupportedContentType::selectContentTypeForMimeType(c.text);
        EXPECT_EQ(found ? found->description : std::string("none"), c.found ? c.found : "none") << c.text;
        EXPECT_EQ(SupportedContentType::isMimeTypeSupported(c.text), c.found != nullptr) << c.text;
    }
}

TEST_F(ContentTypesTest, FileExtensions)
{
    using meta::SupportedContentType;
    // The extension starts at the last dot of the file name and keeps its case. Both kinds of
    // slash end a directory, so the dots in "a.b" and "Docs.old" do not count.
    EXPECT_EQ(SupportedContentType::getFileExtension("C:\\Docs\\Annual.Report.PDF"), ".PDF");
    EXPECT_EQ(SupportedContentType::getFileExtension("/home/a.b/file"), std::nullopt);
    EXPECT_EQ(SupportedContentType::getFileExtension("README"), std::nullopt);
    EXPECT_EQ(SupportedContentType::getFileExtension("C:\\Docs.old\\"), std::nullopt);
    EXPECT_EQ(SupportedContentType::getFileExtension("notes.txt"), ".txt");

    install(kTable);
    load();
    const auto descriptions = [](std::string_view extensions) {
        Strings out;
        for (const auto &type : SupportedContentType::selectContentTypeForFileExtension(extensions))
            out.push_back(type.description);
        return out;
    };
    EXPECT_EQ(descriptions(".PDF"), (Strings{"PDF document"})); // the table's ".PDF" is not lower case
    EXPECT_EQ(descriptions(".JPG;.png"), (Strings{"JPEG image", "PNG image", "Spaced JPEG"}));
    // Both extensions match the same JPEG row, yet it is listed once. Results follow the table's
    // order, not the order of the request.
    EXPECT_EQ(descriptions(".jpg;.jpeg"), (Strings{"JPEG image", "Spaced JPEG"}));
    // The spaced row does not match here, because its second piece is " .jpeg" with the space.
    EXPECT_EQ(descriptions(".jpeg"), (Strings{"JPEG image"}));
    EXPECT_EQ(descriptions(".zip"), Strings{});
}

TEST_F(ContentTypesTest, OneLoadForConcurrentCallers)
{
    auto release = std::make_shared<meta::Completion<QByteArray>>();
    // The count goes up before the wait, so a second caller that started its own read would show
    // up in it even while the first is still held back.
    meta::setContentTypesReader([this, release]() -> QCoro::Task<QByteArray> {
        ++reads;
        co_return co_await release->wait();
    });
    testing_support::StartedTask first(meta::supportedContentTypes());
    testing_support::StartedTask second(meta::supportedContentTypes());
    testing_support::processPendingEvents();
    EXPECT_FALSE(first.isDone());
    // Only now can the read finish. The third caller then runs to its end, and processing the
    // pending events afterwards lets the two earlier ones resume.
    release->complete(kTable);
    const auto table = testing_support::runTask(meta::supportedContentTypes());
    testing_support::processPendingEvents();
    ASSERT_TRUE(first.isDone() && second.isDone());
    EXPECT_EQ(first.value(), table);
    EXPECT_EQ(second.value(), table);
    EXPECT_EQ(reads, 1);
}

TEST_F(ContentTypesTest, ReadFailureFailsEveryCaller)
{
    auto release = std::make_shared<meta::Completion<QByteArray>>();
    meta::setContentTypesReader([release]() -> QCoro::Task<QByteArray> {
        co_await release->wait();
        throw meta::AssetNotFound(QStringLiteral("content_types.csv"));
    });
    meta::ConsoleCapture console;
    testing_support::StartedTask first(meta::supportedContentTypes());
    testing_support::StartedTask second(meta::supportedContentTypes());
    // The bytes are discarded, as the reader throws once it wakes. Both callers are already
    // waiting by then, so one failure has to reach both.
    release->complete(QByteArray());
    testing_support::processPendingEvents();
    ASSERT_TRUE(first.failed());
    ASSERT_TRUE(second.failed());
    EXPECT_THROW(std::rethrow_exception(second.error()), meta::AssetNotFound);
    EXPECT_TRUE(console.contains(" path not found: content_types.csv"));
    EXPECT_TRUE(console.contains("#0 ")) << console.text();

    // A later call tries again.
    install(kTable);
    // A failed load is not cached, so the new reader is really called.
    EXPECT_EQ(load().size(), 6u);
}

TEST(ContentTypesAssetTest, ShippedTableHoldsTheCommonFormats)
{
    meta::setContentTypesReader(nullptr);
    const auto table = testing_support::runTask(meta::supportedContentTypes());
    // One match per extension means that no two shipped rows claim the same one.
    for (const char *extension : {".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".txt", ".csv", ".rtf",
             ".html", ".xml", ".msg", ".eml", ".zip", ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tif", ".tiff"})
        EXPECT_EQ(SupportedContentType::selectContentTypeForFileExtension(extension).size(), 1u) << extension;
    EXPECT_TRUE(SupportedContentType::isMimeTypeSupported("image/png"));
    EXPECT_EQ(SupportedContentType::parseTable(meta::readAsset(QStringLiteral("content_types.csv"))), table);
}

} // namespace
