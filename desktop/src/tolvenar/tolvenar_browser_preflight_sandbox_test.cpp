/*
 * Runs the browser canary for real on a machine that has Chromium, then again with a fake bwrap
 * found first on the search path. The first run checks the success object and the DOM left in the
 * evaluation folder; the second checks that a failing sandbox becomes a French refusal ending in
 * the script's own words. Both use one temporary run folder, whose evaluation subfolder must exist
 * before the first call.
 */
#include "tolvenar/tolvenar_browser_preflight.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// A folder holding stand-ins: each name is a script with the given body.
std::string stand_in_path(const fs::path& folder,
                          const std::vector<std::pair<std::string, std::string>>& tools) {
    fs::create_directories(folder);
    for (const auto& [name, body] : tools) {
        test::write_text_file(folder / name, "#!/bin/sh\n" + body + "\n");
        // A script found through PATH runs only if its execute bit is set, hence 0755.
        fs::permissions(folder / name, fs::perms(0755));
    }
    return folder.string();
}

TEST(SandboxBrowserPreflight, ChromiumStartsInsideBubblewrapWithoutNetwork) {
    if (!fs::exists("/usr/lib/chromium/chromium")) {
        GTEST_SKIP() << "Chromium absent";
    }
    test::TempAppDir dir;
    fs::create_directories(dir.root() / "evaluation");
    auto result = run_tolvenar_browser_preflight(dir.root());
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["browser_origin"], "system");
    EXPECT_EQ((*result)["browser_family"], "chromium");
    EXPECT_GT((*result)["duration_ms"].get<std::uint64_t>(), 0U);
    EXPECT_EQ((*result)["network_namespace_enforced"], true);
    EXPECT_NE(test::read_text_file(dir.root() / "evaluation" / "browser-preflight.dom")
                  .find("data-tolvenar-browser-preflight=\"ready\""),
              std::string::npos);

    // A bubblewrap that refuses: the canary fails with the script's words.
    const std::string path =
        stand_in_path(dir.root() / "bin", {{"bwrap", "echo sandbox refused >&2; exit 1"}}) +
        ":/usr/bin:/bin";
    auto refused = run_tolvenar_browser_preflight(dir.root(), path);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              "Le preflight Tolvenar a refuse le navigateur isole: sandbox refused");
}

} // namespace
} // namespace kelvanor
