// Filtering a list of 100,000 items of eight texts (made like the fixture's generated assets)
// per keystroke through the trigram index, against a linear case-insensitive substring scan of
// the same items: the index's own final test, a search of each item's lower-case Latin-1 text
// made once (kept one after another, as the index keeps them), applied to every item. Queries:
// each prefix of three or more characters of "51234", "quayside" and "nor quay", and the
// absent "zzyzx". Goal: the scan takes at least 20 times as long as the index.
//
// Both sides do the same work in every run: each is timed over the same fixed number of
// passes over the queries, in rounds that take turns (index, scan, index, scan, …), and the
// figure is the median of the rounds' ratios, so that a load on the machine that comes and
// goes weighs on both sides alike.
//
// Also: the index's memory for the 100,000 items (goal: at most 20 MiB), and the index built
// through the filtered-list controller over a loaded list of 100,000 rows (the texts of its
// rows, as a list gives them), in slices of the event loop: the time in all and the longest
// turn of the event loop meanwhile, in the UI thread's own time (goal: at most 50 ms; the real
// time is printed too). The one- and two-character
// prefixes (a scan by design) and the index's own build time are printed without a goal.
#include "lists/filtered_list_controller.h"
#include "lists/filtered_list_model_from_data_source.h"
#include "lists/record_data_source.h"
#include "lists/trigram_index.h"

#include "bench_support.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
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

// The item texts joined, lowered and made Latin-1 once, one after another, as the index's final
// test reads them.
struct LowerTexts {
    std::string bytes;
    std::vector<std::size_t> starts;
};
const LowerTexts &lowerTexts()
{
    static const LowerTexts texts = [] {
        LowerTexts out;
        out.starts.reserve(kItems + 1);
        for (const std::vector<QString> &item : items()) {
            out.starts.push_back(out.bytes.size());
            out.bytes += QStringList(item.begin(), item.end()).join(QLatin1Char(' ')).toLower().toLatin1().toStdString();
        }
        out.starts.push_back(out.bytes.size());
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
    const std::string needle = query.toLower().toLatin1().toStdString();
    const LowerTexts &texts = lowerTexts();
    std::size_t found = 0;
    for (std::size_t i = 0; i + 1 < texts.starts.size(); ++i) {
        const std::string_view text(texts.bytes.data() + texts.starts[i], texts.starts[i + 1] - texts.starts[i]);
        found += text.find(needle) != std::string_view::npos ? 1 : 0;
    }
    return found;
}

double secondsOf(int passes, const std::vector<QString> &queries, bool useIndex)
{
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < passes; ++pass) {
        for (const QString &query : queries) {
            if (useIndex)
                benchmark::DoNotOptimize(index().matches(query));
            else
                benchmark::DoNotOptimize(scan(query));
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Comparison {
    double ratio = 0;       // scan / index, the median of the rounds
    double indexMs = 0;     // one pass of the index over the queries, the median of the rounds
    double scanMs = 0;      // one pass of the scan
};

// `rounds` rounds of `indexPasses` passes of the index over the queries and `scanPasses` of
// the scan, taking turns.
Comparison compare(const std::vector<QString> &queries, int rounds, int indexPasses, int scanPasses)
{
    std::vector<double> ratios;
    std::vector<double> indexTimes;
    std::vector<double> scanTimes;
    for (int round = 0; round < rounds; ++round) {
        const double indexPass = secondsOf(indexPasses, queries, true) / indexPasses;
        const double scanPass = secondsOf(scanPasses, queries, false) / scanPasses;
        ratios.push_back(scanPass / indexPass);
        indexTimes.push_back(indexPass);
        scanTimes.push_back(scanPass);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {median(ratios), median(indexTimes) * 1000, median(scanTimes) * 1000};
}

// A loaded list of the same 100,000 items: the identity, the title and a subtitle, then the
// eight texts as text columns.
std::shared_ptr<lists::RecordDataSource> loadedList()
{
    miravolt_api::RecordSet set;
    auto *id = set.add_columns();
    id->set_alias("ID");
    id->set_identity(true);
    id->mutable_relation()->set_path("ID");
    id->mutable_relation()->set_objecttype(miravolt_api::ObjectType_Asset);
    const std::vector<std::string> aliases = {"__TITLE", "__SUBTITLE1", "Code", "Description", "Type", "Condition",
                                              "Address", "Installed", "Department", "Cost Centre"};
    for (const std::string &alias : aliases)
        set.add_columns()->set_alias(alias);
    for (int c = 0; c < set.columns_size(); ++c)
        set.mutable_columns(c)->set_index(c);
    for (int item = 0; item < kItems; ++item) {
        auto *row = set.add_rows();
        auto *key = row->add_columns()->mutable_objectkeyvalue();
        key->set_objecttype(miravolt_api::ObjectType_Asset);
        key->set_int32value(1000 + item);
        const std::vector<QString> &texts = items()[std::size_t(item)];
        row->add_columns()->set_stringvalue(texts[1].toStdString());
        row->add_columns()->set_stringvalue(texts[4].toStdString());
        for (const QString &text : texts)
            row->add_columns()->set_stringvalue(text.toStdString());
    }
    set.set_count(kItems);
    return lists::RecordDataSource::create(set);
}

struct ControllerBuild {
    double totalMs = 0;
    // The longest turn in the UI thread's own time (what work on the thread holds the loop
    // for), and in real time (which adds what other processes of a busy machine take from it).
    double longestTurnMs = 0;
    double longestTurnRealMs = 0;
    std::size_t matched = 0;
};


// The controller fetches the list's rows and reads their texts into its index while the event
// loop runs; a filter text is asked for at once and answered once the index is whole.
ControllerBuild buildThroughController(const std::shared_ptr<lists::RecordDataSource> &source)
{
    lists::FilteredListController controller(lists::filteredListModelFromDataSource(source, {}));
    controller.setFilterToken(QStringLiteral("quayside"));
    ControllerBuild build;
    QElapsedTimer total;
    total.start();
    QElapsedTimer turn;
    turn.start();
    double turnStart = bench_support::threadMs();
    QCoro::Task<void> fetching = controller.fetch();
    controller.filtered();
    build.longestTurnRealMs = double(turn.nsecsElapsed()) / 1e6;
    build.longestTurnMs = bench_support::threadMs() - turnStart;
    while (!fetching.isReady() || controller.isIndexing()) {
        turn.restart();
        turnStart = bench_support::threadMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        build.longestTurnRealMs = std::max(build.longestTurnRealMs, double(turn.nsecsElapsed()) / 1e6);
        build.longestTurnMs = std::max(build.longestTurnMs, bench_support::threadMs() - turnStart);
    }
    build.totalMs = double(total.nsecsElapsed()) / 1e6;
    controller.applyFilter();
    build.matched = controller.filtered().size();
    return build;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The index answers exactly as the scan.
    for (const std::vector<QString> *queries : {&keystrokes(), &shortKeystrokes()}) {
        for (const QString &query : *queries) {
            if (index().matches(query).size() != scan(query)) {
                std::printf("the index and the scan disagree on \"%s\"\n", query.toUtf8().constData());
                return 1;
            }
        }
    }
    const Comparison keys = compare(keystrokes(), 9, 400, 4);
    std::printf("index %.3f ms, scan %.2f ms a pass (medians of 9 rounds taking turns)\n", keys.indexMs, keys.scanMs);
    std::printf("scan / index over %zu keystrokes: %.1fx (goal: at least 20x)\n", keystrokes().size(), keys.ratio);
    const Comparison shortKeys = compare(shortKeystrokes(), 5, 4, 4);
    std::printf("one- and two-character prefixes, scan / index: %.2fx (no goal)\n", shortKeys.ratio);

    const double memory = double(index().memoryUsage()) / (1024.0 * 1024.0);
    std::printf("index memory for %d items: %.1f MiB (goal: at most 20 MiB)\n", kItems, memory);
    const double build = bench_support::bestSeconds(
        [] {
            lists::TrigramIndex fresh([](lists::TrigramIndex::ItemNumber item) { return items()[item]; });
            fresh.addAll(numbers());
            fresh.indexPending();
            benchmark::DoNotOptimize(fresh.length());
        },
        3);
    std::printf("index build of %d items: %.0f ms (no goal)\n", kItems, build * 1000);

    const std::shared_ptr<lists::RecordDataSource> source = loadedList();
    const ControllerBuild controller = buildThroughController(source);
    std::printf("index of a loaded list of %d rows through the controller: %.0f ms in all, \"quayside\" %zu rows; "
                "longest event-loop turn %.1f ms of the UI thread's own time (goal: at most 50 ms), %.1f ms in real "
                "time\n",
                kItems, controller.totalMs, controller.matched, controller.longestTurnMs, controller.longestTurnRealMs);
    const bool met = keys.ratio >= 20 && memory <= 20 && controller.longestTurnMs <= 50;
    return met ? 0 : 1;
}
