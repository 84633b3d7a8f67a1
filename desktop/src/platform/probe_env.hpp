#pragma once
// Where the machine probes look: the folder that stands for "/" (so /proc,
// /sys and /etc can be fixtures) and the search path for programs (so tests
// put fake tools first), with the two ways a probe reads the system, a short
// program or a small file. Nothing here fails: a fact that cannot be read is
// simply absent, and the caller takes its fallback.
#include <chrono>
#include <cstddef>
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

} // namespace kelvanor
