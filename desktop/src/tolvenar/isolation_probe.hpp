#pragma once
// The isolation probe: makes a throw-away run folder on the run road, runs a
// bounded canary inside bubblewrap on its workspace, and answers
// a sealed document that says whether the sandbox held. No worker runs, no
// credential is read, nothing goes to the network.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "run_road/run_slot.hpp"
#include "run_road/running_runs.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kelvanor {

inline constexpr std::string_view kIsolationProbeRequestSchema =
    "kelvanor.tolvenar_isolation_probe_request.v1";

struct ProbeTolvenarIsolationRequest {
    std::string schema;
    // Read for the format's sake: this platform's one backend is always probed.
    std::optional<bool> prefer_wsl;

    static Result<ProbeTolvenarIsolationRequest> from_value(const json& value);
};

struct IsolationProbeSetup {
    std::chrono::nanoseconds limit = std::chrono::seconds(12);
    // PATH of the canary's shell (tests put a bwrap stand-in first); the
    // program's own PATH when absent.
    std::optional<std::string> search_path;
    std::function<std::uint64_t()> now_ms;
};

// The canary's command on `workspace`, under the workspace profile that the
// runs it vouches for use too (bubblewrap looked up on `search_path`, the
// program's PATH when absent); none without bubblewrap.
std::optional<ProcessCommand>
isolation_canary_command(const std::filesystem::path& workspace,
                         const std::optional<std::string>& search_path = std::nullopt);

// The probe as the command runs it, one at a time in `slot`: the sealed
// document that passed its own validator, or the first failure's French
// text.
Result<json> run_isolation_probe(const ProbeTolvenarIsolationRequest& request,
                                 const std::filesystem::path& app_data, RunSlot& slot,
                                 RunningRuns& runs, const IsolationProbeSetup& setup);

// The document above read into its record and written in declared order.
Result<std::string> probe_tolvenar_isolation(const ProbeTolvenarIsolationRequest& request,
                                             const std::filesystem::path& app_data, RunSlot& slot,
                                             RunningRuns& runs, const IsolationProbeSetup& setup);

} // namespace kelvanor
