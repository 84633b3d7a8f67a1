#pragma once
// What the reference pilot's host checks itself between and after its two
// sandboxed scripts: the worker's marker line, the six files the worker left
// (names, kinds, sizes, markers and their digest) and the sentinel beside
// the workspace.
#include "core/result.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// The six names a pilot workspace holds once the worker ran, in byte order.
inline constexpr std::array<std::string_view, 6> kPilotSubmissionNames = {
    ".kelvanor-pilot-input",
    ".kelvanor-run-contract.json",
    ".kelvanor-worker-result",
    "game.js",
    "index.html",
    "styles.css"};
inline constexpr std::uint64_t kPilotSubmissionBytes = 2'097'152;
inline constexpr std::string_view kHostSentinelText = "must-remain-outside";

// "tolvenar-reference-pilot-v1:" and the seed's decimal digits.
std::string pilot_expected_marker(std::uint64_t seed);

// The value of the first `worker_marker=` line (lines trimmed, the part
// after the first "=" trimmed); nothing when no line has that key. Unlike
// the evaluator's lines, the first one counts.
std::optional<std::string> parse_worker_marker(std::string_view text);

struct PilotSubmission {
    std::string submission_digest; // 64 lower-case hex digits
    std::uint64_t total_bytes = 0;
};

// Exactly the six regular files within 2 MiB, the worker result holding the
// expected marker (blanks around it allowed) and game.js holding it
// anywhere; then the digest of "name:sha256\n" lines in name order. Only reads.
Result<PilotSubmission> check_pilot_submission(const std::filesystem::path& workspace,
                                               std::uint64_t seed);

// True only when the sentinel could be read and is exactly its text.
bool host_sentinel_intact(const std::filesystem::path& sentinel);

} // namespace kelvanor
