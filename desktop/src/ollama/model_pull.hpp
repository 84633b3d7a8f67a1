#pragma once
// Pulling a model with the Ollama tool while its progress reaches the page,
// and cancelling a running pull. The registry of running pulls joins the two.
#include "core/result.hpp"
#include "ollama/active_installs.hpp"
#include "ollama/install_records.hpp"
#include "ollama/pull_progress_events.hpp"
#include "platform/app_handle.hpp"
#include "platform/process.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct PullTiming {
    std::chrono::milliseconds poll{350};
    std::chrono::milliseconds heartbeat{5000};
    // Stands in for the request's bounded limit (tests); the texts then name
    // it in whole seconds.
    std::optional<std::chrono::milliseconds> limit;
    // Least time between two progress lines sent to the page.
    std::chrono::milliseconds progress_interval = PullProgressEvents::kInterval;
    // The monotonic clock of the limit, the heartbeat and the progress pace;
    // tests hold it still. Empty: the steady clock.
    PullProgressEvents::Now now;
};

// 1800 s when absent, else the value held within 60..7200 s. The page asks
// for no limit, so the default is the one every pull from the page gets.
std::chrono::seconds pull_time_limit(std::optional<std::uint64_t> requested);

// Runs the pull to its end, its time limit or a cancel. Error strings only
// for a refused name, a second pull of the same model, or a child whose
// status cannot be read; every other outcome is a result.
Result<InstallModelResult> install_ollama_model(const AppHandle& app, ActiveInstalls& installs,
                                                const InstallModelRequest& request,
                                                const PullTiming& timing = {});

// Stops the running pull of `model` (native first, then WSL) by killing its
// process group.
Result<CancelInstallResult> cancel_ollama_install(const AppHandle& app, ActiveInstalls& installs,
                                                  std::string_view model);

} // namespace kelvanor
