#pragma once

// What every benchmark program needs to check itself against the baseline of its own run: the
// times of the benchmarks by name, and a plain best-of timer for steps outside the library.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench_support {

// A console reporter that also keeps each benchmark's time per iteration, in the benchmark's
// own unit, under its full name ("BM_RecordUpdated/300").
class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // None when the benchmark did not run (a filtered run).
    std::optional<double> realTime(const std::string &name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? std::nullopt : std::optional<double>(it->second.real);
    }
    std::optional<double> cpuTime(const std::string &name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? std::nullopt : std::optional<double>(it->second.cpu);
    }

private:
    struct Times {
        double real = 0;
        double cpu = 0;
    };
    std::map<std::string, Times> m_times;
};

// Runs the benchmarks the command line selects.
inline void runBenchmarks(int &argc, char **argv, benchmark::BenchmarkReporter *reporter = nullptr)
{
    benchmark::Initialize(&argc, argv);
    if (reporter)
        benchmark::RunSpecifiedBenchmarks(reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// The shortest of `rounds` runs of `run`, in seconds.
template <typename F>
double bestSeconds(F run, int rounds)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The median of `values` (the upper one of an even count).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The calling thread's own time so far, in milliseconds: what work on the thread takes, without
// what other processes of a busy machine take from it meanwhile.
inline double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

} // namespace bench_support
