#pragma once
// The system facts of the scan on Linux: distribution and kernel, processor
// brand and count, installed memory, and the free space of the root file
// system (the stand-in for drive C:).
#include "platform/probe_env.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct SystemFacts {
    std::string os_name = "Linux";
    std::optional<std::string> os_version; // "Debian GNU/Linux 12 (6.1.0-18-amd64)"
    std::optional<std::string> cpu_name;   // trimmed brand, absent when empty
    std::uint32_t cpu_cores = 0;           // logical processors listed
    std::uint64_t total_memory_bytes = 0;
};

// From etc/os-release, proc/sys/kernel/osrelease, proc/cpuinfo and
// proc/meminfo under the env's root.
SystemFacts read_system_facts(const ProbeEnv& env);

// Pure readers behind `read_system_facts`, for fixtures.
std::optional<std::string> os_version_text(std::string_view os_release,
                                           std::string_view kernel_release);
std::optional<std::string> cpu_brand_from_cpuinfo(std::string_view cpuinfo);
std::uint32_t logical_processors_from_cpuinfo(std::string_view cpuinfo);
std::uint64_t total_memory_from_meminfo(std::string_view meminfo);

// Bytes available to an unprivileged user on the file system holding the
// env's root.
std::optional<std::uint64_t> root_free_bytes(const ProbeEnv& env);

} // namespace kelvanor
