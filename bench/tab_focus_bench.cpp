// A focus change between desktop tabs (changeFocusToIndex and the layout of the tab view
// that follows) with 100 tabs open against the same with 2, pages of equal size in both
// (offscreen). A tab body that built or laid out every page again on a switch would grow with
// the number of tabs. Goal: at most 1.5 times the 2-tab case.
#include "shell/models/page_navigation_controller.h"
#include "shell/start_up.h"
#include "shell/views/workstation_tabs.h"
#include "widgets/tabs/tab_view.h"
#include "widgets/observable_values.h"

#include "bench_support.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

namespace {

// A page of a few dozen widgets, like a small form.
QWidget *page(int n)
{
    auto *w = new QWidget;
    auto *grid = new QGridLayout(w);
    for (int row = 0; row < 12; ++row) {
        grid->addWidget(new QLabel(QStringLiteral("Field %1 of page %2").arg(row).arg(n)), row, 0);
        grid->addWidget(new QLineEdit(QStringLiteral("value %1").arg(row)), row, 1);
    }
    return w;
}

void idle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void BM_FocusChange(benchmark::State &state)
{
    const int tabs = int(state.range(0));
    shell::PageNavigationController controller(nullptr, [](QString title, miravolt_api::ObjectKey) -> QCoro::Task<shell::TitleIconData> {
        co_return shell::TitleIconData{title, std::nullopt};
    });
    auto *home = page(0);
    home->setProperty("homePage", true);
    shell::runDetached(controller.addTab(home, QStringLiteral("/")));
    for (int i = 1; i < tabs; ++i)
        shell::runDetached(controller.addTab(page(i), QStringLiteral("Tab %1").arg(i)));
    shell::WorkstationTabView view(&controller);
    view.resize(1280, 800);
    view.show();
    idle();
    int next = 0;
    for (auto _ : state) {
        // Between two tabs only, so both sizes change focus the same way.
        next = next == tabs - 1 ? tabs - 2 : tabs - 1;
        controller.changeFocusToIndex(next);
        idle();
        benchmark::DoNotOptimize(view.tabView()->body()->currentIndex());
    }
}

BENCHMARK(BM_FocusChange)->Arg(2)->Arg(100)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto two = reporter.realTime("BM_FocusChange/2/min_time:1.000");
    const auto hundred = reporter.realTime("BM_FocusChange/100/min_time:1.000");
    if (two && hundred && *two > 0)
        std::printf("focus change with 100 tabs / with 2 tabs: %.2fx (goal: at most 1.5x)\n", *hundred / *two);
    return 0;
}
