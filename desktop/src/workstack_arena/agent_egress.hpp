#pragma once
// Where the agent may go: port 443 of its vendor's hosts, one table per
// agent CLI, and the hosts the user adds in KELVANOR_AGENT_ALLOWED_HOSTS (a
// company's gateway, a test's stand-in). Everything else is refused by the
// program's egress proxy, the sandbox's only way out.
#include "core/result.hpp"
#include "platform/connect_proxy.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// The setting's name: hosts separated by commas or spaces, each "host"
// (port 443) or "host:port".
inline constexpr std::string_view kAllowedHostsSetting = "KELVANOR_AGENT_ALLOWED_HOSTS";

// The port of the sandbox's own 127.0.0.1 that the agent's HTTPS_PROXY names.
inline constexpr std::string_view kAgentProxyPort = "3128";

// The vendor's own hosts for the agent CLI `cli` ("codex"); none for a CLI
// the table does not know.
std::vector<ConnectTarget> vendor_hosts(std::string_view cli);

// The hosts a user added, from the setting's value; a French refusal that
// names the first entry that is not a host.
Result<std::vector<ConnectTarget>> added_hosts(std::string_view setting);

// The proxy the user's own environment names for HTTPS (its HTTPS_PROXY,
// else https_proxy), which tunnels then go through; a French refusal for
// one the proxy cannot speak to.
Result<std::optional<UpstreamProxy>> user_https_proxy(const std::optional<std::string>& upper,
                                                      const std::optional<std::string>& lower);

// Whether `target` is one of `allowed`, name and port alike.
bool egress_allows(const std::vector<ConnectTarget>& allowed, const ConnectTarget& target);

} // namespace kelvanor
