#pragma once
// Prints each run as usual and keeps its time, so a benchmark program can
// end with each measured road's time as a multiple of its floor.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace kelvanor::bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // `decimals` for roads far cheaper than their floor, whose ratio would
    // otherwise print as 0.0.
    void print_ratios(const std::string& floor_name, std::initializer_list<const char*> names,
                      int decimals = 1) const {
        const auto floor = seconds_.find(floor_name);
        if (floor == seconds_.end() || floor->second <= 0)
            return;
        for (const char* name : names) {
            const auto it = seconds_.find(name);
            if (it != seconds_.end())
                std::printf("%s / floor = %.*f\n", name, decimals, it->second / floor->second);
        }
    }

  private:
    std::map<std::string, double> seconds_;
};

} // namespace kelvanor::bench
