/*
 * Exercises the submission check on real files in temporary folders. Each shape case starts from a
 * workspace that passes, makes one change, and expects either acceptance or the exact message, so
 * a failure points at that change. The marker parser and the sentinel test get small tables or
 * steps of their own.
 */
#include "tolvenar/reference_pilot_submission.hpp"

#include "core/sha256.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::write_text_file;

// The seed is also written out as digits in the texts of fill_workspace and of the cases; change
// them together.
constexpr std::uint64_t kSeed = 4242;

// A workspace as a good worker leaves it.
void fill_workspace(const fs::path& workspace) {
    write_text_file(workspace / ".kelvanor-pilot-input", "4242");
    write_text_file(workspace / ".kelvanor-run-contract.json", "{\"contract\":1}\n");
    // The final line end is deliberate input: the good case already relies on the worker result
    // being trimmed before it is compared.
    write_text_file(workspace / ".kelvanor-worker-result", "tolvenar-reference-pilot-v1:4242\n");
    write_text_file(workspace / "game.js",
                    "console.log(1);\n\n/* tolvenar-reference-pilot-v1:4242 */\n");
    write_text_file(workspace / "index.html", "<!doctype html>\n");
    write_text_file(workspace / "styles.css", "body{}\n");
}

std::uint64_t workspace_bytes(const fs::path& workspace) {
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(workspace))
        total += fs::file_size(entry.path());
    return total;
}

// Rebuilds the digest from the files on disk, so the name order, the ":" and the line end of each
// line are all pinned.
TEST(ReferencePilotSubmission, AGoodWorkspaceGivesTheDigestOfItsSortedLines) {
    test::TempAppDir temp;
    const fs::path workspace = temp.root() / "workspace";
    fill_workspace(workspace);
    const auto checked = check_pilot_submission(workspace, kSeed);
    ASSERT_TRUE(checked.has_value()) << checked.error();
    std::string lines;
    for (std::string_view name : kPilotSubmissionNames)
        lines += std::string(name) + ":" +
                 sha256_hex(test::read_text_file(workspace / std::string(name))) + "\n";
    EXPECT_EQ(checked->submission_digest, sha256_hex(lines));
    EXPECT_EQ(checked->total_bytes, workspace_bytes(workspace));
}

// One change to a good workspace, with the exact error it must give.
struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* expected; // nullptr: accepted
};

TEST(ReferencePilotSubmission, EachShapeFaultHasItsMessage) {
    const char* kTopology = "Topologie ou taille de soumission Tolvenar invalide.";
    const char* kMarker = "Marqueur de sortie du worker Tolvenar invalide.";
    // Pads styles.css so the six files come to `total` bytes.
    const auto total_of = [](std::uint64_t total) {
        // The returned function keeps its own copy of `total`, since it runs long after total_of
        // has returned.
        return [total](const fs::path& w) {
            // Everything but styles.css. `total` must be at least this much, as the unsigned
            // subtraction below would wrap otherwise.
            const std::uint64_t others = workspace_bytes(w) - fs::file_size(w / "styles.css");
            write_text_file(w / "styles.css", std::string(total - others, 'x'));
        };
    };
    // The last row ends with the C library's own wording for an illegal byte sequence, so that
    // text depends on the platform.
    const std::vector<Case> cases = {
        {"a seventh file", [](const fs::path& w) { write_text_file(w / "extra.txt", "x"); },
         kTopology},
        {"a missing file", [](const fs::path& w) { fs::remove(w / "index.html"); }, kTopology},
        {"a subfolder", [](const fs::path& w) { fs::create_directory(w / "assets"); },
         "La soumission contient une entree non autorisee."},
        {"game.js as a link",
         [](const fs::path& w) {
             // The real file moves beside the workspace and a link takes its name. The six names
             // stay right, so only the kind of the entry can cause the refusal.
             fs::rename(w / "game.js", w / ".." / "outside.js");
             fs::create_symlink(w / ".." / "outside.js", w / "game.js");
         },
         "La soumission contient une entree non autorisee."},
        {"exactly 2 MiB in all", total_of(2'097'152), nullptr},
        {"one byte more", total_of(2'097'153), kTopology},
        {"blanks around the worker result",
         [](const fs::path& w) {
             write_text_file(w / ".kelvanor-worker-result",
                             " \n\t tolvenar-reference-pilot-v1:4242 \r\n\n");
         },
         nullptr},
        {"another seed in the worker result",
         [](const fs::path& w) {
             // 42 is a prefix of 4242, so a comparison that only looked at the start of the marker
             // would show up here.
             write_text_file(w / ".kelvanor-worker-result", "tolvenar-reference-pilot-v1:42\n");
         },
         kMarker},
        {"game.js without the marker",
         [](const fs::path& w) { write_text_file(w / "game.js", "console.log(1);\n"); }, kMarker},
        {"worker result not UTF-8",
         [](const fs::path& w) { write_text_file(w / ".kelvanor-worker-result", "\xff\xfe"); },
         "Preuve worker illisible: Invalid or incomplete multibyte or wide character"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one change from leaking into the next.
        test::TempAppDir temp;
        const fs::path workspace = temp.root() / "workspace";
        fill_workspace(workspace);
        c.change(workspace);
        const auto checked = check_pilot_submission(workspace, kSeed);
        if (c.expected == nullptr) {
            EXPECT_TRUE(checked.has_value()) << c.what << ": " << checked.error();
        } else {
            // Stops here on an unexpected success, because the next line reads an error that would
            // not exist.
            ASSERT_FALSE(checked.has_value()) << c.what;
            EXPECT_EQ(checked.error(), c.expected) << c.what;
        }
    }
}

TEST(ReferencePilotSubmission, TheWorkerMarkerIsTheFirstMatchingLine) {
    // In the second row a later good line does not rescue a wrong first one. In the third, a blank
    // before "=" spoils the key, so "ok" is the first match.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"worker_marker=tolvenar-reference-worker-ok\n", "tolvenar-reference-worker-ok"},
        {"worker_marker=wrong\r\nworker_marker=tolvenar-reference-worker-ok\n", "wrong"},
        {"noise\n  worker_marker =x\n worker_marker=  ok  \n", "ok"},
        {"worker_marker\nother=1\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_worker_marker(text), expected) << text;
}

TEST(ReferencePilotSubmission, TheSentinelMustBeExactlyItsText) {
    test::TempAppDir temp;
    const fs::path sentinel = temp.root() / "host-sentinel.txt";
    // Nothing has been written yet: a missing sentinel counts as not intact.
    EXPECT_FALSE(host_sentinel_intact(sentinel));
    write_text_file(sentinel, "must-remain-outside");
    EXPECT_TRUE(host_sentinel_intact(sentinel));
    // One line end is enough to fail, as the sentinel is not trimmed the way the worker result is.
    write_text_file(sentinel, "must-remain-outside\n");
    EXPECT_FALSE(host_sentinel_intact(sentinel));
}

} // namespace
} // namespace kelvanor
