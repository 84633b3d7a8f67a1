#pragma once
// What the machine scan asks of the system it runs on: short probe programs,
// system facts, memory modules and board facts from SMBIOS, the video
// controllers and the free space of the root file system.
//
// Every reader starts from a `ProbeEnv`: the folder that stands for "/" (so
// /proc, /sys and /etc can be fixtures) and the search path for programs (so
// tests put fake tools first). Nothing here fails: a fact that cannot be read
// is simply absent, and the caller takes its fallback.
//
// Memory, board and video facts come out as the "|"-separated lines the
// scan's parsers read, one line per module or adapter, so the parsing rules
// are shared by every platform:
//   memory:  capacity bytes|configured MT/s|speed MT/s|manufacturer|part number|locator|SMBIOS type
//   board:   manufacturer|product|version|BIOS version|array max capacity KiB|array devices
//   video:   name|memory bytes|driver version|driver date|device id|provider
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct ProbeEnv {
    std::filesystem::path root = "/"; // stands for "/" when reading /proc, /sys, /etc
    std::string search_path;          // where probe programs are looked up (PATH form)
    std::chrono::milliseconds limit{12000};

    // The real machine: "/" and the process's own PATH.
    static ProbeEnv from_process();
};

// Trims Unicode white space at both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// The text cut at each line feed, a carriage return before it dropped; a
// final piece without a line feed is a line, nothing follows a final one.
std::vector<std::string_view> split_text_lines(std::string_view text);

// The pieces between runs of Unicode white space; empty pieces do not count.
std::vector<std::string_view> split_white_space(std::string_view text);

// The executable file named `program` in `search_path` (a program holding a
// "/" is taken as it is), or nothing.
std::optional<std::filesystem::path> find_in_search_path(std::string_view search_path,
                                                         std::string_view program);

// Runs one short program (no shell) under the env's time limit and gives its
// decoded, trimmed standard output; nothing when it is missing, cannot start,
// times out, exits non-zero, or prints nothing usable. Standard error is never
// read.
std::optional<std::string> run_probe_command(const ProbeEnv& env, std::string_view program,
                                             const std::vector<std::string>& args,
                                             std::string_view label = {});

// The content of `root/relative` when it is a readable file of at most `cap`
// bytes (a /sys attribute, a /proc file), else nothing.
std::optional<std::string> read_probe_file(const ProbeEnv& env, std::string_view relative,
                                           std::size_t cap = 1024 * 1024);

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
// env's root (the Linux stand-in for drive C:).
std::optional<std::uint64_t> root_free_bytes(const ProbeEnv& env);

// One line per installed memory module, from the SMBIOS memory device entries
// (sys/firmware/dmi/entries/17-*/raw), else from `dmidecode -t 17`; nothing
// when neither is readable (usually: not root).
std::optional<std::string> memory_module_lines(const ProbeEnv& env);

// One SMBIOS structure (formatted area then its string set) of type 17 as a
// memory line; nothing for an empty slot or a malformed entry.
std::optional<std::string> memory_line_from_smbios(std::string_view raw);

// The memory lines of `dmidecode -t 17` text.
std::string memory_lines_from_dmidecode(std::string_view text);

// The board line from sys/class/dmi/id and the SMBIOS physical memory array
// (type 16, raw entry or `dmidecode -t 16`); nothing when no field is known.
std::optional<std::string> motherboard_line(const ProbeEnv& env);

// Maximum capacity in KiB and device count of an SMBIOS type 16 structure.
struct MemoryArrayFacts {
    std::optional<std::uint64_t> max_capacity_kib;
    std::optional<std::uint32_t> devices;
};
MemoryArrayFacts memory_array_from_smbios(std::string_view raw);
MemoryArrayFacts memory_array_from_dmidecode(std::string_view text);

// One line per display controller (PCI class 03) in PCI address order, named
// with `lspci -Dvmm` when it answers; nothing when there is none.
std::optional<std::string> video_controller_lines(const ProbeEnv& env);

} // namespace kelvanor
