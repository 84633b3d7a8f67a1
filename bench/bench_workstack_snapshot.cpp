// The board observer's work once the reply is in: the raw digest and the
// snapshot mapping of a generated board just under the 8 MiB reply cap,
// against the strict JSON read of the same bytes (the floor: the observer
// cannot do less than read the reply once). The mapping must stay a small
// multiple of that read, linear in the reply, and its peak memory near the
// parsed reply's own.
#include "core/json_reader.hpp"
#include "core/sha256.hpp"
#include "ratio_reporter.hpp"
#include "workstack/board_snapshot.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <sys/resource.h>

namespace {

using kelvanor::json;

constexpr std::size_t kBoardBytes = 8 * 1024 * 1024 - 64 * 1024;

// A busy board: 24 lanes, 40 labels, cards with three labels each, one
// acceptance list each with four tasks, and descriptions long enough to fill
// the reply. Written as text piece by piece, so that building it does not
// raise the peak memory the program reports.
std::string generate_board() {
    static const char* kLanes[] = {"Inbox",  "Ready for agent", "En cours", "Bloqué",
                                   "Review", "Done ✅",          "Archive",  "Idées"};
    json lists = json::array();
    for (int i = 0; i < 24; ++i)
        lists.push_back({{"id", "l" + std::to_string(i)},
                         {"name", kLanes[i % 8]},
                         {"type", i % 8 == 6 ? "archive" : "active"},
                         {"position", 65536.0 * (24 - i)}});
    json labels = json::array();
    static const char* kLabels[] = {"destructive",     "Revue humaine", "needs_approval",
                                    "safe-to-execute", "frontend",      "urgent"};
    for (int i = 0; i < 40; ++i)
        labels.push_back({{"id", "lb" + std::to_string(i)}, {"name", kLabels[i % 6]}});

    std::string cards, links, task_lists, tasks;
    const auto append = [](std::string& to, const json& item) {
        to += to.empty() ? "" : ",";
        to += item.dump();
    };
    const std::string description(600, 'd');
    for (int i = 0;
         cards.size() + links.size() + task_lists.size() + tasks.size() < kBoardBytes - 8192; ++i) {
        const std::string id = "c" + std::to_string(i);
        append(cards, {{"id", id},
                       {"listId", "l" + std::to_string(i % 24)},
                       {"name", "Carte de travail numéro " + std::to_string(i)},
                       {"position", (i * 7919) % 100003},
                       {"dueDate", nullptr},
                       {"updatedAt", "2026-07-12T10:00:00.000Z"},
                       {"isClosed", false},
                       {"description", description}});
        for (int k = 0; k < 3; ++k)
            append(links, {{"cardId", id}, {"labelId", "lb" + std::to_string((i + k * 7) % 40)}});
        append(task_lists, {{"id", "t" + id}, {"cardId", id}, {"name", "Critères d'acceptation"}});
        for (int k = 0; k < 4; ++k)
            append(tasks, {{"taskListId", "t" + id}, {"isCompleted", k % 2 == 0}});
    }
    return R"({"item":{"id":"1357","name":"Plateforme","projectId":"9"},"included":{"lists":)" +
           lists.dump() + R"(,"labels":)" + labels.dump() + R"(,"cards":[)" + cards +
           R"(],"cardLabels":[)" + links + R"(],"taskLists":[)" + task_lists + R"(],"tasks":[)" +
           tasks + "]}}";
}

const std::string& board_text() {
    static const std::string text = generate_board();
    return text;
}

const json& board_value() {
    static const json value = *kelvanor::parse_json_strict(board_text());
    return value;
}

void BM_FloorParseStrict(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvanor::parse_json_strict(board_text()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * board_text().size()));
}
BENCHMARK(BM_FloorParseStrict)->Unit(benchmark::kMillisecond);

void BM_DigestAndSnapshot(benchmark::State& state) {
    for (auto _ : state) {
        const std::string digest = kelvanor::sha256_hex(board_text());
        benchmark::DoNotOptimize(kelvanor::map_planka_board_snapshot(board_value(), "1357",
                                                                     "https://p.example", digest));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * board_text().size()));
}
BENCHMARK(BM_DigestAndSnapshot)->Unit(benchmark::kMillisecond);

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string& text = board_text();
    if (text.size() > 8 * 1024 * 1024) {
        std::fprintf(stderr, "generated board past the 8 MiB reply cap\n");
        return 1;
    }
    const long before_parse = peak_rss_kib();
    const json& value = board_value();
    const long after_parse = peak_rss_kib();
    const auto snapshot = kelvanor::map_planka_board_snapshot(value, "1357", "https://p.example",
                                                              kelvanor::sha256_hex(text));
    const long after_map = peak_rss_kib();
    std::printf("board: %zu bytes, %zu cards; snapshot %zu bytes\n", text.size(),
                value["included"]["cards"].size(), snapshot ? snapshot->dump().size() : 0);
    std::printf("peak memory: parsed reply +%ld KiB, snapshot mapping +%ld KiB (over %ld KiB)\n",
                after_parse - before_parse, after_map - after_parse, before_parse);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_FloorParseStrict", {"BM_DigestAndSnapshot"}, 2);
    return 0;
}
