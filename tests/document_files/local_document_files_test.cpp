// The names of the local document directory's files, run in a zone east and one west of UTC,
// and the look-up of a file by its stamp.
#include "transfer_test_support.h"

#include "documents/files/local_document_files.h"

#include "platform/documents_folder.h"
#include "support/temp_app_data.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace document_files_testing;

google::protobuf::Timestamp localTime(int year, int month, int day, int hour, int minute, int second, int nanos = 0)
{
    google::protobuf::Timestamp stamp;
    // The fields are read in the zone of the machine, so the seconds differ from zone to zone
    // while the file name built from them stays the same. That lets the tests compare with a fixed
    // text such as 2024-03-05_14-07-09.
    stamp.set_seconds(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime).toSecsSinceEpoch());
    stamp.set_nanos(nanos);
    return stamp;
}

miravolt_api::AddDocumentCommand addCommand(const std::string &contentType, std::optional<google::protobuf::Timestamp> time)
{
    miravolt_api::AddDocumentCommand command;
    command.set_contenttype(contentType);
    // Without a time the field stays unset, which is a different case from a time that is set to
    // 0.
    if (time)
        *command.mutable_createtime() = *time;
    return command;
}

void touch(const QString &path, const QByteArray &bytes = "x")
{
    // Opening a file for writing does not create its folders, and some tests write into a
    // subfolder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT leaves this function and not the test that called it, and it needs a
    // function that returns void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LocalDocumentFilesTest, NamesOfNewDocumentCopies)
{
    useTestContentTypes();
    // The 900 milliseconds would give second 10 if the time were rounded. The expected name ends
    // in 09.
    const google::protobuf::Timestamp march = localTime(2024, 3, 5, 14, 7, 9, 900'000'000);
    const QString stamp = QStringLiteral("2024-03-05_14-07-09");
    EXPECT_EQ(documents::formatTimestampForFilename(march), stamp) << "local time, milliseconds dropped";
    struct Row {
        const char *name;
        miravolt_api::AddDocumentCommand command;
        std::optional<QString> original;
        std::optional<QString> expected;
        std::string error;
    };
    // A default timestamp has 0 seconds. Put into the command it counts as present, yet it is
    // refused just like a missing one.
    google::protobuf::Timestamp zero;
    // Report.PDF gives Report_, the stamp and a lower-case .pdf. In a.b-c!.txt the last part goes
    // as the extension and the other marks are dropped, which leaves abc. With no source name the
    // create second is the name, and the extension can come only from the content type.
    const std::vector<Row> table{
        {"a PDF", addCommand("application/pdf", march), QStringLiteral("Report.PDF"), "Report_" + stamp + ".pdf", ""},
        {"a cleaned name", addCommand("text/plain", march), QStringLiteral("a.b-c!.txt"), "abc_" + stamp + ".txt", ""},
        {"no source name", addCommand("application/pdf", march), std::nullopt, QString::number(march.seconds()) + ".pdf", ""},
        {"CreateTime 0", addCommand("application/pdf", zero), QStringLiteral("Report.pdf"), std::nullopt,
         "AddDocumentCommand must have a valid createTime"},
        {"no CreateTime", addCommand("application/pdf", std::nullopt), std::nullopt, std::nullopt,
         "AddDocumentCommand must have a valid createTime"},
        {"an unsupported type", addCommand("application/x-unknown", march), QStringLiteral("a.bin"), std::nullopt,
         "The content type 'application/x-unknown' is not supported"},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        const meta::Result<QString> name = documents::relativeDocumentFilePathForNewDocument(row.command, row.original);
        if (row.expected) {
            ASSERT_TRUE(name.isSuccess()) << name.error()->toString();
            EXPECT_EQ(name.value()->toStdString(), row.expected->toStdString());
        } else {
            ASSERT_TRUE(name.isFailure());
            EXPECT_EQ(name.error()->message(), row.error);
        }
    }
    // The backslash is the one mark in this text that is kept. The raw string lets it and the
    // quote stand as they are.
    EXPECT_EQ(documents::cleanUpFileName(QStringLiteral(R"(<a>.b,c:d;e"f/g|h*i?j!k-l\m)")), QStringLiteral(R"(abcdefghijkl\m)"));
}

TEST(LocalDocumentFilesTest, AFileIsFoundByItsStamp)
{
    QTemporaryDir dir;
    const QString stamp = QStringLiteral("2024-03-05_14-07-09");
    // The b file is written before the a file, so a result of a_report cannot come from the order
    // of creation.
    touch(dir.filePath("b_report_" + stamp + ".pdf"));
    touch(dir.filePath("a_report_" + stamp + ".pdf"));
    touch(dir.filePath("notes_" + stamp + "_v2.txt"));
    // One second later than the stamp asked for, so this file must not match.
    touch(dir.filePath("other_2024-03-05_14-07-10.pdf"));

    // The original name is what stands before the underscore and the stamp. Underscores inside the
    // name stay, as in a_report.
    const std::optional<documents::FoundFile> pdf = documents::findFileWithTimestampPattern(dir.path(), stamp, QStringLiteral(".pdf"));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->file, dir.filePath("a_report_" + stamp + ".pdf")) << "the first match in listing order";
    EXPECT_EQ(pdf->originalFilename, QStringLiteral("a_report"));

    const std::optional<documents::FoundFile> anywhere = documents::findFileWithTimestampPattern(dir.path(), stamp);
    ASSERT_TRUE(anywhere);
    EXPECT_EQ(anywhere->file, dir.filePath("a_report_" + stamp + ".pdf"));
    EXPECT_FALSE(documents::findFileWithTimestampPattern(dir.path(), stamp, QStringLiteral(".png")));
    const std::optional<documents::FoundFile> txt = documents::findFileWithTimestampPattern(dir.path(), stamp, QStringLiteral(".txt"));
    EXPECT_FALSE(txt) << "with an extension the stamp must come right before it";
    // The text after the stamp can be made part of the pattern, and without an extension the notes
    // file is then found.
    EXPECT_TRUE(documents::findFileWithTimestampPattern(dir.path(), stamp + "_v2"));
    // A missing directory is treated like one without a match.
    EXPECT_FALSE(documents::findFileWithTimestampPattern(dir.filePath("missing"), stamp));
}

TEST(LocalDocumentFilesTest, ClearingTheCacheKeepsTheCopiesThatStillWaitToBeSent)
{
    useTestContentTypes();
    // The temporary app data has to be in place before the directory is asked for, because this
    // test goes on to delete that directory with all it holds.
    testing_support::TempAppData appData;
    const QString directory = documents::localDocumentDirectory();
    EXPECT_EQ(directory, platform::applicationDocumentsFolder());
    const google::protobuf::Timestamp waiting = localTime(2024, 3, 5, 14, 7, 9);
    const google::protobuf::Timestamp sent = localTime(2024, 3, 6, 9, 0, 0);
    // A file is kept for one of three reasons: its name carries the stamp of a waiting create
    // time, its name is the seconds of that time, or its path is listed. The .png shows that the
    // extension does not matter for the second.
    const QString keptCopy = directory + "/Report_" + documents::formatTimestampForFilename(waiting) + ".pdf";
    const QString keptNameless = directory + "/" + QString::number(waiting.seconds()) + ".png";
    const QString keptPath = directory + "/queued.txt";
    // The files to be deleted are a copy with another stamp, a download named by its DocumentID
    // and a file in a subfolder, so the clearing has to go below the top level.
    const QString sentCopy = directory + "/Report_" + documents::formatTimestampForFilename(sent) + ".pdf";
    const QString downloaded = directory + "/57.pdf";
    const QString workOrder = directory + "/Harbourside/WO-2.pdf";
    for (const QString &path : {keptCopy, keptNameless, keptPath, sentCopy, downloaded, workOrder})
        touch(path);

    const meta::Result<> cleared = documents::clearDocumentCacheKeeping({waiting}, {keptPath});
    ASSERT_TRUE(cleared.isSuccess());
    EXPECT_TRUE(QFile::exists(keptCopy));
    EXPECT_TRUE(QFile::exists(keptNameless));
    EXPECT_TRUE(QFile::exists(keptPath));
    EXPECT_FALSE(QFile::exists(sentCopy));
    EXPECT_FALSE(QFile::exists(downloaded));
    EXPECT_FALSE(QFile::exists(workOrder));
    EXPECT_FALSE(QDir(directory + "/Harbourside").exists()) << "a folder left empty goes";

    // The three kept files are still there at this point. Nothing protects them any more, so they
    // go together with the directory.
    ASSERT_TRUE(documents::clearDocumentCacheKeeping({}, {}).isSuccess());
    EXPECT_FALSE(QDir(directory).exists()) << "with nothing waiting, the directory goes";
    EXPECT_TRUE(documents::clearDocumentCacheKeeping({}, {}).isSuccess()) << "a missing directory is no failure";
}

TEST(LocalDocumentFilesTest, TheFileShownForADocument)
{
    useTestContentTypes();
    testing_support::TempAppData appData;
    const miravolt_api::Document document = makeDocument(3, 57, 1'700'000'000);
    // DocumentID 57 would be looked for as 57.pdf, and no such file has been written yet.
    EXPECT_FALSE(documents::localFilePathForDocumentOnDevice(document));
    const meta::Result<QString> target = documents::localFileForTargetDocument(document);
    ASSERT_TRUE(target.isSuccess());
    EXPECT_EQ(*target.value(), platform::applicationDocumentsFolder() + "/57.pdf");
    EXPECT_TRUE(QDir(platform::applicationDocumentsFolder()).exists()) << "its folder is made";
    // The call above made the folder and named the path. The look-up finds the document once a
    // file stands there.
    touch(*target.value());
    EXPECT_EQ(documents::localFilePathForDocumentOnDevice(document), *target.value());

    const QString copy = platform::applicationDocumentsFolder() + "/b.pdf";
    touch(copy);
    documents::UploadTask upload = uploadTaskFor("1", document, documents::UploadTaskStatus::running);
    // The copy is looked for in the task's own folder under the task's file name, here b.pdf, so
    // the folder must be the one the copy was written to.
    upload.savedDir = platform::applicationDocumentsFolder().toStdString();
    const documents::FileUploadTask running(upload, {});
    // 57.pdf exists as well by now, so this shows that the copy of a running upload comes first.
    EXPECT_EQ(documents::localFilePathForDocumentOnDevice(document, &running), copy) << "the copy of a running upload";
    // updateStatus returns a new task and leaves the running one alone. Once complete, the
    // upload's copy no longer counts and the look-up returns to 57.pdf.
    const documents::FileUploadTask complete = running.updateStatus(documents::UploadTaskStatus::complete, 100);
    EXPECT_EQ(documents::localFilePathForDocumentOnDevice(document, &complete), *target.value());
    EXPECT_TRUE(documents::localFileForTargetDocument(makeDocument(3, 58, 1, 0, "application/x-unknown")).isFailure());
}

} // namespace
