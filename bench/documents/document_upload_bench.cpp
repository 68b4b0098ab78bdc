// The upload of a large file: a 256 MiB file sent by the built-in uploader as a block upload to
// the fixture server's blob path (64 blocks of 4 MiB, the block list with the file's MD5),
// against one plain QNetworkAccessManager PUT of the same file to the same blob path (a whole
// Put Blob), in the same run. The sides' rounds alternate until each has taken at least a
// second, and the best round of each counts. Goals: the throughput at least 0.7 of the plain
// PUT's, and the peak resident memory of the upload growing by less than 48 MiB (one block in
// flight, the MD5 taken as the bytes go out).
//
// The file and the server's blobs live in a memory file system where the machine has one
// (/dev/shm), so that the figure measures the transfer and not a disk. For comparison the
// program also measures the same bytes as 64 plain PUTs of 4 MiB in a row through Qt's
// network access manager: there each request waits some tens of milliseconds for the server's
// delayed acknowledgement of the last piece of its body (Qt leaves Nagle's algorithm on), the
// cost the uploader's own kept connection does not pay.
//
// A measured run, not a timing: it is run as a program (`document_upload_bench`) and prints its
// figures; the fixture server runs in a process of its own and is not counted.
#include "process_figures.h"

#include "documents/files/built_in_file_uploader.h"
#include "documents/files/upload_requests.h"

#include "api/client/miravolt_api_client.h"
#include "api/document_service_client.h"
#include "api/session/miravolt_api_session.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "meta/json/supported_content_type.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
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

constexpr qint64 kFileBytes = 256LL * 1024 * 1024;
constexpr double mib = 1024.0 * 1024.0;

using bench_support::processStatusBytes;
using bench_support::bestOfBoth;
using bench_support::resetPeak;
using bench_support::waitUntil;

// A fresh blob path of the server (its earlier blobs dropped), announced for a new document.
documents::UploadRequestParameters announce(testing_support::FixtureServer &server, std::int64_t seconds)
{
    server.reset();
    server.updateSettings(QJsonObject{{"documentUploadTarget", "blob"}});
    miravolt_api::AddDocumentCommand command;
    command.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Asset);
    command.mutable_objectkey()->set_int32value(3);
    command.set_documentdescription("Large file");
    command.set_contenttype("application/pdf");
    command.mutable_createtime()->set_seconds(seconds);
    const auto answer = testing_support::runTask(
        api::currentApiClient().call([command](const api::Api &api) { return api.documents().addDocument(command); }));
    if (answer.isFailure())
        return {};
    return documents::fromAddDocumentResult(*api::sessionStore().model().apiSession(), *answer.value(), "application/pdf");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    testing_support::FixtureSession session(server);
    testing_support::TempAppData appData;
    std::printf("files written below %s\n", qPrintable(appData.path()));
    testing_support::runTask(meta::supportedContentTypes());

    const QString path = appData.path() + "/large.pdf";
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray piece(1 << 20, Qt::Uninitialized);
        for (qsizetype at = 0; at < piece.size(); ++at)
            piece[at] = char((at * 131) ^ (at >> 7));
        for (qint64 written = 0; written < kFileBytes; written += piece.size())
            file.write(piece);
    }

    auto uploader = std::make_shared<documents::BuiltInFileUploader>();
    std::int64_t seconds = 1'767'225'600;
    double peakGrowth = 0;
    const auto viaUploader = [&]() -> double {
        const documents::UploadRequestParameters target = announce(server, ++seconds);
        if (target.uri.isEmpty())
            return -1;
        std::optional<documents::UploadTaskStatus> last;
        uploader->setProgressCallback([&](const std::string &, documents::UploadTaskStatus status, int) { last = status; });
        const double before = processStatusBytes("VmRSS:");
        resetPeak();
        QElapsedTimer elapsed;
        elapsed.start();
        uploader->enqueue(target.document, "large.pdf", target.headers, target.method, appData.path().toStdString(),
                          target.uri.toString(QUrl::FullyEncoded).toStdString());
        if (!waitUntil([&] { return !uploader->busy(); }, 300) || last != documents::UploadTaskStatus::complete)
            return -1;
        const double taken = elapsed.nsecsElapsed() / 1e9;
        peakGrowth = std::max(peakGrowth, processStatusBytes("VmHWM:") - before);
        return taken;
    };
    const auto plain = [&]() -> double {
        const documents::UploadRequestParameters target = announce(server, ++seconds);
        QFile file(path);
        if (target.uri.isEmpty() || !file.open(QIODevice::ReadOnly))
            return -1;
        QNetworkRequest request(target.uri);
        request.setRawHeader("x-ms-blob-type", "BlockBlob");
        request.setRawHeader("x-ms-version", "2020-10-02");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        QElapsedTimer elapsed;
        elapsed.start();
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.put(request, &file));
        if (!waitUntil([&] { return reply->isFinished(); }, 300))
            return -1;
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 201)
            return -1;
        return elapsed.nsecsElapsed() / 1e9;
    };

    // For comparison only: the same bytes as 64 plain PUTs of 4 MiB one after the other over one
    // connection manager, the request pattern a block upload has whatever client sends it.
    const auto plainBlocks = [&]() -> double {
        const documents::UploadRequestParameters target = announce(server, ++seconds);
        QFile file(path);
        if (target.uri.isEmpty() || !file.open(QIODevice::ReadOnly))
            return -1;
        QNetworkRequest request(target.uri);
        request.setRawHeader("x-ms-blob-type", "BlockBlob");
        request.setRawHeader("x-ms-version", "2020-10-02");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        QElapsedTimer elapsed;
        elapsed.start();
        QNetworkAccessManager network;
        for (qint64 sent = 0; sent < kFileBytes; sent += documents::BuiltInFileUploader::kBlockSize) {
            std::unique_ptr<QNetworkReply> reply(network.put(request, file.read(documents::BuiltInFileUploader::kBlockSize)));
            if (!waitUntil([&] { return reply->isFinished(); }, 300)
                || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 201)
                return -1;
        }
        return elapsed.nsecsElapsed() / 1e9;
    };

    const auto [measured, baseline] = bestOfBoth(viaUploader, plain);
    const auto [again, blockBaseline] = bestOfBoth(viaUploader, plainBlocks);
    if (measured < 0 || baseline < 0 || again < 0 || blockBaseline < 0) {
        std::printf("an upload failed\n");
        return 1;
    }
    const double ratio = baseline / measured;
    std::printf("block upload of %.0f MiB: %.3f s (%.0f MiB/s); plain PUT of the file: %.3f s (%.0f MiB/s)\n",
                kFileBytes / mib, measured, kFileBytes / mib / measured, baseline, kFileBytes / mib / baseline);
    std::printf("against 64 plain PUTs of 4 MiB: block upload %.3f s, plain PUTs %.3f s, ratio %.2f\n", again,
                blockBaseline, blockBaseline / again);
    std::printf("throughput ratio %.2f (goal: at least 0.70); peak resident memory growth %.1f MiB (goal: below 48 MiB)\n",
                ratio, peakGrowth / mib);
    return ratio >= 0.7 && peakGrowth < 48 * mib ? 0 : 2;
}
