// The compass arm of the ledger's claims step on a 10 MiB compass, its
// owner's validator stubbed, against the floor of one canonical digest of
// the same document: the arm reads its source by pointer only, so it must
// cost far less than a single pass over the document.
#include "core/canonical_json.hpp"
#include "evidence/tolvenar_stack_claims.hpp"

#include "ratio_reporter.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

using kelvanor::json;

constexpr std::size_t kCompassBytes = 10 * 1024 * 1024;

json lens(std::initializer_list<char> digits) {
    json rows = json::array();
    for (const char digit : digits)
        rows.push_back({{"plan_digest", std::string(64, digit)}, {"rank", rows.size() + 1}});
    return {{"arrangements", std::move(rows)}};
}

// A compass whose embedded scoreboard carries rows until the compact text
// reaches 10 MiB: the size the ledger accepts for one source.
json ten_mib_compass() {
    json arrangements = json::array();
    json compass = {
        {"schema", "kelvanor.tolvenar_stack_compass.v1"},
        {"contract_version", "2026-07-29"},
        {"compiled_at_ms", 1'785'000'000'300ULL},
        {"status", "monthly_compass_ready"},
        {"scope",
         {{"benchmark_id", "vodavo-dizu-v1"},
          {"task_id", "vodavo-dizu-greenfield-v1"},
          {"task_family", "greenfield_browser_game"}}},
        {"source_ref", {{"scoreboard_digest", std::string(64, '6')}}},
        {"readiness", {{"eligible_arrangements", 3}, {"excluded_arrangements", 0}}},
        {"lenses",
         {{"minimum_declared_monthly_commitment", lens({'3', '5'})},
          {"fastest_wall_clock", lens({'4', '3', '5'})},
          {"highest_autonomy", lens({'5'})},
          {"highest_observed_reliability", lens({'3'})},
          {"pareto_shortlist",
           {{"plan_digests", json::array({std::string(64, '3'), std::string(64, '4')})}}}}},
        {"anti_fomo",
         {{"lower_declared_commitment_passed_objective_gate", true},
          {"more_expensive_not_proven_necessary_for_objective_pass", true}}},
        {"integrity", {{"digest", std::string(64, '7')}}},
    };
    const json row = {{"plan_digest", std::string(64, 'a')},
                      {"attempts_recorded", 5},
                      {"runs_recorded", 4},
                      {"failure_receipts_recorded", 1},
                      {"target_runs", 5},
                      {"arrangement", {{"lane", "hybrid"}, {"tools", {"codex", "ollama"}}}},
                      {"median_elapsed_ms", 1'800'000},
                      {"observed_reliability", 0.8}};
    const std::size_t row_bytes = row.dump().size() + 1;
    const std::size_t base = compass.dump().size();
    for (std::size_t size = base; size + row_bytes <= kCompassBytes; size += row_bytes)
        arrangements.push_back(row);
    compass["evidence"] = {{"scoreboard", {{"arrangements", std::move(arrangements)}}}};
    return compass;
}

const json& compass() {
    static const json document = ten_mib_compass();
    return document;
}

const kelvanor::EvidenceSourceValidator kStubbedOwner = [](const json&) -> kelvanor::Result<void> {
    return {};
};

void BM_CompassArm(benchmark::State& state) {
    const json& document = compass(); // built before the clock runs
    for (auto _ : state) {
        auto claims = kelvanor::tolvenar_stack_compass_claims(kStubbedOwner, document);
        if (!claims)
            state.SkipWithError("compass arm refused the document");
        benchmark::DoNotOptimize(claims);
    }
}

void BM_FloorCanonicalDigest(benchmark::State& state) {
    const json& document = compass();
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvanor::canonical_document_digest(document));
}

BENCHMARK(BM_CompassArm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorCanonicalDigest)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("compass: %zu bytes\n", compass().dump().size());
    reporter.print_ratios("BM_FloorCanonicalDigest", {"BM_CompassArm"}, 6);
    benchmark::Shutdown();
    return 0;
}
