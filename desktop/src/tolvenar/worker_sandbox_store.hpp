#pragma once
// The worker sandbox root: at most one active batch, named by `active.json`
// (a copy of its sealed manifest, swapped through a backup), and the three
// page commands that prepare, check and clear it. Every command and every
// pilot hand-off holds the one sandbox lock for its whole file work.
#include "core/json_reader.hpp"
#include "core/poisoning_lock.hpp"
#include "core/result.hpp"
#include "tolvenar/worker_sandbox_documents.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kelvanor {

// Broken for the rest of the process when a holder ends abnormally.
using WorkerSandboxLock = PoisoningLock<>;

struct WorkerSandboxSetup {
    std::filesystem::path app_data;
    StarterSet starters;
    // The compiler's check of the compile result the page hands back.
    std::function<Result<void>(const json&)> validate_compile_result;
    std::function<std::uint64_t()> now_ms;
};

struct PrepareTolvenarWorkerSandboxRequest {
    std::string schema;
    json tolvenar_result;
    std::optional<bool> replace_existing;

    static Result<PrepareTolvenarWorkerSandboxRequest> from_value(const json& value);
};

std::filesystem::path worker_sandboxes_root(const std::filesystem::path& app_data);

// Runs `work` under the lock; "Verrou des workspaces Tolvenar indisponible."
// once it is broken.
Result<json> with_sandbox_lock(WorkerSandboxLock& lock, const std::function<Result<json>()>& work);

// Writes `value` as the new target through a temporary, keeping the old one
// as `backup` (which the caller removes).
Result<void> replace_file_with_backup(const std::filesystem::path& target,
                                      const std::filesystem::path& backup, const json& value,
                                      std::uint64_t now_ms);

// The active manifest (restored from its backup when needed), or nothing.
Result<std::optional<json>> read_active_sandbox_batch(const std::filesystem::path& root,
                                                      const StarterSet& starters);

// The three commands' answers, written in their declared member order.
Result<std::string>
prepare_tolvenar_worker_sandbox(const PrepareTolvenarWorkerSandboxRequest& request,
                                WorkerSandboxLock& lock, const WorkerSandboxSetup& setup);
Result<std::string> get_tolvenar_worker_sandbox_status(WorkerSandboxLock& lock,
                                                       const WorkerSandboxSetup& setup);
Result<std::string> clear_tolvenar_worker_sandbox(WorkerSandboxLock& lock,
                                                  const WorkerSandboxSetup& setup);

} // namespace kelvanor
