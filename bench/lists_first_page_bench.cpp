// The first page of the asset list: from the list's first Find request to its 3,000th row
// shown. The object list page of "Assets" runs as in the client, signed in, its API calls
// answered at once by an in-memory channel with recorded bytes: the count probe (one row, a
// count of 3,000) and the page of 3,000 rows × 30 columns (the fixture's identity, title and
// subtitle columns, then the value mix of the list benchmarks). Each open pushes the page onto
// a window already shown (its home page under it), with an empty page cache, and closes it
// after the measure. The narrow list of cards is
// scrolled to its last row once the rows are in, and the measure ends after the paint that
// shows it (offscreen). The wide layout is measured too, up to its first grid page of the
// 3,000 rows painted. Baseline in the same run: protobuf's ParseFromString of the same two
// responses. Goal: at most 2 times the baseline, as the median of rounds in which the opens and
// the parse take turns (the Google Benchmark runs before them are printed for reference).
#include "api/client/miravolt_api_client.h"
#include "api/network/network_status.h"
#include "api/transport/client_channel_factory.h"
#include "lists/filtered_list_controller.h"
#include "lists/object_list.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_page.h"
#include "lists/object_list_view.h"
#include "lists/object_list_wide_layout.h"
#include "lists/record_grid_model.h"
#include "meta/future/future_value_store.h"
#include "platform/connectivity_service.h"
#include "support/fixture_session.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"

#include "miravolt_software/api_v4/view.pb.h"

#include "bench_support.h"
#include "list_page_values.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 3000;
constexpr int kColumns = 30;

miravolt_api::FindResult resultOf(int rows)
{
    miravolt_api::FindResult result;
    miravolt_api::RecordSet *set = result.mutable_recordset();
    for (int c = 0; c < kColumns; ++c) {
        auto *column = set->add_columns();
        column->set_index(c);
        if (c == 0) {
            column->set_alias("ID");
            column->set_identity(true);
            column->mutable_relation()->set_path("ID");
            column->mutable_relation()->set_objecttype(miravolt_api::ObjectType_Asset);
        } else {
            column->set_alias(c == 1 ? "__TITLE" : c == 2 ? "__SUBTITLE1" : "Column" + std::to_string(c));
        }
    }
    for (int r = 0; r < rows; ++r) {
        auto *row = set->add_rows();
        for (int c = 0; c < kColumns; ++c) {
            miravolt_api::AnyValue *value = row->add_columns();
            if (c == 0) {
                value->mutable_objectkeyvalue()->set_objecttype(miravolt_api::ObjectType_Asset);
                value->mutable_objectkeyvalue()->set_int32value(1000 + r);
            } else if (c == 1) {
                value->set_stringvalue("Pump station " + std::to_string(1000 + r));
            } else if (c == 2) {
                value->set_stringvalue("Northern district, zone " + std::to_string(r % 17));
            } else {
                bench_support::fillListValue(value, r, c);
            }
        }
    }
    set->mutable_contextdescriptor()->set_context("Assets");
    set->mutable_contextdescriptor()->set_resultobjecttype(miravolt_api::ObjectType_Asset);
    set->set_count(kRows);
    set->set_totalcount(kRows);
    return result;
}

const QByteArray &probeBytes()
{
    static const QByteArray bytes = QByteArray::fromStdString(resultOf(1).SerializeAsString());
    return bytes;
}
const QByteArray &pageBytes()
{
    static const QByteArray bytes = QByteArray::fromStdString(resultOf(kRows).SerializeAsString());
    return bytes;
}

class AnsweredCall final : public api::CallStream {
public:
    explicit AnsweredCall(std::optional<QByteArray> message, api::Status status)
        : m_message(std::move(message)), m_status(std::move(status))
    {
    }
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        std::optional<QByteArray> message = std::move(m_message);
        m_message.reset();
        co_return message;
    }
    const api::Metadata &headers() const override { return m_metadata; }
    const api::Metadata &trailers() const override { return m_metadata; }
    const api::Status &status() const override { return m_status; }

private:
    std::optional<QByteArray> m_message;
    api::Status m_status;
    api::Metadata m_metadata;
};

// Answers Find with the probe (a limit of one) or the page, at once; other methods with an
// empty message, and they are named at the end of the run.
class FindChannel final : public api::Channel {
public:
    std::unique_ptr<api::CallStream> start(const api::MethodInfo &method, std::vector<QByteArray> requests,
                                           const api::CallOptions &) override
    {
        if (!method.path.endsWith("/Find")) {
            others.insert(method.path.toStdString());
            return std::make_unique<AnsweredCall>(QByteArray(), api::Status{});
        }
        if (!firstFind)
            firstFind = Clock::now();
        miravolt_api::FindQuery query;
        if (!requests.empty())
            query.ParseFromArray(requests.front().constData(), int(requests.front().size()));
        const bool probe = query.limit() == 1;
        if (!probe)
            ++pages;
        return std::make_unique<AnsweredCall>(probe ? probeBytes() : pageBytes(), api::Status{});
    }

    std::optional<Clock::time_point> firstFind;
    int pages = 0;
    std::set<std::string> others;
};

class ConnectedService final : public platform::ConnectivityService {
public:
    QCoro::Task<std::vector<std::string>> checkConnectivity() override { co_return std::vector<std::string>{"ethernet"}; }
};

FindChannel &channel()
{
    static FindChannel instance;
    return instance;
}

// Counts the paints of a view's viewport in which `row` shows.
class RowPaintWatch final : public QObject {
public:
    RowPaintWatch(QAbstractItemView *view, int row) : QObject(view), m_view(view), m_row(row)
    {
        view->viewport()->installEventFilter(this);
    }
    QAbstractItemView *view() const { return m_view; }
    bool shown = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == m_view->viewport()) {
            const QModelIndex index = m_view->model()->index(m_row, 0);
            shown = shown || (index.isValid() && m_view->visualRect(index).intersects(m_view->viewport()->rect()));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView *m_view;
    int m_row;
};

// The client's window of `size` with its home page, shown once for all the opens of a
// measure: a user opens the list in a window already on screen.
class ClientWindow {
public:
    explicit ClientWindow(QSize size) : m_navigator(new widgets::Navigator(&m_window))
    {
        m_window.resize(size);
        m_navigator->resize(size);
        m_navigator->push(new QLabel(QStringLiteral("Home")));
        m_window.show();
        QCoreApplication::processEvents();
    }

    // Opens the list page and runs the event loop until `done` says the measure ends; the
    // time from the first Find request on, or nothing when the list did not get there within
    // ten seconds. The page is closed again after the measure.
    template <typename Done>
    std::optional<double> openList(Done done)
    {
        // A first open: no page of an earlier open is cached (it is freed after the measure).
        meta::ScopedFutureValueStore cache;
        channel().firstFind.reset();
        auto *page = lists::buildObjectListPage(query::ContextQuery::forContext("Assets"), "Assets");
        m_navigator->push(page);

        std::optional<double> seconds;
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < giveUp) {
            QCoreApplication::processEvents();
            if (channel().firstFind && done(*page)) {
                seconds = std::chrono::duration<double>(Clock::now() - *channel().firstFind).count();
                break;
            }
        }
        m_navigator->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return seconds;
    }

private:
    QWidget m_window;
    widgets::Navigator *m_navigator;
};

lists::ObjectList *loadedList(lists::ObjectListPage &page)
{
    if (!page.listView() || page.filteredListController()->isFetching())
        return nullptr;
    return page.listView()->objectList();
}

void bareParse()
{
    miravolt_api::FindResult probe;
    miravolt_api::FindResult page;
    benchmark::DoNotOptimize(probe.ParseFromArray(probeBytes().constData(), int(probeBytes().size())));
    benchmark::DoNotOptimize(page.ParseFromArray(pageBytes().constData(), int(pageBytes().size())));
}

void BM_BareParse(benchmark::State &state)
{
    for (auto _ : state)
        bareParse();
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One open of the narrow list, up to its last card painted.
std::optional<double> openNarrow(ClientWindow &window)
{
    QPointer<RowPaintWatch> watch;
    return window.openList([&](lists::ObjectListPage &page) {
        lists::ObjectList *list = loadedList(page);
        if (!list)
            return false;
        QListView *view = list->narrowLayout()->listView();
        if (view->model()->rowCount() < kRows)
            return false;
        // The page builds its list again as it settles: the watch follows the view shown.
        if (!watch || watch->view() != view)
            watch = new RowPaintWatch(view, kRows - 1);
        // As a user drags the scroll bar to its end, once the list is on screen (asking a
        // hidden view for a row's place lays out every card at its default width first):
        // again while the list settles.
        if (!view->isVisible())
            return false;
        const QModelIndex last = view->model()->index(kRows - 1, 0);
        if (!view->visualRect(last).intersects(view->viewport()->rect()))
            view->scrollTo(last);
        return watch->shown;
    });
}

constexpr QSize kNarrowWindow(360, 640);
constexpr QSize kWideWindow(1280, 800);

void BM_FirstPageNarrow(benchmark::State &state)
{
    widgets::ScopedLayoutState layout(false, false, widgets::DeviceWidth::Narrow);
    ClientWindow window(kNarrowWindow);
    for (auto _ : state) {
        const std::optional<double> seconds = openNarrow(window);
        if (!seconds) {
            state.SkipWithError("the last row was not shown");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_FirstPageNarrow)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// One open of the wide list, up to its first grid page painted.
std::optional<double> openWide(ClientWindow &window)
{
    QPointer<RowPaintWatch> watch;
    return window.openList([&](lists::ObjectListPage &page) {
        lists::ObjectList *list = loadedList(page);
        auto *wide = list ? qobject_cast<lists::ObjectListWideLayout *>(list->wideLayout()) : nullptr;
        if (!wide || wide->loading() || wide->counts().totalRows < kRows)
            return false;
        auto *grid = wide->findChild<QAbstractItemView *>();
        if (!grid || !grid->model() || grid->model()->rowCount() == 0)
            return false;
        if (!watch || watch->view() != grid)
            watch = new RowPaintWatch(grid, 0);
        return watch->shown;
    });
}

void BM_FirstPageWide(benchmark::State &state)
{
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    ClientWindow window(kWideWindow);
    for (auto _ : state) {
        const std::optional<double> seconds = openWide(window);
        if (!seconds) {
            state.SkipWithError("the first grid page was not shown");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_FirstPageWide)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The figures against the goal: rounds that take turns (parse, narrow open, wide open, parse,
// …), each open's time divided by its round's parse time, and the median of the rounds'
// ratios, so that a load on the machine that comes and goes weighs on both sides alike. A
// round has one parse and one timed open of each layout, after an untimed open in a new window.
struct RoundRatios {
    std::optional<double> narrow;
    std::optional<double> wide;
};

RoundRatios ratiosInRounds(int rounds)
{
    std::vector<double> narrow;
    std::vector<double> wide;
    for (int round = 0; round < rounds; ++round) {
        const double parse = bench_support::bestSeconds(bareParse, 1);
        const auto timed = [](const QSize size, auto open) {
            ClientWindow window(size);
            open(window);
            return open(window);
        };
        std::optional<double> narrowSeconds;
        {
            widgets::ScopedLayoutState layout(false, false, widgets::DeviceWidth::Narrow);
            narrowSeconds = timed(kNarrowWindow, openNarrow);
        }
        std::optional<double> wideSeconds;
        {
            widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
            wideSeconds = timed(kWideWindow, openWide);
        }
        if (!narrowSeconds || !wideSeconds || parse <= 0)
            return {};
        narrow.push_back(*narrowSeconds / parse);
        wide.push_back(*wideSeconds / parse);
    }
    return {medianOf(narrow), medianOf(wide)};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    ConnectedService connectivity;
    api::ScopedNetworkStatus network(connectivity);
    const api::ClientChannelFactory previous = api::makeClientChannelFromHttpClientOptions;
    const std::shared_ptr<api::Channel> shared(&channel(), [](api::Channel *) {});
    api::makeClientChannelFromHttpClientOptions = [shared](QUrl, api::HttpClientOptions) -> QCoro::Task<std::shared_ptr<api::Channel>> {
        co_return shared;
    };
    int result = 0;
    {
        testing_support::ScopedSession session(testing_support::connectedSessionModel(
            QUrl(QStringLiteral("https://api.bench.test")), QStringLiteral("T"), {}));

        bench_support::TimesReporter reporter;
        bench_support::runBenchmarks(argc, argv, &reporter);
        constexpr int kRounds = 15;
        const RoundRatios ratios = ratiosInRounds(kRounds);
        for (const auto &[name, ratio] :
             {std::pair{"BM_FirstPageNarrow", ratios.narrow}, {"BM_FirstPageWide", ratios.wide}}) {
            if (ratio)
                std::printf("%s / BM_BareParse: %.2fx (the median of %d rounds taking turns; goal: at most 2.00x)\n",
                            name, *ratio, kRounds);
            else
                std::printf("%s / BM_BareParse: no figure, a list did not show\n", name);
        }
        std::printf("pages fetched: %d\n", channel().pages);
        for (const std::string &other : channel().others)
            std::printf("also called (answered empty): %s\n", other.c_str());
    }
    api::MiravoltApiClient::resetChannelCache();
    api::makeClientChannelFromHttpClientOptions = previous;
    return result;
}
