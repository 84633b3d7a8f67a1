// One append through the command at 10, 100 and 500 entries, up to the
// reply text the page receives, one read and one full verification at the
// cap, each against the floor of hashing the same file bytes once and
// syncing them once. The append runs as in use: the program wrote the file
// last, through the append before it, so it starts from the verified tip that
// append left; the same append after the file changed under the program
// reads and checks the whole chain first.
#include "core/sha256.hpp"
#include "evidence/evidence_append.hpp"
#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_ledger.hpp"
#include "evidence/evidence_storage.hpp"
#include "evidence/evidence_verification.hpp"

#include "ratio_reporter.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using kelvanor::json;
namespace fs = std::filesystem;

json board_source(std::uint64_t n) {
    return {{"schema", "kelvanor.board_observer_result.v1"},
            {"read_only", true},
            {"credential_persisted", false},
            {"raw_payload_returned", false},
            {"snapshot",
             {{"schema", "kelvanor.board_snapshot.v1"},
              {"permissions", {{"write_board", false}}},
              {"privacy", {{"api_key_returned", false}, {"raw_descriptions_returned", false}}},
              {"evidence", {{"source_response_sha256", std::string(64, 'a')}}},
              {"counts", {{"lanes", 4}, {"cards", n}, {"incomplete_contracts", 1}}},
              {"states", {{"ready_for_agent", 2}}},
              {"warnings", json::array({"w"})}}}};
}

constexpr std::uint64_t kSizes[] = {10, 100, kelvanor::kMaxEvidenceEntries};

struct Fixture {
    fs::path dir;
    kelvanor::AppHandle app;
    json full; // 500 entries
    // By entry count, for each size and the two counts below it: the file text.
    std::map<std::uint64_t, std::string> text_with;
    // The ledger's lock and arms, as the program's composition holds them.
    kelvanor::EvidenceLedgerState ledger_state;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "kelvanor-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        app.data_dir = dir / "data";
        const auto kept = [](std::uint64_t count) {
            return std::any_of(std::begin(kSizes), std::end(kSizes), [&](std::uint64_t size) {
                return count + 2 >= size && count <= size;
            });
        };
        json ledger = kelvanor::new_evidence_ledger(1).value();
        for (std::uint64_t i = 1; i <= kelvanor::kMaxEvidenceEntries; ++i) {
            if (kept(i - 1))
                text_with[i - 1] = ledger.dump(2);
            auto outcome = kelvanor::append_evidence_core(
                std::move(ledger), "board_observed", board_source(i), 1000 + i, ledger_state.arms);
            if (!outcome)
                std::abort();
            ledger = std::move(outcome->ledger);
        }
        text_with[kelvanor::kMaxEvidenceEntries] = ledger.dump(2);
        full = std::move(ledger);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void write_synced(const fs::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
}

enum class Tip { own_append, file_changed };

kelvanor::AppendEvidenceRequest board_request(std::uint64_t n) {
    return {std::string(kelvanor::kEvidenceAppendRequestSchema), "board_observed", board_source(n)};
}

bool appended(const kelvanor::Result<std::string>& reply) {
    return reply && reply->starts_with("{\"appended\":true,");
}

// Adds entry N to a ledger of N - 1 entries.
void append_at(benchmark::State& state, Tip tip) {
    Fixture& f = fixture();
    const auto entries = static_cast<std::uint64_t>(state.range(0));
    auto path = kelvanor::evidence_ledger_path(f.app);
    const auto previous = board_request(entries - 1);
    const auto request = board_request(entries);
    for (auto _ : state) {
        state.PauseTiming();
        if (tip == Tip::own_append) {
            // Entry N - 1 appended by the program: what that append leaves
            // (the old tip dropped, the heap's freed blocks) stays out of the
            // measure, as it does between two appends in use.
            write_synced(*path, f.text_with.at(entries - 2));
            if (!appended(kelvanor::append_evidence_entry(f.app, previous, f.ledger_state.env())))
                state.SkipWithError("previous append failed");
        } else {
            write_synced(*path, f.text_with.at(entries - 1));
        }
        state.ResumeTiming();
        auto result = kelvanor::append_evidence_entry(f.app, request, f.ledger_state.env());
        if (!appended(result))
            state.SkipWithError("append failed");
        benchmark::DoNotOptimize(result);
    }
}

void BM_Append(benchmark::State& state) {
    append_at(state, Tip::own_append);
}
void BM_AppendAfterChange(benchmark::State& state) {
    append_at(state, Tip::file_changed);
}

// The read the panel makes when it opens, of a file the program did not
// write last: the whole chain checked, and the tip the next append starts
// from taken.
void BM_ReadAfterChange(benchmark::State& state) {
    Fixture& f = fixture();
    const auto entries = static_cast<std::uint64_t>(state.range(0));
    auto path = kelvanor::evidence_ledger_path(f.app);
    for (auto _ : state) {
        state.PauseTiming();
        write_synced(*path, f.text_with.at(entries));
        state.ResumeTiming();
        auto ledger = kelvanor::get_evidence_ledger_text(f.app, f.ledger_state.env());
        if (!ledger)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(ledger);
    }
}

void BM_VerifyAtCap(benchmark::State& state) {
    const json& ledger = fixture().full;
    for (auto _ : state) {
        auto verdict = kelvanor::check_evidence_ledger_contract(ledger);
        if (!verdict)
            state.SkipWithError("verification failed");
        benchmark::DoNotOptimize(verdict);
    }
}

// Hashing the whole file of N entries once and syncing it once: what any
// integrity-kept file of this size costs at the least.
void BM_FloorHashAndSync(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string& text = f.text_with.at(static_cast<std::uint64_t>(state.range(0)));
    const fs::path path = f.dir / "floor.json";
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvanor::sha256_hex(text));
        write_synced(path, text);
    }
}

BENCHMARK(BM_Append)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendAfterChange)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAfterChange)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyAtCap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorHashAndSync)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"10", "100", "500"}) {
        const std::string suffix = std::string("/") + size;
        reporter.print_ratios(
            "BM_FloorHashAndSync" + suffix,
            {("BM_Append" + suffix).c_str(), ("BM_AppendAfterChange" + suffix).c_str()});
    }
    // The cost of an entry already in the chain: flat when this stays near 1.
    // The file is rewritten whole, so the floor's own growth bounds it below.
    std::printf("append at 500 over append at 100, and the floor's:\n");
    reporter.print_ratios("BM_Append/100", {"BM_Append/500"}, 2);
    reporter.print_ratios("BM_FloorHashAndSync/100", {"BM_FloorHashAndSync/500"}, 2);
    reporter.print_ratios("BM_FloorHashAndSync/500", {"BM_ReadAfterChange/500", "BM_VerifyAtCap"});
    benchmark::Shutdown();
    return 0;
}
