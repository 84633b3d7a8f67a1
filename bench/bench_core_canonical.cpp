// Canonical text plus digest of a 1 MiB mixed document, against SHA-256 of
// the same bytes alone: the second is the floor the first cannot beat, and
// the printed ratio shows what writing the text costs on top of it.
#include "core/canonical_json.hpp"
#include "core/json_reader.hpp"
#include "core/sha256.hpp"
#include "ratio_reporter.hpp"

#include <benchmark/benchmark.h>
#include <iostream>

namespace {

using kelvanor::json;

json mixed_document(std::size_t target_bytes) {
    json doc = json::object();
    json& entries = doc["entries"] = json::array();
    for (std::uint64_t i = 0; kelvanor::canonical_text(doc).size() < target_bytes; ++i) {
        for (int k = 0; k < 64; ++k, ++i) {
            entries.push_back({
                {"id", "entry-" + std::to_string(i)},
                {"count", i},
                {"delta", -static_cast<std::int64_t>(i % 97)},
                {"ratio", static_cast<double>(i) / 7.0},
                {"tiny", 1.5e-7 * static_cast<double>(i + 1)},
                {"flag", i % 2 == 0},
                {"note", i % 5 == 0 ? json(nullptr) : json("ligne é\t\"citée\"\n/chemin")},
                {"tags", {"a", "b", i % 3}},
                {"nested", {{"z", 1}, {"B", {{"y", 2.5}, {"x", nullptr}}}}},
            });
        }
    }
    return doc;
}

// The tree as code builds it: each entry's nodes lie among the temporaries
// its building left.
const json& built_document() {
    static const json doc = mixed_document(1 << 20);
    return doc;
}

// The tree as a stored document is checked: read back from its text, so its
// nodes lie in the order the reader met them.
const json& document() {
    static const json doc =
        kelvanor::parse_json_strict(kelvanor::canonical_text(built_document())).value();
    return doc;
}

void digest_loop(benchmark::State& state, const json& doc) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvanor::canonical_document_digest(doc));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kelvanor::canonical_text(doc).size()));
}

void BM_CanonicalTextAndDigest(benchmark::State& state) {
    digest_loop(state, document());
}
BENCHMARK(BM_CanonicalTextAndDigest)->Unit(benchmark::kMillisecond);

void BM_CanonicalTextAndDigestBuiltTree(benchmark::State& state) {
    digest_loop(state, built_document());
}
BENCHMARK(BM_CanonicalTextAndDigestBuiltTree)->Unit(benchmark::kMillisecond);

void BM_Sha256Floor(benchmark::State& state) {
    const std::string bytes = kelvanor::canonical_text(document());
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvanor::sha256(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Sha256Floor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::cout << "document: " << kelvanor::canonical_text(document()).size() << " bytes\n";
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_Sha256Floor",
                          {"BM_CanonicalTextAndDigest", "BM_CanonicalTextAndDigestBuiltTree"});
    benchmark::Shutdown();
    return 0;
}
