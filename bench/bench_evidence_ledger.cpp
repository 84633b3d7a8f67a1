// The ledger at its cap: one append through the command (load, verify,
// append, verify, save with sync) and one full verification, each against
// the floor of hashing the same file bytes once and syncing them once.
#include "core/sha256.hpp"
#include "evidence/evidence_append.hpp"
#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_ledger.hpp"
#include "evidence/evidence_storage.hpp"
#include "evidence/evidence_verification.hpp"

#include "ratio_reporter.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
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

struct Fixture {
    fs::path dir;
    kelvanor::AppHandle app;
    json almost_full; // 499 entries
    json full;        // 500 entries
    std::string almost_full_text;
    std::string full_text;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "kelvanor-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        app.data_dir = dir / "data";
        json ledger = kelvanor::new_evidence_ledger(1).value();
        for (std::uint64_t i = 1; i <= kelvanor::kMaxEvidenceEntries; ++i) {
            auto outcome = kelvanor::append_evidence_core(std::move(ledger), "board_observed",
                                                          board_source(i), 1000 + i);
            if (!outcome)
                std::abort();
            ledger = std::move(outcome->ledger);
            if (i == kelvanor::kMaxEvidenceEntries - 1)
                almost_full = ledger;
        }
        full = std::move(ledger);
        almost_full_text = almost_full.dump(2);
        full_text = full.dump(2);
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

void BM_AppendLastEntry(benchmark::State& state) {
    Fixture& f = fixture();
    auto path = kelvanor::evidence_ledger_path(f.app);
    const kelvanor::AppendEvidenceRequest request{
        std::string(kelvanor::kEvidenceAppendRequestSchema), "board_observed",
        board_source(kelvanor::kMaxEvidenceEntries)};
    for (auto _ : state) {
        state.PauseTiming();
        write_synced(*path, f.almost_full_text);
        state.ResumeTiming();
        auto result = kelvanor::append_evidence_entry(f.app, request);
        if (!result || !(*result)["appended"].get<bool>())
            state.SkipWithError("append failed");
        benchmark::DoNotOptimize(result);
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

// Hashing the whole file once and syncing it once: what any integrity-kept
// file of this size costs at the least.
void BM_FloorHashAndSync(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path path = f.dir / "floor.json";
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvanor::sha256_hex(f.full_text));
        write_synced(path, f.full_text);
    }
}

BENCHMARK(BM_AppendLastEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyAtCap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorHashAndSync)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_FloorHashAndSync", {"BM_AppendLastEntry", "BM_VerifyAtCap"});
    benchmark::Shutdown();
    return 0;
}
