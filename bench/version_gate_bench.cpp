// A version gate on a connected session against comparing the two version texts as strings.
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/session/session_info.h"
#include "api/session/version_gates.h"

#include <QCoreApplication>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

api::MiravoltApiSession session()
{
    auto summary = std::make_shared<miravolt_api::SessionSummary>();
    // Has to stay newer than the "4.3.10" that the gate is asked for, or the check after the timed
    // loop fails.
    summary->set_apiversion("4.4.3");
    return api::MiravoltApiSession(api::MiravoltApiSession::Fields{
        .sessionInfo = api::SessionInfo(QUrl(QStringLiteral("https://services.example.org")),
                                        QUrl(QStringLiteral("https://id.example.org")), QStringLiteral("dev1"),
                                        QStringLiteral("ann@example.org"), QStringLiteral("D1"), QStringLiteral("A1")),
        .accessToken = QStringLiteral("T"),
        .summary = summary,
    });
}

void BM_StringEquality(benchmark::State &state)
{
    std::string expected = "4.3.10";
    std::string actual = "4.4.3";
    for (auto _ : state) {
        // Makes the compiler treat both texts as possibly changed in each iteration; otherwise it
        // could work out the comparison once or drop it. The lengths differ, 6 against 5
        // characters, so equality can be decided without reading the text.
        benchmark::DoNotOptimize(expected);
        benchmark::DoNotOptimize(actual);
        benchmark::DoNotOptimize(expected == actual);
    }
}
BENCHMARK(BM_StringEquality);

void BM_EqualOrNewerThanApiVersion(benchmark::State &state)
{
    // Static because the installed function returns its address and may be called after this
    // benchmark has returned. It is also built just once, however often the library calls the
    // benchmark.
    static const api::MiravoltApiSession current = session();
    api::SessionDependencies dependencies;
    dependencies.currentApiSession = [] { return &current; };
    api::SessionDependencies::install(dependencies);
    for (auto _ : state)
        benchmark::DoNotOptimize(api::equalOrNewerThanApiVersion("4.3.10"));
    // Checked outside the timed loop. The minor number decides, 4 over 3, so the patch numbers 3
    // and 10 do not count.
    if (!api::equalOrNewerThanApiVersion("4.3.10"))
        state.SkipWithError("the gate should be open on 4.4.3");
}
BENCHMARK(BM_EqualOrNewerThanApiVersion);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench_support::runBenchmarks(argc, argv);
    return 0;
}
