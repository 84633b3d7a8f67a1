/*
 * Checks the wording of browser failures as a table of inputs and texts, then drives the canary
 * itself with the real sandbox and with a fake bwrap. The table needs no browser, while the canary
 * test skips itself when Chromium is not at its system path. The fake is a small shell script in a
 * temporary folder placed first on the search path.
 */
#include "tolvenar/tolvenar_browser_preflight.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

TEST(BrowserFailureMessage, TimeoutThenMissingToolsThenTheFirstWords) {
    // Words mot0, mot4, mot8 and so on are followed by CR LF, the others by space, tab, space. The
    // expected text joins mot0 to mot23 with single spaces, so this input proves both the cut at
    // 24 words and the folding of mixed whitespace.
    std::string thirty;
    for (int i = 0; i < 30; ++i) {
        thirty += "mot" + std::to_string(i) + (i % 4 == 0 ? "\r\n" : " \t ");
    }
    std::string first24;
    for (int i = 0; i < 24; ++i) {
        first24 += (i ? " mot" : "mot") + std::to_string(i);
    }
    struct Case {
        std::string stderr_bytes;
        bool timed_out;
        std::string text;
    };
    const std::string label = "Le preflight Tolvenar";
    // The first case sets the time limit together with a bubblewrap marker, and the time limit
    // must win. The second carries both missing-tool markers, and Chromium must win although its
    // marker comes last. Blank or empty standard error ends the sentence with a full stop instead
    // of a colon and words.
    const Case cases[] = {
        {"browser_error=bubblewrap_missing", true, label + " interrompu par le timeout."},
        {"browser_error=bubblewrap_missing\nbrowser_error=chromium_runtime_missing", false,
         "Chromium headless manque dans Linux/WSL. Installe Chromium dans ce runtime avant "
         "d'executer le code Tolvenar."},
        {"browser_error=bubblewrap_missing", false,
         "Bubblewrap manque dans Linux/WSL. Le code candidat ne sera pas execute sans isolation "
         "validee."},
        {thirty, false, label + " a refuse le navigateur isole: " + first24},
        {" \n\t", false, label + " a refuse le navigateur isole."},
        {"", false, label + " a refuse le navigateur isole."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(browser_failure_message(label, c.stderr_bytes, c.timed_out), c.text)
            << c.stderr_bytes;
    }
}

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
    if (!fs::exists("/usr/lib/chromium/chromium")) {
        GTEST_SKIP() << "Chromium absent";
    }
    test::TempAppDir dir;
    // The canary's contract wants this folder in place before the call, and its DOM is read back
    // from there below.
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
