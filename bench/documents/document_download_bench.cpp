// The download of a large document: enqueueDownload of a 256 MiB document of the fixture server
// (the generated document 9 of asset 3) through the file transfer store and the built-in
// downloader into the local document directory, against a plain QNetworkAccessManager GET of the
// same address into a QFile, in the same run. The sides' rounds alternate until each has taken
// at least a second, and the best round of each counts. Goals: the throughput at least 0.9 of the plain GET's, and
// the peak resident memory of the download growing by less than 32 MiB (the body is streamed
// to the file, never held).
//
// Both sides write into a memory file system where the machine has one (/dev/shm): the
// download commits its file durably (QSaveFile syncs it to disk) and the plain GET leaves its
// bytes in the page cache, so on a disk the figure would measure the disk's write rate and the
// load other programs put on it, not the download.
//
// A measured run, not a timing: it is run as a program (`document_download_bench`) and prints
// its figures; the fixture server runs in a process of its own and is not counted.
#include "process_figures.h"

#include "documents/files/built_in_file_downloader.h"
#include "documents/files/built_in_file_uploader.h"
#include "documents/files/enqueue_download.h"
#include "documents/files/file_transfer_store.h"
#include "documents/files/file_transfer_engines.h"

#include "api/http/document_download.h"
#include "api/signin/session_store.h"
#include "meta/json/supported_content_type.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "platform/documents_folder.h"
#include "support/temp_app_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr qint64 kDocumentBytes = 256LL * 1024 * 1024;
constexpr double mib = 1024.0 * 1024.0;

using bench_support::processStatusBytes;
using bench_support::bestOfBoth;
using bench_support::resetPeak;
using bench_support::waitUntil;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    server.updateSettings(QJsonObject{{"largeDocumentBytes", double(kDocumentBytes)}});
    testing_support::FixtureSession session(server);
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    testing_support::TempAppData appData;
    std::printf("files written below %s\n", qPrintable(appData.path()));
    testing_support::runTask(meta::supportedContentTypes());

    miravolt_api::Document document;
    document.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Asset);
    document.mutable_objectkey()->set_int32value(3);
    document.set_documentid(9);
    document.set_contenttype("application/pdf");
    document.mutable_createtime()->set_seconds(1'709'544'600);
    const api::DocumentDownload address
        = api::toDocumentUrl(document, documents::currentSessionOptions());
    const QString target = platform::applicationDocumentsFolder() + "/9.pdf";

    auto downloader = std::make_shared<documents::BuiltInFileDownloader>();
    documents::ScopedFileTransferManager transfers{std::make_shared<documents::BuiltInFileUploader>(), downloader};

    bool failed = false;
    double peakGrowth = 0;
    const auto viaStore = [&]() -> double {
        QFile::remove(target);
        const double before = processStatusBytes("VmRSS:");
        resetPeak();
        QElapsedTimer elapsed;
        elapsed.start();
        const auto queued = testing_support::runTask(documents::enqueueDownload(document));
        // The file appears, whole, when the download has committed it.
        const auto finished = [&] { return QFileInfo::exists(target); };
        if (queued.isFailure() || !waitUntil(finished, 300) || QFileInfo(target).size() != kDocumentBytes) {
            failed = true;
            return -1;
        }
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        peakGrowth = std::max(peakGrowth, processStatusBytes("VmHWM:") - before);
        return seconds;
    };
    const auto plain = [&]() -> double {
        const QString path = appData.path() + "/plain.pdf";
        QFile::remove(path);
        QElapsedTimer elapsed;
        elapsed.start();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(address.uri())));
        QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
        if (!waitUntil([&] { return reply->isFinished(); }, 300))
            return -1;
        file.write(reply->readAll());
        file.close();
        if (reply->error() != QNetworkReply::NoError || file.size() != kDocumentBytes)
            return -1;
        return elapsed.nsecsElapsed() / 1e9;
    };

    const auto [measured, baseline] = bestOfBoth(viaStore, plain);
    if (failed || measured < 0 || baseline < 0) {
        std::printf("a download failed\n");
        return 1;
    }
    const double ratio = baseline / measured;
    std::printf("enqueueDownload of %.0f MiB: %.3f s (%.0f MiB/s); plain GET into a file: %.3f s (%.0f MiB/s)\n",
                kDocumentBytes / mib, measured, kDocumentBytes / mib / measured, baseline,
                kDocumentBytes / mib / baseline);
    std::printf("throughput ratio %.2f (goal: at least 0.90); peak resident memory growth %.1f MiB (goal: below 32 MiB)\n",
                ratio, peakGrowth / mib);
    return ratio >= 0.9 && peakGrowth < 32 * mib ? 0 : 2;
}
