// The model download transfer of a 1 GiB file from the fake hub over TLS on
// loopback, from its start to "completed" with the SHA-256 checked in-line,
// against the `curl` command downloading the same file from the same fake
// into the same folder followed by `sync` of that file. Prints our time as a
// multiple of curl's (aim: at most 1.11, that is at least 0.9x its
// throughput) and the peak memory of the process during one transfer, at
// 256 MiB and at 1 GiB, which must not grow with the file's size.
#include "fakes/fake_model_hub.hpp"
#include "image/model_download_run.hpp"
#include "image/model_transfer.hpp"
#include "platform/file_digest.hpp"
#include "ratio_reporter.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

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

void BM_CurlThenSync(benchmark::State& state) {
    const std::string& path = gibibyte();
    const fs::path out = fixture().target(path);
    const std::string command = "curl -sS --fail --noproxy '*' --cacert '" +
                                fixture().certificates.ca_file.string() + "' --resolve '" +
                                fixture().resolve() + "' -o '" + out.string() + "' '" +
                                fixture().url(path) + "' && sync '" + out.string() + "'";
    for (auto _ : state) {
        fs::remove(out);
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_CurlThenSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
    reporter.print_ratios("BM_CurlThenSync/iterations:3/real_time",
                          {"BM_ModelTransfer/iterations:3/real_time"}, 2);
    const std::string quarter = fixture().serve("model-256mib.bin", kFileBytes / 4);
    std::printf("peak memory during one transfer (process, fake hub included): "
                "%.1f MiB at 256 MiB, %.1f MiB at 1 GiB\n",
                peak_mib_during_transfer(quarter, kFileBytes / 4),
                peak_mib_during_transfer(gibibyte(), kFileBytes));
    benchmark::Shutdown();
    return 0;
}
