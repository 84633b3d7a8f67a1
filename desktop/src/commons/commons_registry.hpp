#pragma once
// The commons' memory on the PC: one registry document in
// "benchmark-commons/registry-v1.json" holding the rotating pseudonym, one
// entry per exported contribution (with its receipts and server state) and
// the local revocation documents. Every read and every write re-validates
// the whole document, down to each stored contribution and receipt.
//
// Callers hold the BenchmarkCommonsState lock and the file's advisory lock
// from before the load until after their last write.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"
#include "platform/state_file.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvanor {

inline constexpr std::size_t kCommonsRegistryMaxBytes = 2'097'152;
inline constexpr std::size_t kCommonsRegistryMaxExports = 200;
inline constexpr std::size_t kCommonsRegistryMaxRevocations = 200;
inline constexpr std::uint64_t kPseudonymLifetimeMs = 2'592'000'000; // 30 days

// The application-data folder plus "benchmark-commons", created when missing.
Result<std::filesystem::path> benchmark_commons_folder(const AppHandle& app);

// The registry path with its advisory lock held for one operation.
struct CommonsRegistryFile {
    std::filesystem::path path;
    StateFileLock lock;
};
Result<CommonsRegistryFile> open_commons_registry(const AppHandle& app);

// {value: "anon-" + 24 random hex digits, issued_at_ms, expires_at_ms, rotation_days: 30}.
json new_commons_pseudonym(std::uint64_t now_ms);
bool is_commons_pseudonym(std::string_view text);

Result<void> validate_commons_registry(const json& registry);
Result<void> validate_commons_export_entry(const json& entry);

struct CommonsRegistryRead {
    json registry;
    bool must_write = false; // created, restored from nothing, or pseudonym renewed
};
// A missing file comes back from a checked backup; no file and no backup
// give a new registry; an expired pseudonym is renewed.
Result<CommonsRegistryRead> read_commons_registry(const std::filesystem::path& path,
                                                  std::uint64_t now_ms);

// Makes room under the caps, stamps, seals, re-validates, then writes
// through the safe write. The document keeps its stamp and seal even when a
// later step fails.
Result<void> write_commons_registry(const std::filesystem::path& path, json& registry,
                                    std::uint64_t now_ms);

// Reads, and writes back when the read asks for it.
Result<json> load_commons_registry(const std::filesystem::path& path, std::uint64_t now_ms);

// The registry of the application's commons folder, loaded, with its file
// lock held until the value is dropped.
struct LoadedCommonsRegistry {
    CommonsRegistryFile file;
    json registry;
};
Result<LoadedCommonsRegistry> load_commons_registry(const AppHandle& app, std::uint64_t now_ms);

// Index of the newest entry of `exports` matching, scanning from the end.
std::optional<std::size_t> find_active_commons_export(const json& registry,
                                                      std::string_view observation_sha256);
Result<std::size_t> require_commons_export(const json& registry, std::string_view contribution_id,
                                           std::string_view document_sha256);

std::string commons_export_filename(std::string_view contribution_id);
std::string commons_revocation_filename(std::string_view contribution_id);

} // namespace kelvanor
