// Building the three record forms of the shipped asset form over a fake controller with a
// loaded asset (no tab: 254 field items, "asset_valuation": 52, "inspection_form": 8) until
// every row exists and each form has painted once, against 314 bare line edits in a scroll
// area built and painted the same way. Goal: at most 3 times the baseline, as the median of
// rounds in which the two take turns (below, `ratioInRounds`). The longest
// step while building (making a form, or one pass of the event loop) is printed (goal: at
// most 50 ms, so that the window never freezes), in the UI thread's own time (what work on the
// thread holds the loop for) and in real time (which adds what other processes of a busy
// machine take from it).
#include "form/record_form.h"

#include "meta/metadata/api_version_gate.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/preference_store.h"
#include "meta/settings/settings_store.h"
#include "widgets/icons/icon_glyphs.h"
#include "support/fake_form_controller.h"

#include "bench_support.h"
#include "shipped_metadata.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

double g_longestTurnMs = 0;
double g_longestTurnRealMs = 0;


// Runs `step` and keeps the longest time any one step took.
template <typename F>
void timedTurn(F &&step)
{
    QElapsedTimer turn;
    turn.start();
    const double start = bench_support::threadMs();
    step();
    g_longestTurnMs = std::max(g_longestTurnMs, bench_support::threadMs() - start);
    g_longestTurnRealMs = std::max(g_longestTurnRealMs, turn.nsecsElapsed() / 1e6);
}

std::shared_ptr<testing_support::FakeFormController> assetController()
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_int32value(3);
    auto asset = std::make_shared<miravolt_api::AssetEntity>();
    asset->set_assetid(3);
    asset->mutable_record()->set_assetdescription("Inlet Pump 1");
    return testing_support::FakeFormController::forObject(
        key, asset, *testing_support::shippedMetadata().registry->forms().find("asset_view"));
}

form::RecordFormState::Services services()
{
    form::RecordFormState::Services services;
    services.sessionFacts = [] {
        form::FormSessionFacts facts;
        facts.atLeast = [](std::string_view) { return true; };
        return facts;
    };
    services.fetchAssetHeader = [](std::int32_t) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
        co_return std::nullopt;
    };
    return services;
}

void idle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Builds the three forms until every row exists, paints each once and takes them apart again;
// returns their rows.
int buildRecordForms(const std::shared_ptr<testing_support::FakeFormController> &controller)
{
    std::vector<std::unique_ptr<form::RecordForm>> forms;
    for (const char *tab : {"", "asset_valuation", "inspection_form"}) {
        form::RecordFormInputs inputs;
        if (*tab)
            inputs.tabID = std::string(tab);
        // Making the form (its first slice of rows) is one turn of the event loop.
        timedTurn([&] {
            forms.push_back(std::make_unique<form::RecordForm>(controller, inputs, std::function<void()>{}, services()));
            forms.back()->resize(900, 700);
            forms.back()->show();
        });
    }
    const auto complete = [&forms] {
        return std::all_of(forms.begin(), forms.end(), [](const auto &form) { return form->complete(); });
    };
    while (!complete())
        timedTurn([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    int rows = 0;
    for (auto &form : forms) {
        benchmark::DoNotOptimize(form->grab());
        rows += form->rowCount();
    }
    return rows;
}

void buildBareLineEdits()
{
    QScrollArea area;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    for (int row = 0; row < 314; ++row)
        layout->addWidget(new QLineEdit(QStringLiteral("Row %1").arg(row)));
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.resize(900, 700);
    area.show();
    idle();
    benchmark::DoNotOptimize(area.grab());
}

void BM_RecordForms(benchmark::State &state)
{
    auto controller = assetController();
    for (auto _ : state)
        state.counters["rows"] = buildRecordForms(controller);
}

void BM_BareLineEdits(benchmark::State &state)
{
    for (auto _ : state)
        buildBareLineEdits();
}

BENCHMARK(BM_RecordForms)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BareLineEdits)->Unit(benchmark::kMillisecond)->MinTime(1.0);

struct RoundsRatio {
    double ratio = 0;   // forms / bare line edits, the median of the rounds
    double formsMs = 0; // one build of the forms, the median of the rounds
    double bareMs = 0;  // one build of the line edits
};

// The figure against the goal: rounds that take turns (the forms twice, the line edits six
// times, the forms twice, …), each round's time of one build of the forms divided by its time of
// one build of the line edits, and the median of the rounds' ratios, so that a load on the
// machine (or a slower spell of the machine's cores) that comes and goes weighs on both sides
// alike. The Google Benchmark runs before them, one side after the other, are printed for
// reference: their ratio moved between 2.4 and 4.4 from one run to the next on an idle machine.
RoundsRatio ratioInRounds(int rounds)
{
    constexpr int kFormPasses = 2;
    constexpr int kBarePasses = 6;
    const auto controller = assetController();
    const auto secondsOf = [](int passes, auto build) {
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < passes; ++pass)
            build();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / passes;
    };
    std::vector<double> ratios;
    std::vector<double> formTimes;
    std::vector<double> bareTimes;
    for (int round = 0; round < rounds; ++round) {
        const double forms = secondsOf(kFormPasses, [&] { buildRecordForms(controller); });
        const double bare = secondsOf(kBarePasses, buildBareLineEdits);
        ratios.push_back(forms / bare);
        formTimes.push_back(forms);
        bareTimes.push_back(bare);
    }
    return {bench_support::median(ratios), bench_support::median(formTimes) * 1000,
            bench_support::median(bareTimes) * 1000};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    meta::InMemoryPreferenceStore preferences;
    meta::setPreferencesStore(&preferences);
    meta::InMemoryPreferenceStore settingsPreferences;
    meta::ScopedSettingsStore settings{settingsPreferences};
    // The server counts as new enough for every field, so that every row shows its input.
    meta::setOlderThanApiVersion([](const std::string &) { return false; });
    // The shipped metadata is read, and the icon font loaded (the client does so for its first
    // icon, long before a form opens), once, before anything is measured.
    testing_support::shippedMetadata();
    widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("refresh")), 18, Qt::black);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    constexpr int kRounds = 21;
    const RoundsRatio ratio = ratioInRounds(kRounds);
    std::printf("record forms of asset_view / 314 bare line edits, built and painted: %.2fx (the median of %d rounds "
                "taking turns, %.1f ms against %.1f ms; goal: at most 3x)\n",
                ratio.ratio, kRounds, ratio.formsMs, ratio.bareMs);
    std::printf("longest event-loop turn while building the record forms: %.1f ms of the UI thread's own time (goal: "
                "at most 50 ms), %.1f ms in real time\n",
                g_longestTurnMs, g_longestTurnRealMs);
    meta::setPreferencesStore(nullptr);
    return 0;
}
