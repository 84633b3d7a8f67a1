// The model download transfer of a 1 GiB file from the fake hub over TLS on
// loopback, from its start to "completed" with the SHA-256 checked and the
// partial synced before its rename, against the `curl` command downloading the
// same file from the same fake into the same folder (the anchor), and curl
// followed by `sync` of that file. Prints our throughput as a multiple of
// curl's alone (aim: at least 1.0), from the median of interleaved pairs so a
// loaded machine weighs on both sides alike, and the peak memory of the
// process during one transfer, at 256 MiB and at 1 GiB, which must not grow
// with the file's size.
#include "fakes/fake_model_hub.hpp"
#include "image/model_download_run.hpp"
#include "image/model_transfer.hpp"
#include "platform/file_digest.hpp"
#include "ratio_reporter.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kelvanor;
namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = std::size_t{1} << 30;

struct Bench {
    fs::path root = fs::temp_directory_path() / "kelvanor-bench-model-transfer";
    test::TestCertificates certificates;
    std::unique_ptr<test::FakeModelHub> hub;
    std::map<std::string, std::string> digests; // served path -> SHA-256

    Bench() {
        fs::remove_all(root);
        fs::create_directories(root / "served");
        fs::create_directories(root / "models" / "checkpoints");
        certificates = test::make_test_certificates(root / "tls", {"hub.test"});
        ::setenv("SSL_CERT_FILE", certificates.ca_file.c_str(), 1);
        hub = std::make_unique<test::FakeModelHub>(certificates);
    }
    ~Bench() {
        hub.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // A served file of `bytes`, no two MiB alike.
    std::string serve(const std::string& name, std::size_t bytes) {
        const fs::path file = root / "served" / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::string block(std::size_t{1} << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 2654435761u) >> 13);
        for (std::size_t written = 0; written < bytes; written += block.size()) {
            block[(written >> 20) % block.size()] ^= 0x5a;
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        out.close();
        digests["/" + name] = *sha256_file(file);
        hub->on("/" + name, [file](const test::HubRequest&) {
            test::HubReply reply;
            reply.body_file = file;
            reply.chunk_bytes = 256 * 1024;
            return reply;
        });
        return "/" + name;
    }

    std::string url(const std::string& path) const { return hub->url("hub.test", path); }
    std::string resolve() const { return "hub.test:" + std::to_string(hub->port()) + ":127.0.0.1"; }
    fs::path target(const std::string& path) const {
        return root / "models" / "checkpoints" / path.substr(1);
    }

    // One transfer to "completed"; false when it ended otherwise.
    bool transfer(const std::string& path, std::size_t bytes) {
        CatalogModel model;
        model.id = "bench";
        model.filename = path.substr(1);
        model.size_bytes = bytes;
        model.sha256 = digests.at(path);
        model.download_url = url(path);
        const fs::path final_path = target(path);
        fs::remove(final_path);
        ModelDownloadJob job{final_path,
                             final_path.parent_path() / ("." + model.filename + ".part"), model};
        ImageModelLibraryState state;
        auto flag = state.start(new_model_download_run("imgdl-bench", model, 0, false, 0));
        if (!flag)
            return false;
        ModelTransferEnv env = ModelTransferEnv::product();
        env.trusted_hosts = {"hub.test", "", ""};
        env.resolve = {resolve()};
        download_catalog_model(state, "imgdl-bench", job, **flag, env);
        const auto run = state.get(std::nullopt);
        return run && (*run)["status"] == "completed";
    }
};

Bench& fixture() {
    static Bench instance;
    return instance;
}

const std::string& gibibyte() {
    static const std::string path = fixture().serve("model-1gib.bin", kFileBytes);
    return path;
}

void BM_ModelTransfer(benchmark::State& state) {
    const std::string& path = gibibyte();
    for (auto _ : state) {
        if (!fixture().transfer(path, kFileBytes))
            state.SkipWithError("the transfer did not complete");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_ModelTransfer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::string curl_command(const std::string& path, bool then_sync) {
    const fs::path out = fixture().target(path);
    std::string command = "curl -sS --fail --noproxy '*' --cacert '" +
                          fixture().certificates.ca_file.string() + "' --resolve '" +
                          fixture().resolve() + "' -o '" + out.string() + "' '" +
                          fixture().url(path) + "'";
    if (then_sync)
        command += " && sync '" + out.string() + "'";
    return command;
}

bool curl_once(const std::string& path, bool then_sync) {
    fs::remove(fixture().target(path));
    return std::system(curl_command(path, then_sync).c_str()) == 0;
}

void curl_benchmark(benchmark::State& state, bool then_sync) {
    const std::string& path = gibibyte();
    for (auto _ : state) {
        if (!curl_once(path, then_sync))
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void BM_Curl(benchmark::State& state) {
    curl_benchmark(state, false);
}
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlThenSync(benchmark::State& state) {
    curl_benchmark(state, true);
}
BENCHMARK(BM_CurlThenSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double seconds_of(const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    if (!run())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our throughput over curl's alone, pair by pair in turn, and the median.
void print_interleaved_ratio(int pairs) {
    const std::string& path = gibibyte();
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const double curl = seconds_of([&] { return curl_once(path, false); });
        const double ours = seconds_of([&] { return fixture().transfer(path, kFileBytes); });
        if (curl <= 0 || ours <= 0) {
            std::printf("interleaved pair %d failed\n", i + 1);
            return;
        }
        ratios.push_back(curl / ours);
        std::printf("pair %d: curl alone %.0f ms, verified transfer %.0f ms\n", i + 1, curl * 1000,
                    ours * 1000);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("verified transfer throughput / curl alone (median of %d interleaved pairs) = "
                "%.2fx\n",
                pairs, ratios[ratios.size() / 2]);
}

// The process's peak resident memory over one transfer of `bytes`, in MiB.
double peak_mib_during_transfer(const std::string& path, std::size_t bytes) {
    std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak count
    if (!fixture().transfer(path, bytes))
        return -1;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios(
        "BM_Curl/iterations:3/real_time",
        {"BM_ModelTransfer/iterations:3/real_time", "BM_CurlThenSync/iterations:3/real_time"}, 2);
    print_interleaved_ratio(5);
    const std::string quarter = fixture().serve("model-256mib.bin", kFileBytes / 4);
    std::printf("peak memory during one transfer (process, fake hub included): "
                "%.1f MiB at 256 MiB, %.1f MiB at 1 GiB\n",
                peak_mib_during_transfer(quarter, kFileBytes / 4),
                peak_mib_during_transfer(gibibyte(), kFileBytes));
    benchmark::Shutdown();
    return 0;
}
