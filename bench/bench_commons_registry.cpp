// The commons registry at its worst: 200 revocation documents and as many
// exports as the 2 MiB cap lets in, each revoked here after the maker's
// service accepted and withdrew it, so holding every receipt (200 such
// entries would not fit: the byte cap binds first). One load re-validates
// everything, down to each contribution and receipt; the floor is one
// SHA-256 of the same bytes.
#include "commons/commons_fixtures_test.hpp"
#include "commons/commons_revocation.hpp"
#include "core/sha256.hpp"
#include "ratio_reporter.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using kelvanor::json;
namespace fs = std::filesystem;

using kelvanor::test::kNow;

// A measurement of an ordinary machine; every one a distinct observation.
json contribution(std::uint64_t i) {
    auto r = kelvanor::test::commons_request(kNow - 1 - i);
    r.benchmark.model = "qwen3:" + std::to_string(i) + "b-instruct-q4_K_M";
    return kelvanor::build_commons_contribution(r, kelvanor::test::kPseudonym, kNow + 1, kNow)
        .value()
        .document;
}

// Accepted and withdrawn by the service, then revoked here: every receipt.
json worst_entry(std::uint64_t i) {
    json entry = kelvanor::test::commons_export_entry(contribution(i));
    entry["server_submission_receipt"] = kelvanor::test::server_submission_receipt(entry);
    entry["server_revocation_receipt"] = kelvanor::test::server_revocation_receipt(entry);
    entry["server_submitted_at_ms"] = kNow;
    entry["server_revoked_at_ms"] = kNow;
    return kelvanor::test::revoked_entry(std::move(entry));
}

struct Fixture {
    fs::path dir;
    fs::path path;
    std::string text;
    std::size_t exports = 0;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "kelvanor-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        path = dir / "registry-v1.json";
        json registry = kelvanor::test::commons_registry();
        for (std::uint64_t i = 0; i < kelvanor::kCommonsRegistryMaxExports; ++i) {
            json entry = worst_entry(i);
            registry["revocations"].push_back(kelvanor::build_commons_revocation(
                                                  entry["contribution_id"].get<std::string>(),
                                                  entry["observation_sha256"].get<std::string>(),
                                                  entry["document_sha256"].get<std::string>(), kNow)
                                                  .value());
            registry["exports"].push_back(std::move(entry));
        }
        // Entries holding a server receipt never make room for others, so
        // the oldest are left out until the registry fits.
        while (!kelvanor::write_commons_registry(path, registry, kNow)) {
            if (registry["exports"].empty())
                std::abort();
            registry["exports"].erase(registry["exports"].begin());
        }
        exports = registry["exports"].size();
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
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

void BM_LoadAndValidateRegistry(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto read = kelvanor::read_commons_registry(f.path, kNow);
        if (!read || read->must_write)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(read);
    }
}

void BM_FloorSha256(benchmark::State& state) {
    const std::string& text = fixture().text;
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvanor::sha256_hex(text));
}

BENCHMARK(BM_LoadAndValidateRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSha256)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_FloorSha256", {"BM_LoadAndValidateRegistry"});
    std::printf("worst-case registry: %zu exports, %zu bytes (cap %zu)\n", fixture().exports,
                fixture().text.size(), kelvanor::kCommonsRegistryMaxBytes);
    benchmark::Shutdown();
    return 0;
}
