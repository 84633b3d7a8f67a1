// The two local exports at their large sizes, each against its floor:
// - a vault export of 30 compatible models, 500 installed models and a 1 MiB
//   memory note, against writing the same fifteen files' bytes with plain
//   writes into a fresh folder (no sync, no exclusive creation);
// - a snapshot save into a file of 25 records of 256 KiB each (the oldest
//   drops out, so the file keeps its size), against one safe write of the
//   same bytes.
// Every vault is removed outside the timed part, so the disk stays flat.
#include "account/local_snapshots.hpp"
#include "account/obsidian_vault.hpp"
#include "platform/state_file.hpp"
#include "ratio_reporter.hpp"
#include "support/temp_app_dir.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kelvanor;

// The export and the floor both pass this same origin, so the two benchmarks work from the same
// vault content.
constexpr std::string_view kOrigin = "https://kelvanor.example";
// Size that large_snapshot fills a record up to: 256 * 1024 = 262,144 bytes. 25 such records come
// to about 6.25 MiB.
constexpr std::size_t kRecordBytes = 256 * 1024;

// Built on first use and kept until the program exits. The benchmarks share it, so both the
// snapshot save and full_file_bytes write to the one app data folder; each rewrites the full
// snapshot file before it relies on it, so neither depends on what ran earlier.
test::TempAppDir& temp() {
    static test::TempAppDir dir;
    return dir;
}

// One scan serves the vault input and the snapshot records alike, so a change to its size moves
// both measurements.
MachineScan large_scan() {
    MachineScan scan;
    scan.name = "PC Salon (Etage)";
    scan.cpu_name = "AMD Ryzen 9 7950X";
    scan.gpu_name = "NVIDIA GeForce RTX 4090";
    scan.ram_gb = 64;
    scan.vram_gb = 24;
    scan.runtimes = json{{"ollama", {{"installed", true}, {"version", "0.9.0"}}}};
    // The remainder is taken before the product, so the sizes cycle from 4.0 to 4.9: model 17 gets
    // 4.0 + 7 * 0.1 = 4.7.
    for (int i = 0; i < 500; ++i)
        scan.installed_models.push_back(
            {"model-" + std::to_string(i), "8b-q4_K_M", 4.0 + i % 10 * 0.1, "ollama", "Q4_K_M"});
    return scan;
}

// Entries differ only in their number. A count of zero gives an empty array, so a caller that
// takes element 0, as large_snapshot does, must ask for at least one.
json compatible_models(int count) {
    json models = json::array();
    for (int i = 0; i < count; ++i)
        models.push_back({{"name", "Qwen3 " + std::to_string(i)},
                          {"params", "8B"},
                          {"ollama", "qwen3:" + std::to_string(i) + "b"},
                          {"reason", "Bon compromis vitesse et qualite sur cette machine."}});
    return models;
}

VaultInput large_vault_input() {
    VaultInput input;
    input.scan = large_scan();
    input.compatibility =
        json{{"compatibility", {{"score", 88}, {"compatible", compatible_models(30)}}}};
    input.benchmark =
        json{{"model", "qwen3:8b"}, {"estimated_tokens_per_second", 41.5}, {"elapsed_ms", 1800}};
    std::string note;
    // Stops at the first length that reaches 1 MiB, so the note runs over by less than one line:
    // 15,197 lines of 69 bytes make 1,048,593 bytes, 17 more than 1,048,576.
    while (note.size() < 1024 * 1024)
        note += "- Ligne de note machine avec un peu de contexte utile pour Obsidian.\n";
    input.memory_markdown = std::move(note);
    return input;
}

void BM_VaultExport(benchmark::State& state) {
    const VaultInput input = large_vault_input();
    // Incremented before each export, so no two exports share a time; the first one gets
    // 1'765'000'000'001.
    std::uint64_t now_ms = 1'765'000'000'000;
    for (auto _ : state) {
        auto exported = export_obsidian_vault(temp().app_data(), input, kOrigin, ++now_ms);
        // A failed export holds no path to remove, so the loop must be left before exported->path
        // is read below.
        if (!exported) {
            state.SkipWithError(exported.error().c_str());
            break;
        }
        // The removal needs the path of this export, so it has to happen inside the loop; pausing
        // the clock keeps its cost out of the result.
        state.PauseTiming();
        fs::remove_all(exported->path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VaultExport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The content goes out in a single write call, and a short write counts as failure instead of
// being continued. An existing file is truncated first.
bool plain_write(const fs::path& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // close comes first in the condition so that the descriptor is released even when the write
    // failed; with ok first, the short circuit would skip it and leak the descriptor.
    return ::close(fd) == 0 && ok;
}

void BM_FloorFifteenPlainWrites(benchmark::State& state) {
    // The texts are built once, before the loop, so the floor times folder creation and file
    // writes but no rendering.
    const auto files = obsidian_vault_files(large_vault_input(), kOrigin);
    const fs::path folder = temp().root() / "floor-vault";
    for (auto _ : state) {
        fs::create_directory(folder);
        for (const auto& file : files) {
            if (!plain_write(folder / file.name, file.content))
                state.SkipWithError("plain write failed");
        }
        state.PauseTiming();
        // Removing the folder lets the next iteration create it anew and write new files instead
        // of truncating old ones.
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FloorFifteenPlainWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

// A record whose verdict carries enough models to weigh 256 KiB.
LocalSnapshot large_snapshot(std::uint64_t at_ms) {
    json models = json::array();
    LocalSnapshot snapshot{"snapshot-" + std::to_string(at_ms), at_ms, large_scan(), nullptr,
                           nullptr};
    // Measured while the verdict is still null, so this is the weight of the scan and the record's
    // own fields. The few bytes that later wrap the model list are not counted, which makes the
    // record size approximate.
    const std::size_t scan_bytes = serialize_local_snapshot(snapshot).size();
    const json one = compatible_models(1)[0];
    // The extra byte stands for the comma between two array entries.
    const std::size_t entry_bytes = one.dump().size() + 1;
    // Adds copies of one entry while another still fits. An entry takes 115 bytes of compact text,
    // 116 with its comma, so a scan of 40,000 bytes would leave room for 1,915 of them. A scan
    // already over the limit gets none.
    for (std::size_t size = scan_bytes; size + entry_bytes <= kRecordBytes; size += entry_bytes)
        models.push_back(one);
    snapshot.compatibility = json{{"compatibility", {{"score", 88}, {"compatible", models}}}};
    return snapshot;
}

std::vector<LocalSnapshot> full_snapshot_file() {
    std::vector<LocalSnapshot> snapshots;
    // Newest first, each record one millisecond older than the one before. The id is made from the
    // time, so the ids are distinct too.
    for (std::uint64_t i = 0; i < kMaxLocalSnapshots; ++i)
        snapshots.push_back(large_snapshot(1'765'000'000'000 - i));
    return snapshots;
}

void BM_SnapshotSave(benchmark::State& state) {
    // The file must be full before the first timed save; otherwise early saves would write a
    // smaller file than later ones.
    if (!write_local_snapshots(temp().app_data(), full_snapshot_file()))
        std::abort();
    // Only its scan, verdict and benchmark are passed on, so the time 0 given here never reaches
    // the saved file.
    const LocalSnapshot record = large_snapshot(0);
    // Starts after every time in the prepared file, so each saved record is the newest one.
    std::uint64_t now_ms = 1'766'000'000'000;
    for (auto _ : state) {
        auto saved = save_local_snapshot(temp().app_data(), record.scan, record.compatibility,
                                         record.benchmark, [&] { return ++now_ms; });
        if (!saved)
            state.SkipWithError(saved.error().c_str());
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_SnapshotSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes a full save writes, read back from the file it wrote.
std::string full_file_bytes() {
    if (!write_local_snapshots(temp().app_data(), full_snapshot_file()))
        std::abort();
    return test::read_text_file(local_snapshots_path(temp().app_data()));
}

void BM_FloorOneSafeWrite(benchmark::State& state) {
    // Read before the loop, so building the records and reading the file back stay untimed.
    const std::string bytes = full_file_bytes();
    const fs::path target = temp().root() / "floor-snapshots.json";
    for (auto _ : state) {
        if (!safe_write_file(target, bytes))
            state.SkipWithError("safe write failed");
    }
}
BENCHMARK(BM_FloorOneSafeWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Built here only to report sizes. The full_file_bytes call below also writes the snapshot
    // file, which BM_SnapshotSave writes again for itself.
    const auto files = obsidian_vault_files(large_vault_input(), kOrigin);
    std::size_t vault_bytes = 0;
    for (const auto& file : files)
        vault_bytes += file.content.size();
    std::printf("vault: %zu files, %zu bytes; snapshot file: %zu bytes\n", files.size(),
                vault_bytes, full_file_bytes().size());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // UseRealTime appends "/real_time" to a benchmark's name, so these strings must change
    // together with the registrations above.
    reporter.print_ratios("BM_FloorFifteenPlainWrites/real_time", {"BM_VaultExport/real_time"});
    reporter.print_ratios("BM_FloorOneSafeWrite/real_time", {"BM_SnapshotSave/real_time"});
    benchmark::Shutdown();
    return 0;
}
