/*
 * Exercises the preflight and the browser sandbox with the real tools, and skips where Chromium is
 * absent. The first test checks the success object and the dump left on disk, then puts a fake
 * bwrap ahead of the real one to see the refusal text. The second goes around the preflight and
 * hands its own shell script to browser_sandbox_command, then compares the markers that script
 * prints. Both create the "evaluation" folder themselves before the sandbox needs it.
 */
#include "tolvenar/evaluators/tolvenar_browser_preflight.hpp"

#include "platform/file_io.hpp"
#include "platform/process.hpp"
#include "run_road/sandbox_profile.hpp"
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_markers.hpp"

#include <gtest/gtest.h>

#include <chrono>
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
        fs::permissions(folder / name, fs::perms(0755));
    }
    return folder.string();
}

TEST(SandboxBrowserPreflight, ChromiumStartsInsideBubblewrapWithoutNetwork) {
    KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium");
    test::TempAppDir dir;
    fs::create_directories(dir.root() / "evaluation");
    auto result = run_tolvenar_browser_preflight(dir.root());
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["browser_origin"], "system");
    EXPECT_EQ((*result)["browser_family"], "chromium");
    EXPECT_GT((*result)["duration_ms"].get<std::uint64_t>(), 0U);
    EXPECT_EQ((*result)["network_namespace_enforced"], true);
    // The sandboxed browser wrote this file, so reading it from the host shows that the evaluation
    // folder was mounted writable.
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

// The browser reads the system's font cache instead of scanning every font
// into its private /tmp, and that cache is all it sees of /var: a write
// into it is refused where the same write into /tmp lands.
TEST(SandboxBrowserPreflight, TheBrowserReadsTheSystemFontCacheAndCannotWriteIt) {
    const auto cache = inspect_path("/var/cache/fontconfig");
    KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium");
    KELVANOR_SKIP_WITHOUT(cache && cache->kind == PathKind::folder, "The system font cache");
    test::TempAppDir dir;
    fs::create_directories(dir.root() / "evaluation");
    test::write_text_file(dir.root() / "evaluation" / "page.html",
                          "<!doctype html><html><body>texte</body></html>");
    // Each probe prints a key=value line whichever way it goes, so a refused write becomes a
    // marker instead of ending the script. In the write probes 2>/dev/null stands before the
    // target because redirections are applied from left to right: the shell's own message about a
    // target it cannot open is then already silenced.
    const std::string script = R"sh(
"$BROWSER_EXEC" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run \
  --user-data-dir=/tmp/profile --dump-dom file:///evaluation/page.html >/dev/null 2>/tmp/log
if [ -e "$HOME/.cache/fontconfig" ]; then echo scanned=yes; else echo scanned=no; fi
echo var="$(ls /var)"
echo cache="$(ls /var/cache)"
if echo x 2>/dev/null > /var/cache/fontconfig/planted; then echo cache_write=done; else echo cache_write=refused; fi
if echo x 2>/dev/null > /tmp/planted; then echo tmp_write=done; else echo tmp_write=refused; fi
)sh";
    // Read-only is enough here: the script sends the DOM to /dev/null and writes nothing under
    // /evaluation.
    auto sandbox = browser_sandbox_command(std::nullopt, dir.root() / "evaluation",
                                           SandboxBind::Access::read_only, script);
    ASSERT_TRUE(sandbox);
    const auto output =
        run_process_with_timeout(std::move(sandbox->command), std::chrono::seconds(30), "fonts");
    ASSERT_TRUE(output) << output.error();
    ASSERT_EQ(output->exit_code, 0) << output->stderr_bytes;
    // The whole map is compared, so a missing or an extra marker fails as well as a wrong value.
    EXPECT_EQ(parse_tolvenar_marker_lines(output->stdout_bytes),
              (MarkerMap{{"scanned", "no"},
                         {"var", "cache"},
                         {"cache", "fontconfig"},
                         {"cache_write", "refused"},
                         {"tmp_write", "done"}}));
    // The marker tells what the script saw inside; this checks on the host that no file landed in
    // the real cache.
    EXPECT_FALSE(fs::exists("/var/cache/fontconfig/planted"));
}

} // namespace
} // namespace kelvanor
