// The memory of a large list: the asset list of a register of 100,000 assets (the fixture
// server started with --assets 100000), opened in the narrow layout against the fixture and
// paged through to its last row, one server page after another as scrolling to the end of the
// list asks for them, until its filter index holds every row. It prints the growth of the
// process's resident memory from before the list was opened to then, against the bytes of
// the decoded rows (their in-memory size as protobuf counts it; their wire size too). Goal: the
// growth at most 3 times the decoded rows.
//
// A measured run, not a timing: it is run as a program (`lists_memory_bench`) and prints
// its figures; the fixture server runs in a process of its own and is not counted.
#include "process_figures.h"

#include "lists/filtered_list_controller.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/object_list_pager.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"
#include "lists/record_data_source.h"
#include "meta/runtime/provider.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "widgets/observable_values.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kAssets = 100'000;

// The resident memory of this process, in bytes.
double residentBytes()
{
    return bench_support::processStatusBytes("VmRSS:");
}

using bench_support::waitUntil;

constexpr double mib = 1024.0 * 1024.0;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::unique_ptr<testing_support::FixtureServer> server =
        testing_support::FixtureServer::startWithAssets(kAssets);
    int result = 1;
    {
        testing_support::FixtureSession session(*server);
        widgets::ScopedLayoutState layout(false, false, widgets::DeviceWidth::Narrow);
        lists::MultipleSelectionController selection;
        lists::FilteredListController filter;
        QWidget window;
        window.resize(360, 640);
        meta::provide(&window, &selection);
        window.show();
        QCoreApplication::processEvents();
        const double before = residentBytes();

        QElapsedTimer elapsed;
        elapsed.start();
        auto *view = new lists::ObjectListView(query::ContextQuery::forContext("Assets"), "Assets",
                                               {.filteredListController = &filter}, &window);
        view->resize(window.size());
        view->show();
        const auto list = [view] { return view->objectList(); };
        if (!waitUntil([&] { return list() && list()->rows()->rowCount() > 0 && !filter.isFetching(); }, 120)) {
            std::printf("the list's first page did not come\n");
            return 1;
        }
        const int total = list()->rows()->dataSource()->recordSet().count();
        int pages = 1;
        while (list()->rows()->rowCount() < total) {
            const int had = list()->rows()->rowCount();
            testing_support::runTask(list()->pager()->handlePagination());
            if (!waitUntil([&] { return !list()->pager()->indexing(); }, 60) || list()->rows()->rowCount() == had) {
                std::printf("paging stopped at %d of %d rows\n", had, total);
                return 1;
            }
            ++pages;
        }
        if (!waitUntil([&] { return !filter.isIndexing(); }, 120)) {
            std::printf("the filter index did not become whole\n");
            return 1;
        }
        QCoreApplication::processEvents();
        const double after = residentBytes();

        const miravolt_api::RecordSet &rows = list()->rows()->dataSource()->recordSet();
        double decoded = 0;
        double wire = 0;
        for (const miravolt_api::RecordRow &row : rows.rows()) {
            decoded += double(row.SpaceUsedLong());
            wire += double(row.ByteSizeLong());
        }
        const double growth = after - before;
        std::printf("%d rows in %d pages, %.1f s; filter index %.1f MiB\n", rows.rows_size(), pages,
                    elapsed.elapsed() / 1000.0,
                    filter.index() ? double(filter.index()->memoryUsage()) / mib : 0.0);
        std::printf("resident memory: %.1f MiB before the list, %.1f MiB with every row; growth %.1f MiB\n",
                    before / mib, after / mib, growth / mib);
        std::printf("decoded rows %.1f MiB (wire size %.1f MiB); growth / decoded rows: %.2fx (goal: at most 3x)\n",
                    decoded / mib, wire / mib, growth / decoded);
        result = growth <= 3 * decoded ? 0 : 2;
        delete view;
    }
    return result;
}
