#pragma once
// The two sealed tasks an arrangement can face, built on demand from the
// embedded texts: the build task from its sealed starter, the repair task
// from the visible reference game with four regressions put back in. Each
// starter is checked against its embedded digests before any identity is
// issued, so a build with altered texts issues none.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kGreenfieldTaskId = "vodavo-dizu-greenfield-v1";
inline constexpr std::string_view kRepairTaskId = "vodavo-dizu-repair-v1";

struct StarterFile {
    std::string name; // "index.html", "styles.css" or "game.js"
    std::string content;
    std::string expected_sha256;
};

struct ArenaTask {
    std::vector<StarterFile> starter_files; // index.html, styles.css, game.js
    std::string task_id;
    std::string title;
    std::string task_family;
    std::string mode; // "greenfield" or "maintenance"
    std::string_view spec_document;
    std::string expected_bundle_sha256;
    std::uint64_t issue_tickets_total = 0;
};

// The embedded texts and their digests, in the order index.html, styles.css,
// game.js. Tests hand in their own to show what an altered text does.
struct ArenaTaskSources {
    std::array<std::string_view, 3> greenfield;
    std::array<std::string_view, 3> greenfield_sha256;
    std::string_view greenfield_bundle_sha256;
    std::array<std::string_view, 3> reference;
    std::array<std::string_view, 3> repair_sha256;
    std::string_view repair_bundle_sha256;
    std::string_view benchmark_document;
    std::string_view visible_contract;
    std::string_view maintenance_document;
};

// The three repair starter files derived from the reference by five exact
// replacements, each target found exactly once.
Result<std::array<std::string, 3>>
derive_repair_starter(const std::array<std::string_view, 3>& reference);

// "starter/<name>:<sha256>" lines sorted by bytes, each ending in a line feed.
std::string starter_bundle_text(const std::vector<StarterFile>& files);

// No id selects the build task; ids are compared byte for byte.
Result<ArenaTask> tolvenar_task_catalog(std::optional<std::string_view> task_id,
                                        const ArenaTaskSources& sources);
// The bundle digest when every file and the bundle match their stored digests.
Result<std::string> verify_starter_bundle(const ArenaTask& task);
// The benchmark identity, the same for both tasks.
Result<json> tolvenar_task_identity(const ArenaTaskSources& sources);
Result<json> maintenance_task_identity(const ArenaTask& task);
// The task a document's task block names, when the block is exactly the
// identity rebuilt now.
Result<ArenaTask> check_task_identity(const json& value, const ArenaTaskSources& sources);

} // namespace kelvanor
