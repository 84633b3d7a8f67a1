// The file digest of the model library on a 1 GiB file against the system's
// `openssl dgst -sha256` on the same file, in one run, both with the page
// cache warm. Prints our time as a multiple of openssl's (aim: at most 1.1,
// that is at least 0.9x its throughput).
#include "platform/file_digest.hpp"
#include "ratio_reporter.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace kelvanor;

constexpr std::size_t kFileBytes = std::size_t{1} << 30;

const std::filesystem::path& digest_file() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "kelvanor-bench-digest-1gib.bin";
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        std::string block(std::size_t{1} << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 2654435761u) >> 13);
        for (std::size_t written = 0; written < kFileBytes; written += block.size()) {
            block[written % block.size()] ^= 0x5a; // no two blocks alike
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        out.close();
        // One full read so both measured roads start from a warm cache.
        (void)sha256_file(p);
        return p;
    }();
    return path;
}

void BM_Sha256File(benchmark::State& state) {
    const auto& path = digest_file();
    for (auto _ : state) {
        auto digest = sha256_file(path);
        if (!digest)
            state.SkipWithError("the file could not be hashed");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_OpensslDgst(benchmark::State& state) {
    const std::string command = "openssl dgst -sha256 '" + digest_file().string() + "' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("openssl dgst failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_OpensslDgst)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_OpensslDgst/min_time:3.000/real_time",
                          {"BM_Sha256File/min_time:3.000/real_time"});
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(digest_file(), ignored);
    return 0;
}
