#pragma once
// Running one approved lane request: the only road by which a lane action
// ever runs. The page asks; the user confirms in a last native dialog; the
// begin step checks everything again and spends the one-use capability; the
// action runs outside the lane lock; the finish step always follows, whatever
// the action did, and the receipt goes to the ledger after the lock is gone.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_ledger.hpp"
#include "lane/lane_state.hpp"
#include "ollama/benchmark_records.hpp"
#include "ollama/install_records.hpp"
#include "platform/app_handle.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kelvanor {

struct ExecuteLocalActionRequest {
    std::string schema;
    std::string request_id;
    std::string plan_sha256;
    static Result<ExecuteLocalActionRequest> from_value(const json& value);
};

struct InstallExecution {
    std::string model;
    std::string runtime;
    std::uint64_t timeout_seconds = 1800;
    std::optional<double> required_free_gb;
};

struct BenchmarkExecution {
    std::string model;
    std::string runtime;
    std::uint64_t timeout_seconds = 45;
};

// The frozen report itself, shared rather than copied under the lock.
struct ExportExecution {
    std::shared_ptr<const FrozenActionExport> report;
};

struct LocalActionExecution {
    std::string request_id;
    std::string plan_sha256;
    std::variant<InstallExecution, BenchmarkExecution, ExportExecution> action;
};

// Every check of the decision again (the dialog left the lock open), then the
// capability's binding, then consumes it and marks the request executing.
Result<LocalActionExecution> begin_local_action_execution(ActionLaneState& state,
                                                          std::string_view request_id,
                                                          std::string_view plan_sha256,
                                                          bool confirmed);

struct LocalActionOutcome {
    bool success = false;
    std::string message;
    json result;
    // A benchmark's whole measure, as the runner returned it (null when none
    // came back). The request and its receipt keep only a summary; the page
    // keeps this one, as it keeps the benchmark button's.
    json measured = nullptr;
};

// What the actions use of the machine; the command wires the real services
// and tests stand in for any of them.
struct LocalActionServices {
    std::function<Result<ordered_json>(const std::string& model, const std::string& runtime)>
        preflight;
    std::function<Result<InstallModelResult>(const InstallModelRequest&)> install;
    std::function<bool(const std::string& model, const std::string& runtime)> installed;
    std::function<Result<BenchmarkResult>(const BenchmarkRequest&)> benchmark;
    std::function<Result<json>(const FrozenActionExport&)> export_report;
};

// Whether the last preflight before a pull lets it go on.
bool install_preflight_allows(const Result<ordered_json>& preflight,
                              std::optional<double> required_free_gb);

// The action's outcome. Never throws: a fault inside a service becomes the
// action's failed outcome, so the finish step always runs.
LocalActionOutcome run_local_action(const LocalActionExecution& execution,
                                    const LocalActionServices& services);

struct FinishedLocalAction {
    ordered_json request; // the view of the finished request
    json receipt;
};
// Ends the execution (completed or failed), stores the result's summary,
// frees the lane for the next execution and builds the receipt.
Result<FinishedLocalAction> finish_local_action_execution(ActionLaneState& state,
                                                          std::string_view request_id, bool success,
                                                          std::uint64_t elapsed_ms, json result);

// The page's execution command: schema, decision check, last dialog, begin,
// action, finish, then the receipt recorded once the lane lock is released.
Result<json> request_native_local_action_execution(const AppHandle& app, ActionLaneState& state,
                                                   const ExecuteLocalActionRequest& request,
                                                   const LocalActionServices& services,
                                                   const EvidenceLedgerEnv& ledger);

} // namespace kelvanor
