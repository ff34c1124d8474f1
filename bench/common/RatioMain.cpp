#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace benchratio {
namespace {

struct Pair {
    std::string run, baseline, goal;
};

std::vector<Pair>& pairs()
{
    static std::vector<Pair> registered;
    return registered;
}

// The console table as usual, and each run's bytes per second kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                failures_.push_back(run.benchmark_name() + ": " + run.error_message);
            const std::string name = pairName(run);
            ran_.insert(name);
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end())
                continue;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    medians_[name] = double(rate->second);
            } else {
                rates_[name] = double(rate->second);
            }
        }
    }

    void printRatios()
    {
        if (pairs().empty())
            return;
        std::printf("\n%-48s %-40s %8s  %s\n", "run", "baseline (same run)", "ratio", "goal");
        for (const Pair& pair : pairs()) {
            const std::map<std::string, double>& rates = ratesOf(pair);
            const auto run = rates.find(pair.run);
            const auto baseline = rates.find(pair.baseline);
            if (run == rates.end() || baseline == rates.end() || baseline->second <= 0) {
                // Filtered out of this run, or run without a figure: a ratio that could not be computed.
                if (ran_.count(pair.run) != 0 && ran_.count(pair.baseline) != 0)
                    failures_.push_back(pair.run + " / " + pair.baseline + ": no ratio, one side has no rate");
                continue;
            }
            std::printf("%-48s %-40s %8.3f  %s\n", pair.run.c_str(), pair.baseline.c_str(),
                        run->second / baseline->second, pair.goal.c_str());
        }
        std::fflush(stdout);
    }

    // Why the run cannot stand as a measurement; empty when every benchmark reported its figure.
    const std::vector<std::string>& failures() const { return failures_; }

private:
    // A bench repeated names its runs with the count of repetitions; a pair names them without it.
    static std::string pairName(const Run& run)
    {
        benchmark::BenchmarkName name = run.run_name;
        name.repetitions.clear();
        return name.str();
    }
    // One slow repetition (a sync that waited for the disk) must not decide a ratio: a pair repeated on both sides
    // is compared by its medians, one measured once by its single figures.
    const std::map<std::string, double>& ratesOf(const Pair& pair) const
    {
        return medians_.count(pair.run) != 0 && medians_.count(pair.baseline) != 0 ? medians_ : rates_;
    }

    std::map<std::string, double> rates_;
    std::map<std::string, double> medians_;
    std::set<std::string> ran_;
    std::vector<std::string> failures_;
};

} // namespace

bool compare(const std::string& run, const std::string& baseline, const std::string& goal)
{
    pairs().push_back({run, baseline, goal});
    return true;
}

} // namespace benchratio

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    // A benchmark that no longer measures must not pass for one that does: its work failed, or its ratio could not
    // be computed.
    for (const std::string& failure : reporter.failures())
        std::fprintf(stderr, "benchmark failed: %s\n", failure.c_str());
    return reporter.failures().empty() ? 0 : 1;
}
