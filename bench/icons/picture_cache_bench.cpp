// A picture of the object-type icons drawn again (the cache of decoded pictures) against
// decoding it afresh at the drawn size.
#include "icons/miravolt_icon.h"

#include <QGuiApplication>
#include <QPixmapCache>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

// Times one 16 by 16 picture decoded afresh against the same picture taken from the cache, then
// prints how many times cheaper the cached one is.
const QString inspectionPicture = QStringLiteral("images/icons/inspection.png");

void BM_DecodePictureAtDrawnSize(benchmark::State &state)
{
    for (auto _ : state) {
        // Emptied on every pass, inside the timed loop, since otherwise only the first pass would
        // decode.
        QPixmapCache::clear();
        benchmark::DoNotOptimize(icons::decodedPicture(inspectionPicture, QSize(16, 16)));
    }
}
BENCHMARK(BM_DecodePictureAtDrawnSize)->MinTime(1.0);

void BM_CachedPicture(benchmark::State &state)
{
    QPixmapCache::clear();
    // Fills the cache before the count is read, so this one decode is neither timed nor taken for
    // a miss.
    icons::decodedPicture(inspectionPicture, QSize(16, 16));
    const int decoded = icons::pictureDecodeCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(icons::decodedPicture(inspectionPicture, QSize(16, 16)));
    if (icons::pictureDecodeCount() != decoded)
        state.SkipWithError("a cached picture was decoded again");
}
BENCHMARK(BM_CachedPicture)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    // Must precede the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    // The suffix comes from MinTime(1.0), so changing that means changing this name too.
    const auto decoded = reporter.realTime("BM_DecodePictureAtDrawnSize/min_time:1.000");
    const auto cached = reporter.realTime("BM_CachedPicture/min_time:1.000");
    if (decoded && cached && *cached > 0)
        std::printf("a cached picture costs 1/%.0f of decoding it\n", *decoded / *cached);
    return 0;
}
