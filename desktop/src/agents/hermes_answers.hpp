#pragma once
// Each Hermes Agent answer reduced to the short value, code or count the
// doctor keeps; the raw text goes no further than these functions. Only the
// markers named here are relied on: the wording and exit statuses belong to
// that program.
#include "agents/hermes_runner.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// Control characters (C0, DEL, C1) dropped, then at most the first
// `max_chars` characters (scalar values) kept.
std::string clean_hermes_value(std::string_view text, std::size_t max_chars);

// ASCII letters lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// Output that can be read: the command ran, ended by itself with status 0.
bool is_usable(const HermesRun& run);

// The version from the first line that begins "Hermes Agent v", or none.
std::optional<std::string> version_from_output(std::string_view stdout_text);

// The first non-blank line, trimmed and cleaned to `max_chars`; none when
// nothing is left.
std::optional<std::string> first_config_value(std::string_view stdout_text, std::size_t max_chars);

// A provider (or reasoning effort) is kept when it is 1 to 96 bytes of ASCII
// letters, digits, "_" and "-". A provider is also refused when it begins with
// "-": it becomes an argument of `auth status`, where it would read as an
// option.
bool is_plain_config_name(std::string_view value);
bool is_kept_provider(std::string_view value);

// The trimmed model when it names a model, none when it looks like a local
// file path or holds other characters.
std::optional<std::string> kept_model(std::string_view value);

// Provider classes and the endpoint of a custom or LM Studio provider.
std::string provider_class(const std::optional<std::string>& provider,
                           const std::optional<std::string>& base_url);
std::string endpoint_class(const std::optional<std::string>& base_url);

// Whether the class needs `auth status` to know the login state.
bool class_needs_login(std::string_view provider_class);
std::string authentication_state(const HermesRun& auth_status);

std::string reasoning_compatibility(std::string_view provider_class,
                                    const std::optional<std::string>& provider,
                                    const std::optional<std::string>& model,
                                    const std::optional<std::string>& effort);

std::string acp_state(const HermesRun& acp_check);
std::string gateway_state(const HermesRun& gateway_status);

struct ToolsetCounts {
    std::uint64_t enabled = 0;
    std::uint64_t disabled = 0;
};
ToolsetCounts toolset_counts(const HermesRun& tools_list);

struct ProfileFacts {
    std::uint64_t count = 0;
    bool pallivar = false;
};
ProfileFacts profile_facts(const HermesRun& profile_list);

struct KanbanCounts {
    std::uint64_t total = 0;
    std::uint64_t ready = 0;
    std::uint64_t running = 0;
    std::uint64_t blocked = 0;
};
KanbanCounts kanban_counts(const HermesRun& kanban_stats);

struct SecurityAudit {
    std::string status;
    bool network_check_requested = false;
    std::uint64_t findings = 0;
    std::uint64_t critical = 0;
    std::uint64_t high = 0;
    std::uint64_t moderate = 0;
    std::uint64_t low = 0;
    std::uint64_t unknown = 0;
};
// The audit of a run whose user consented; without consent it is not run.
SecurityAudit security_audit(const HermesRun& audit);
SecurityAudit security_audit_not_consented();

} // namespace kelvanor
