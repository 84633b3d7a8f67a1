#pragma once
// The vault: at most one hidden suite, in "tolvenar-hidden-suite-v1.json" of
// the application-data folder (0600, written through the safe write). Seeds
// leave it only through load_hidden_suite_for_run, and only to backend code;
// no answer or error of these functions holds a seed, a check id, the nonce
// or the file's path.
//
// Every access holds the vault's process-wide lock (broken for good when a
// holder throws) and the file's advisory lock, for the file work and the
// document building only: a caller runs its evaluation after the lock is
// released.
#include "core/json_decode.hpp"
#include "core/poisoning_lock.hpp"
#include "core/result.hpp"
#include "platform/state_file.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kHiddenSuiteFileName = "tolvenar-hidden-suite-v1.json";
inline constexpr std::size_t kHiddenSuiteMaxBytes = 65536;
inline constexpr std::string_view kHiddenSuiteSealRequestSchema =
    "kelvanor.tolvenar_hidden_suite_seal_request.v1";
inline constexpr std::string_view kHiddenSuiteSealResultSchema =
    "kelvanor.tolvenar_hidden_suite_seal_result.v1";
inline constexpr std::string_view kHiddenSuiteStatusSchema =
    "kelvanor.tolvenar_hidden_suite_status.v1";

// The process-wide lock over the vault's three files.
struct HiddenSuiteVault {
    PoisoningLock<> lock;
};

struct SealHiddenSuiteRequest {
    std::string schema;
    std::string benchmark_id;
    std::optional<std::uint64_t> hidden_seed_count;
    std::optional<bool> replace_existing;
    static Result<SealHiddenSuiteRequest> from_value(const json& value);
};

// What a run needs of the suite, held in memory only and never written.
struct HiddenSuiteRunInputs {
    std::string suite_id;
    std::string suite_digest;
    std::string receipt_digest;
    std::vector<std::uint64_t> hidden_seeds; // stored order
    std::uint64_t private_checks_total = 5;
};

// The world the vault touches, injected so tests can draw fixed seeds, stop a
// clear halfway or fix the clock.
struct HiddenSuiteVaultEdges {
    std::function<void(std::span<std::uint8_t>)> fill_random;
    std::function<std::uint64_t()> now_ms;
    PathRemover remove; // empty: the real unlink
};
HiddenSuiteVaultEdges real_hidden_suite_vault_edges();

// `data_dir` is the application-data folder (empty when unknown).
Result<json> seal_hidden_suite(HiddenSuiteVault& vault, const std::filesystem::path& data_dir,
                               const SealHiddenSuiteRequest& request,
                               const HiddenSuiteVaultEdges& edges);
Result<json> hidden_suite_vault_status(HiddenSuiteVault& vault,
                                       const std::filesystem::path& data_dir);
Result<json> clear_hidden_suite(HiddenSuiteVault& vault, const std::filesystem::path& data_dir,
                                const PathRemover& remove = {});

// The stored suite's public receipt; nullopt when no suite is stored.
Result<std::optional<json>> current_hidden_suite_receipt(HiddenSuiteVault& vault,
                                                         const std::filesystem::path& data_dir);
// The private material for one run; nullopt when no suite is stored.
Result<std::optional<HiddenSuiteRunInputs>>
load_hidden_suite_for_run(HiddenSuiteVault& vault, const std::filesystem::path& data_dir);

// The status document for a receipt (exists true) or for none.
json hidden_suite_status(const std::optional<json>& receipt);

} // namespace kelvanor
