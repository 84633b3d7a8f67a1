#pragma once
// The background transfer of one model download run. After the user's
// consent the install start registers a run and hands this task the run id,
// the plan's job and the run's cancel flag; nothing awaits it. It brings the
// pinned file over HTTPS into the managed partial (resuming a kept one),
// hashes it in-line, checks the exact size and SHA-256, and moves it to its
// final name without ever replacing a file. Every outcome, progress included,
// is written into the run record of ImageModelLibraryState, which the page
// polls; the state's lock is taken for single updates only.
#include "core/result.hpp"
#include "image/comfyui_install_plan.hpp"
#include "image/image_states.hpp"
#include "image/model_source_trust.hpp"
#include "platform/runtime.hpp"
#include "platform/unique_fd.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvanor {

// What the transfer takes from the world beyond the job: the trusted hosts,
// the client's resolve option (tests reach their redirect names on
// 127.0.0.1 through it; empty in the product), the two clocks, and the one
// sync of the complete partial before it is verified and renamed.
struct ModelTransferEnv {
    TrustedModelHosts trusted_hosts;
    std::vector<std::string> resolve;
    std::function<std::uint64_t()> wall_ms;                               // completed_at_ms
    std::function<std::chrono::steady_clock::time_point()> monotonic_now; // progress pacing
    std::function<IoResult<void>(const UniqueFd&)> sync_partial;

    static ModelTransferEnv product();
};

// The task body: runs until the run ends and records every outcome in the
// run whose id is `run_id`. It blocks on the network and the disk, so it runs
// on the blocking pool (see spawn_catalog_model_download).
void download_catalog_model(ImageModelLibraryState& state, const std::string& run_id,
                            const ModelDownloadJob& job, const std::atomic<bool>& cancel,
                            const ModelTransferEnv& env);

// Starts download_catalog_model detached on `pool`, keeping the state and
// the flag alive until it ends.
void spawn_catalog_model_download(BlockingPool& pool, std::shared_ptr<ImageModelLibraryState> state,
                                  std::string run_id, ModelDownloadJob job,
                                  std::shared_ptr<std::atomic<bool>> cancel,
                                  ModelTransferEnv env = ModelTransferEnv::product());

} // namespace kelvanor
