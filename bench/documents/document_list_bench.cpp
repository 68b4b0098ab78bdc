// One report of the transfer store reaching the documents tab: a list of 500 documents with 20
// running uploads, against the same report reaching a list of 10 documents with the same 20
// uploads, in the same run (offscreen). Each round one upload reports its next progress, as
// the uploader does every 100 ms, and the event loop runs until it is idle, painting what
// changed. The merge of the list and the cards' updates must not grow with the documents the
// report leaves as they were. Goal: at most 5 times the 10-document case.
#include "documents/document_list.h"
#include "documents/document_list_state.h"
#include "documents/files/file_transfer_store.h"

#include "meta/keys/object_key.h"
#include "support/temp_app_data.h"
#include "widgets/observable_values.h"

#include "../tests/document_files/transfer_test_support.h"
#include "bench_support.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

using document_files_testing::FakeDownloader;
using document_files_testing::FakeUploader;
using documents::UploadTaskStatus;

constexpr int kUploads = 20;

void idle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The asset of the list of `documents` documents: each size has an asset of its own.
miravolt_api::ObjectKey ownerOf(int documents)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 100000 + documents});
}

struct Uploads {
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    std::shared_ptr<FakeDownloader> downloader = std::make_shared<FakeDownloader>();
    std::unique_ptr<documents::ScopedFileTransferManager> transfers;
    std::vector<std::string> ids;
};

Uploads &uploads()
{
    static Uploads made;
    return made;
}

void BM_UploadReportReachesTheList(benchmark::State &state)
{
    const int count = int(state.range(0));
    const miravolt_api::ObjectKey owner = ownerOf(count);
    Uploads &run = uploads();
    run.ids.clear();
    run.uploader->tasks.clear();
    for (int i = 0; i < kUploads; ++i) {
        const miravolt_api::Document document =
            document_files_testing::makeDocument(owner.int32value(), 0, 1'709'544'600 + i);
        documents::UploadTask task = document_files_testing::uploadTaskFor(documents::newTaskId(), document,
                                                                          UploadTaskStatus::running, 1);
        run.ids.push_back(task.taskId);
        run.uploader->tasks.emplace_back(task, documents::FileUploadTask::Headers{});
    }
    run.transfers = std::make_unique<documents::ScopedFileTransferManager>(run.uploader, run.downloader);
    testing_support::runTask(documents::fileTransfers().initialize());

    std::vector<miravolt_api::Document> listed;
    for (int i = 0; i < count; ++i) {
        miravolt_api::Document document = document_files_testing::makeDocument(owner.int32value(), i + 1, 1'600'000'000 + i);
        document.set_documentdescription("Document " + std::to_string(i + 1));
        listed.push_back(std::move(document));
    }
    documents::documentListLoad(owner).replaceState([&](auto) { return listed; });

    {
        documents::DocumentList list(owner);
        list.resize(1000, 800);
        list.show();
        for (int i = 0; i < 50 && list.items().size() < std::size_t(count + kUploads); ++i)
            idle();
        if (list.items().size() != std::size_t(count + kUploads)) {
            state.SkipWithError("the list did not show every card");
            return;
        }
        int round = 0;
        int progress = 1;
        for (auto _ : state) {
            const std::string &id = run.ids[std::size_t(round++ % kUploads)];
            if (round % kUploads == 0)
                progress = progress % 98 + 1;
            run.uploader->set(id, UploadTaskStatus::running, progress + 1);
            idle();
            benchmark::DoNotOptimize(list.state().documents().size());
        }
    }
    run.transfers.reset();
}

BENCHMARK(BM_UploadReportReachesTheList)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing_support::TempAppData appData;
    document_files_testing::useTestContentTypes();
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto ten = reporter.realTime("BM_UploadReportReachesTheList/10/min_time:1.000");
    const auto five = reporter.realTime("BM_UploadReportReachesTheList/500/min_time:1.000");
    if (ten && five && *ten > 0)
        std::printf("an upload's report reaching 500 documents / 10 documents: %.2fx (goal: at most 5x)\n", *five / *ten);
    return 0;
}
