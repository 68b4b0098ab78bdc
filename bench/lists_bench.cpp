// Filtering a list of 100,000 items of eight texts (made like the fixture's generated assets)
// per keystroke through the trigram index, against a linear case-insensitive substring scan of
// the same items: the index's own final test, `contains` on each item's lower-case text made
// once, applied to every item. Queries: each prefix of three or more characters of "51234",
// "quayside" and "nor quay", and the absent "zzyzx". Goal: the scan takes at least 20 times
// as long as the index. The one- and two-character prefixes (a scan by design), the build time
// and the memory of the index are printed without a goal.
#include "lists/trigram_index.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

constexpr int kItems = 100'000;

const QStringList streets = {
    "Quayside",      "North Quay",     "Harbour Road",   "Foundry Lane",  "Station Street", "Mill Road",
    "Church Street", "Market Square",  "Bridge Street",  "Park Avenue",   "High Street",    "King Street",
    "Queen Street",  "Victoria Road",  "Albert Road",    "Ferry Road",    "Dock Street",    "Canal Walk",
    "Wharf Road",    "Pier Street",    "Beach Road",     "Cliff Road",    "Hill Street",    "Valley Road",
    "River Road",    "Lake Drive",     "Forest Way",     "Meadow Lane",   "Orchard Grove",  "Garden Close",
    "School Lane",   "Chapel Street",  "Castle Street",  "Abbey Road",    "Priory Lane",    "Manor Road",
    "Grange Road",   "Elm Grove",      "Oak Avenue",     "Ash Close",
};
const QStringList typeNames = {"Site", "Building", "Pump", "Pipe", "Valve"};
const QStringList conditions = {"Very good", "Good", "Fair", "Poor", "Very poor"};
const QStringList departments = {"Water Services", "Facilities", "Parks", "Roads", "Fleet"};

std::vector<QString> textsOf(int item)
{
    const int id = 1000 + item;
    return {QStringLiteral("GEN-%1").arg(id),
            QStringLiteral("Generated asset %1").arg(id),
            typeNames[item % typeNames.size()],
            conditions[(item / 5) % conditions.size()],
            QStringLiteral("%1 %2").arg(1 + item % 97).arg(streets[item % streets.size()]),
            QStringLiteral("2024-%1-%2").arg(1 + item % 12, 2, 10, QLatin1Char('0')).arg(1 + item % 28, 2, 10, QLatin1Char('0')),
            departments[(item / 3) % departments.size()],
            QStringLiteral("C%1").arg(item % 900, 3, 10, QLatin1Char('0'))};
}

const std::vector<std::vector<QString>> &items()
{
    static const std::vector<std::vector<QString>> all = [] {
        std::vector<std::vector<QString>> out;
        out.reserve(kItems);
        for (int i = 0; i < kItems; ++i)
            out.push_back(textsOf(i));
        return out;
    }();
    return all;
}

std::vector<lists::TrigramIndex::ItemNumber> numbers()
{
    std::vector<lists::TrigramIndex::ItemNumber> out(kItems);
    for (int i = 0; i < kItems; ++i)
        out[std::size_t(i)] = lists::TrigramIndex::ItemNumber(i);
    return out;
}

lists::TrigramIndex &index()
{
    static lists::TrigramIndex built = [] {
        lists::TrigramIndex index([](lists::TrigramIndex::ItemNumber item) { return items()[item]; });
        index.addAll(numbers());
        index.indexPending();
        return index;
    }();
    return built;
}

// The item texts joined and lowered once, as the index's final test reads them.
const std::vector<QString> &lowerTexts()
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> out;
        out.reserve(kItems);
        for (const std::vector<QString> &item : items())
            out.push_back(QStringList(item.begin(), item.end()).join(QLatin1Char(' ')).toLower());
        return out;
    }();
    return texts;
}

std::vector<QString> prefixes(int from, int to)
{
    std::vector<QString> out;
    for (const char *query : {"51234", "quayside", "nor quay", "zzyzx"}) {
        const QString text = QString::fromLatin1(query);
        for (int length = from; length <= std::min<int>(to, int(text.size())); ++length)
            if (text != QStringLiteral("zzyzx") || length == int(text.size()) || from < 3)
                out.push_back(text.left(length));
    }
    return out;
}

const std::vector<QString> &keystrokes()
{
    static const std::vector<QString> queries = prefixes(3, 100);
    return queries;
}
const std::vector<QString> &shortKeystrokes()
{
    static const std::vector<QString> queries = prefixes(1, 2);
    return queries;
}

std::size_t scan(const QString &query)
{
    const QString lower = query.toLower();
    std::size_t found = 0;
    for (const QString &text : lowerTexts())
        found += text.contains(lower) ? 1 : 0;
    return found;
}

void runIndex(benchmark::State &state, const std::vector<QString> &queries)
{
    index();
    for (auto _ : state)
        for (const QString &query : queries)
            benchmark::DoNotOptimize(index().matches(query));
}

void runScan(benchmark::State &state, const std::vector<QString> &queries)
{
    lowerTexts();
    for (auto _ : state)
        for (const QString &query : queries)
            benchmark::DoNotOptimize(scan(query));
}

void BM_Index(benchmark::State &state) { runIndex(state, keystrokes()); }
void BM_Scan(benchmark::State &state) { runScan(state, keystrokes()); }
void BM_IndexShort(benchmark::State &state) { runIndex(state, shortKeystrokes()); }
void BM_ScanShort(benchmark::State &state) { runScan(state, shortKeystrokes()); }
BENCHMARK(BM_Index)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Scan)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_IndexShort)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ScanShort)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    // The index answers exactly as the scan.
    for (const QString &query : keystrokes()) {
        if (index().matches(query).size() != scan(query)) {
            std::printf("the index and the scan disagree on \"%s\"\n", query.toUtf8().constData());
            return 1;
        }
    }
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto indexTime = reporter.realTime("BM_Index/min_time:1.000");
    const auto scanTime = reporter.realTime("BM_Scan/min_time:1.000");
    if (indexTime && scanTime && *indexTime > 0)
        std::printf("scan / index over %zu keystrokes: %.1fx (goal: at least 20x)\n", keystrokes().size(),
                    *scanTime / *indexTime);
    const auto shortIndex = reporter.realTime("BM_IndexShort/min_time:1.000");
    const auto shortScan = reporter.realTime("BM_ScanShort/min_time:1.000");
    if (shortIndex && shortScan && *shortIndex > 0)
        std::printf("one- and two-character prefixes, scan / index: %.2fx (no goal)\n", *shortScan / *shortIndex);
    const double build = bench_support::bestSeconds(
        [] {
            lists::TrigramIndex fresh([](lists::TrigramIndex::ItemNumber item) { return items()[item]; });
            fresh.addAll(numbers());
            fresh.indexPending();
            benchmark::DoNotOptimize(fresh.length());
        },
        3);
    std::printf("index build of %d items: %.0f ms; index memory: %.1f MiB (no goal)\n", kItems, build * 1000,
                double(index().memoryUsage()) / (1024.0 * 1024.0));
    return 0;
}
