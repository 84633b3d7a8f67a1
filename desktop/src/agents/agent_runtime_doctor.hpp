#pragma once
// The agent runtime doctor: finds the Hermes Agent program (inside WSL
// first, then on this system) and asks it a fixed series of read-only
// questions, one after another, each with its own time limit. It never writes
// a configuration, reads no file itself, calls no model, and touches the
// network only through the dependency audit, and only with the user's consent
// for this run. Every failure becomes content of the report.
#include "agents/doctor_report.hpp"
#include "agents/hermes_runner.hpp"
#include "core/json_reader.hpp"

#include <chrono>
#include <cstdint>
#include <functional>

namespace kelvanor {

struct DoctorEnv {
    HermesLauncher launch = launch_hermes_on_linux;
    std::chrono::milliseconds query_limit{std::chrono::seconds(6)};
    std::chrono::milliseconds audit_limit{std::chrono::seconds(30)};
    std::function<std::uint64_t()> clock; // now_ms when empty
};

AgentRuntimeDoctorReport run_agent_runtime_doctor(bool allow_network_security_check,
                                                  const DoctorEnv& env = {});

// The request's one flag, from an object (`allow_network_security_check`:
// absent is false; present, it must be a boolean, null refused; other members
// ignored) or an array (empty: false; one boolean). Fails with the decoding
// framework's texts.
struct AgentRuntimeDoctorRequest {
    bool allow_network_security_check = false;
    static Result<AgentRuntimeDoctorRequest> from_value(const json& value);
};

// The command's body: the doctor for the request, its report as compact
// JSON in declared order. A throw inside the run (a reader thread that cannot
// start) answers "Diagnostic du runtime agentique interrompu: " and the
// system's text.
Result<std::string> inspect_agent_runtime(const AgentRuntimeDoctorRequest& request,
                                          const DoctorEnv& env = {});

} // namespace kelvanor
