// The icon picker's search, typing "building_bank" one character at a time and deleting it
// again, against a plain scan that lower-cases every name and tests it at each keystroke; over
// the Font Awesome map (1,553 names), the Fluent palette, and a palette of the whole
// catalogue's size (16,062 names; the catalogue's titles repeated while the data file holds a
// sample).
#include "icons/icon_catalogue.h"
#include "icons/icon_picker_model.h"

#include <QCoreApplication>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr std::size_t wholeCatalogue = 16062;

// The texts of the search box, keystroke by keystroke.
QStringList keystrokes()
{
    const QString word = QStringLiteral("building_bank");
    QStringList texts;
    for (qsizetype length = 1; length <= word.size(); ++length)
        texts << word.left(length);
    for (qsizetype length = word.size() - 1; length >= 0; --length)
        texts << word.left(length);
    return texts;
}

// A catalogue of 16,062 definitions that the picker's palette takes whole: each title of the
// catalogue, its size part made 48, repeated until there are enough.
const icons::IconCatalogue &largePalette()
{
    static const icons::IconCatalogue catalogue = [] {
        icons::IconCatalogue made;
        const icons::IconCatalogue &source = icons::iconCatalogue();
        for (std::size_t i = 0; made.size() < wholeCatalogue; ++i) {
            const icons::IconDefinition &definition = source[i % source.size()];
            QStringList parts = definition.title().split(QLatin1Char('_'));
            parts[parts.size() - 2] = QStringLiteral("48");
            made.emplace_back(definition.iconData(), parts.join(QLatin1Char('_')), 48);
        }
        return made;
    }();
    return catalogue;
}

enum Source { FontAwesome, FluentPalette, Catalogue };

std::unique_ptr<icons::IconPickerModel> pickerOver(Source source)
{
    auto model = source == Catalogue ? std::make_unique<icons::IconPickerModel>(largePalette())
                                     : std::make_unique<icons::IconPickerModel>();
    if (source != FontAwesome)
        model->chooseType(icons::IconPickerModel::fluentType());
    return model;
}

void BM_PickerSearch(benchmark::State &state)
{
    const auto model = pickerOver(Source(state.range(0)));
    const QStringList texts = keystrokes();
    for (auto _ : state)
        for (const QString &text : texts)
            model->searchChanged(text);
    state.counters["names"] = double(model->source().size());
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_PickerSearch)->Arg(FontAwesome)->Arg(FluentPalette)->Arg(Catalogue)->MinTime(0.5);

void BM_PlainScan(benchmark::State &state)
{
    const auto model = pickerOver(Source(state.range(0)));
    const QStringList texts = keystrokes();
    for (auto _ : state) {
        for (const QString &text : texts) {
            const QString lower = text.toLower();
            std::vector<std::size_t> shown;
            const std::vector<icons::IconEntry> &entries = model->source();
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].name.toLower().contains(lower))
                    shown.push_back(i);
            benchmark::DoNotOptimize(shown.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_PlainScan)->Arg(FontAwesome)->Arg(FluentPalette)->Arg(Catalogue)->MinTime(0.5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const double perKeystroke = double(keystrokes().size());
    const char *names[] = {"Font Awesome map", "Fluent palette", "16,062 names"};
    for (int source = FontAwesome; source <= Catalogue; ++source) {
        const std::string suffix = "/" + std::to_string(source) + "/min_time:0.500";
        const auto picker = reporter.realTime("BM_PickerSearch" + suffix);
        const auto plain = reporter.realTime("BM_PlainScan" + suffix);
        if (picker && plain && *plain > 0)
            std::printf("%s: the picker's search costs %.2fx the plain scan (goal: at most 0.5x), %.3f ms a "
                        "keystroke\n",
                        names[source], *picker / *plain, *picker / perKeystroke / 1e6);
    }
    std::printf("goal over 16,062 names: under 1 ms a keystroke\n");
    return 0;
}
