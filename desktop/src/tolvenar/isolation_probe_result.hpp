#pragma once
// The isolation probe's sealed document: its two records, the validator every
// holder runs again on a copy that came back from the page, and the backend
// requirement of the steps that need a verified sandbox.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kIsolationProbeResultSchema =
    "kelvanor.tolvenar_isolation_probe_result.v1";
// The one backend this platform can verify.
inline constexpr std::string_view kLinuxIsolationBackend = "linux-bwrap-native";

struct IsolationCandidate {
    std::string id;
    std::string label;
    std::string environment;
    std::string backend;
    bool installed = false;
    bool probe_executed = false;
    bool timed_out = false;
    bool canary_passed = false;
    std::optional<std::string> version;
    std::optional<std::string> reason_code;
    json capabilities = json::object();

    static Result<IsolationCandidate> from_value(const json& value);
    ordered_json to_ordered() const;
};

struct ProbeTolvenarIsolationResult {
    std::string schema;
    std::string contract_version;
    std::uint64_t probed_at_ms = 0;
    std::string host_environment;
    std::optional<std::string> selected_backend;
    std::vector<IsolationCandidate> candidates;
    json capabilities;
    json security;
    json readiness;
    json integrity;

    static Result<ProbeTolvenarIsolationResult> from_value(const json& value);
    ordered_json to_ordered() const;
};

// Nothing, or the first of the seven refusals; the argument is only read.
Result<void> validate_isolation_probe_result(const json& document);

// The validator's text, else the selected backend, which must be this
// platform's: "Aucun backend Tolvenar verifie n'est disponible." when none is
// selected, "Le backend d'isolation ne correspond pas a WSL." for any other.
Result<std::string> require_linux_bwrap_native_backend(const json& document);

} // namespace kelvanor
