// Opening the drop-down over 5,000 codes and typing three letters into its filter box, each
// step until the event loop is idle (offscreen). Baseline in the same run: a bare list view
// over a string list model of the same descriptions behind a sort-filter proxy, shown and
// filtered the same way. Goal: at most 2 times the baseline.
#include "form/combo_box.h"

#include "bench_support.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>

#include <cstdio>

namespace {

constexpr int kItems = 5000;
const QString kLetters = QStringLiteral("mon");

// The first word changes with every item and the second with every eighth: i = 10 gives "monitor
// valve 10". Word pairs repeat after 64 items, and the number at the end keeps the descriptions
// distinct.
QString description(int i)
{
    static const char *const words[] = {"pump", "valve", "monitor", "main", "meter", "hydrant", "month", "station"};
    return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(words[i % 8]), QString::fromLatin1(words[(i / 8) % 8]),
                                          QString::number(i));
}

std::vector<miravolt_api::CodeListItem> codes()
{
    std::vector<miravolt_api::CodeListItem> out;
    for (int i = 0; i < kItems; ++i) {
        miravolt_api::CodeListItem item;
        // Code ids start at 1, so item 0 does not get the id 0.
        item.set_codeid(i + 1);
        item.set_description(description(i).toStdString());
        out.push_back(std::move(item));
    }
    return out;
}

// Handles the events that are pending and returns when none are left, without waiting for new
// ones.
void idle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void BM_ComboBox(benchmark::State &state)
{
    form::ComboBox<miravolt_api::CodeListItem> box(codes(), [](auto) {}, std::nullopt);
    box.resize(400, 35);
    box.show();
    // The first show of the closed box is finished here, before the timing starts.
    idle();
    for (auto _ : state) {
        box.openMenu();
        idle();
        for (const QChar letter : kLetters) {
            // Each letter goes in separately, with the event loop run after it, so the filter box
            // passes through "m", "mo" and "mon" and all three steps are timed.
            box.filterBox()->insert(QString(letter));
            idle();
        }
        benchmark::DoNotOptimize(box.shownTexts().size());
        box.closeMenu();
        idle();
    }
}

void BM_BareListView(benchmark::State &state)
{
    QStringList texts;
    for (int i = 0; i < kItems; ++i)
        texts << description(i);
    QStringListModel model(texts);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QListView view;
    view.setModel(&proxy);
    view.resize(400, 300);
    for (auto _ : state) {
        // The proxy keeps its filter from the previous iteration. Without this reset every later
        // round would open on the matches of "mon" instead of all 5,000 rows.
        proxy.setFilterFixedString(QString());
        view.show();
        idle();
        QString typed;
        for (const QChar letter : kLetters) {
            typed += letter;
            // The call replaces the whole pattern, hence the growing string. "mo" already leaves
            // only descriptions with "monitor" or "month", 2,186 of the 5,000, so the "n" removes
            // no more rows.
            proxy.setFilterFixedString(typed);
            idle();
        }
        benchmark::DoNotOptimize(proxy.rowCount());
        view.hide();
        idle();
    }
}

BENCHMARK(BM_ComboBox)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BareListView)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so this has to be set
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto combo = reporter.realTime("BM_ComboBox/min_time:1.000");
    const auto bare = reporter.realTime("BM_BareListView/min_time:1.000");
    if (combo && bare && *bare > 0)
        std::printf("combo box / bare list view, open and three filter letters over %d codes: %.2fx (goal: at most 2x)\n",
                    kItems, *combo / *bare);
    // The goal is only printed; missing it does not change the exit code.
    return 0;
}
