#pragma once
// The doctor's report: what a run found, the eight checks derived from it,
// the status and the French texts, and the report's JSON in its fixed member
// order. Pure functions over the facts a run gathered.
#include "agents/hermes_answers.hpp"
#include "core/declared_json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

// The vulnerability database the dependency audit asks, by its public name,
// in every text that mentions it (the page's fixed texts say the same).
inline constexpr std::string_view kAuditDatabaseName = "OSV";

struct DoctorCheckRow {
    std::string key;
    std::string level; // "ok", "info", "warn" or "bad"
    std::string label;
    std::string detail;
};

// What a run that found the program learned; every value already reduced.
struct DoctorFacts {
    std::uint64_t observed_at_ms = 0;
    HermesPlace place = HermesPlace::native;
    std::string version;
    std::optional<std::string> provider;
    std::optional<std::string> model;
    std::optional<std::string> reasoning_effort;
    std::string provider_class;
    std::string authentication;
    std::string reasoning_compatibility;
    std::string acp;
    std::string gateway;
    ToolsetCounts toolsets;
    ProfileFacts profiles;
    KanbanCounts kanban;
    SecurityAudit security;
    bool network_allowed = false;
    std::uint64_t commands_executed = 0;
};

struct AgentRuntimeDoctorReport {
    std::string status; // "ready", "attention" or "not_detected"
    std::string headline;
    std::string summary;
    std::uint64_t observed_at_ms = 0;
    bool installed = false;
    std::optional<std::string> version;
    std::string environment; // "native", "wsl" or "not_detected"
    std::optional<std::string> provider;
    std::string provider_class;
    std::optional<std::string> model;
    std::string authentication;
    std::optional<std::string> reasoning_effort;
    std::string reasoning_compatibility;
    std::string acp;
    std::string gateway;
    ToolsetCounts toolsets;
    ProfileFacts profiles;
    KanbanCounts kanban;
    SecurityAudit security;
    std::vector<DoctorCheckRow> checks;
    std::uint64_t commands_executed = 0;
    bool network_request_made = false;
    std::vector<std::string> limits;
};

// The eight checks, in their order.
std::vector<DoctorCheckRow> doctor_checks(const DoctorFacts& facts);

// "attention" when a check is "warn" or "bad", else "ready".
std::string doctor_status(const std::vector<DoctorCheckRow>& checks);

AgentRuntimeDoctorReport found_runtime_report(const DoctorFacts& facts);
AgentRuntimeDoctorReport not_detected_report(std::uint64_t observed_at_ms,
                                             std::uint64_t commands_executed);

// The report's members in their declared order.
ordered_json doctor_report_json(const AgentRuntimeDoctorReport& report);

} // namespace kelvanor
