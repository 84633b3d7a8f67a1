// The long benchmark history at 100,000 valid lines: the list of the last 200
// entries, cold (the first list of a file) and repeated (the file read
// before, nothing appended since), and the import of one new entry, each
// against the floor of reading the same file with `tail -n 200` and `wc -l`.
// The cold list is then measured again against the floor in interleaved
// pairs, so that a loaded machine slows both alike: the medians and the
// median of the pairs' ratios. With --million, one list over 1,000,000 lines
// is timed once and reported too.
#include "history/history_archive.hpp"
#include "history/history_entry_check.hpp"
#include "history/history_fixtures_test.hpp"
#include "ratio_reporter.hpp"
#include "support/temp_app_dir.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using kelvanor::AppHandle;

// Two archives of the same lines: lists that alternate between them find
// nothing read before, as the first list after start does.
kelvanor::test::TempAppDir& temp(int which = 0) {
    static kelvanor::test::TempAppDir dirs[2];
    return dirs[which];
}

// One lock for both archives, as the program holds one: a list of the other
// archive finds nothing it read before.
kelvanor::HistoryArchiveLock& archive() {
    static kelvanor::HistoryArchiveLock lock;
    return lock;
}

AppHandle app(int which = 0) {
    return AppHandle{temp(which).app_data(), nullptr, nullptr};
}

fs::path history_file(int which = 0) {
    return temp(which).app_data() / std::string(kelvanor::kHistoryFileName);
}

// Written line by line, so the generator holds one line at a time.
void write_history(std::size_t lines, int which = 0) {
    fs::create_directories(temp(which).app_data());
    std::ofstream out(history_file(which), std::ios::trunc);
    auto entry =
        *kelvanor::VelmoraBenchmarkHistoryEntry::from_value(kelvanor::test::history_entry_json());
    std::string line;
    for (std::size_t i = 0; i < lines; ++i) {
        entry.id = "bench-" + std::to_string(1'000'000'000 + i);
        entry.created_at_ms = 1'765'000'000'000 + i;
        line.clear();
        kelvanor::write_history_entry_json(entry, line);
        out << line << '\n';
    }
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void list_200(benchmark::State& state, int which) {
    auto page = kelvanor::list_velmora_benchmark_history(app(which), archive(), 200);
    if (!page || page->entries.size() != 200)
        state.SkipWithError("list failed");
    benchmark::DoNotOptimize(page);
}

void BM_List200Cold(benchmark::State& state) {
    int which = 0;
    for (auto _ : state) {
        which = 1 - which;
        list_200(state, which);
    }
}

void BM_List200Repeated(benchmark::State& state) {
    list_200(state, 0);
    for (auto _ : state)
        list_200(state, 0);
}

void BM_ImportOne(benchmark::State& state) {
    auto entry =
        *kelvanor::VelmoraBenchmarkHistoryEntry::from_value(kelvanor::test::history_entry_json());
    // Shared by every repetition: an id never comes back as a duplicate.
    static std::size_t next = 0;
    for (auto _ : state) {
        entry.id = "bench-new-" + std::to_string(next++);
        auto status = kelvanor::import_velmora_benchmark_history(app(), archive(), {entry});
        if (!status || status->imported != 1)
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(status);
    }
}

std::string floor_command(int which = 0) {
    const std::string file = history_file(which).string();
    return "tail -n 200 '" + file + "' >/dev/null && wc -l '" + file + "' >/dev/null";
}

void BM_FloorTailAndCount(benchmark::State& state) {
    const std::string command = floor_command();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("tail or wc failed");
    }
}

BENCHMARK(BM_List200Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List200Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorTailAndCount)->Unit(benchmark::kMillisecond);

void time_one_list(const char* label) {
    const auto start = std::chrono::steady_clock::now();
    auto page = kelvanor::list_velmora_benchmark_history(app(), archive(), 200);
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %.0f ms, %llu entries, %s\n", label, ms,
                static_cast<unsigned long long>(page ? page->total : 0),
                page ? "ok" : page.error().c_str());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each pair: the floor on one archive, then the first list of the other
// (the lock's state then holds the archive just listed, so the list reads
// its file whole).
void compare_cold_list(int pairs) {
    using Clock = std::chrono::steady_clock;
    const auto ms_since = [](Clock::time_point begin) {
        return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    };
    std::vector<double> list_ms, floor_ms, ratios;
    int which = 0;
    for (int i = 0; i < pairs; ++i) {
        which = 1 - which;
        const std::string floor = floor_command(which);
        auto begin = Clock::now();
        if (std::system(floor.c_str()) != 0)
            return;
        floor_ms.push_back(ms_since(begin));
        begin = Clock::now();
        const auto page = kelvanor::list_velmora_benchmark_history(app(which), archive(), 200);
        list_ms.push_back(ms_since(begin));
        if (!page || page->entries.size() != 200)
            return;
        ratios.push_back(list_ms.back() / floor_ms.back());
    }
    std::printf("cold list: %.1f ms, tail -n 200 + wc -l: %.1f ms (medians of %d interleaved "
                "pairs)\n",
                median(list_ms), median(floor_ms), pairs);
    std::printf("cold list / floor = %.1f\n", median(ratios));
}

} // namespace

int main(int argc, char** argv) {
    bool million = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--million") == 0)
            million = true;
    }
    benchmark::Initialize(&argc, argv);
    write_history(100'000, 0);
    write_history(100'000, 1);
    std::printf("history file: %llu bytes\n",
                static_cast<unsigned long long>(fs::file_size(history_file())));
    const long before = peak_rss_kib();
    time_one_list("first list of 100,000 lines");
    std::printf("list peak memory: +%ld KiB over %ld KiB before\n", peak_rss_kib() - before,
                before);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_FloorTailAndCount",
                          {"BM_List200Cold", "BM_List200Repeated", "BM_ImportOne"});
    compare_cold_list(21);
    if (million) {
        write_history(1'000'000, 0);
        time_one_list("one list of 1,000,000 lines");
    }
    benchmark::Shutdown();
    return 0;
}
