// A page that fills its storage is still judged, and the host pays no more
// than the bounds: the reference game that also tries to store a few hundred
// MiB of array buffers in IndexedDB gets its verdict from the visible
// evaluator, meets the refusal once its browser context's quota is spent
// (that storage lives in the browser's memory, so the quota is its bound),
// and the sandbox's sized /tmp, watched from outside, holds none of it.
#include "tolvenar/evaluators/tolvenar_browser.hpp"

#include "run_road/sandbox_profile.hpp"
#include "support/replaced_text.hpp"
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <sys/statvfs.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stores 1 MiB buffers of noise (noise, so that no compression makes them
// small), four at a time, from the moment the game loads until 384 MiB are
// stored or the browser refuses one; each viewport's load adds its own.
constexpr std::string_view kFiller = R"js(
;(function fillStorage() {
  const opening = indexedDB.open("filler", 1);
  opening.onupgradeneeded = () =>
    opening.result.createObjectStore("buffers", { autoIncrement: true });
  opening.onsuccess = () => {
    const db = opening.result;
    let seed = 2463534242;
    let stored = 0;
    const put = () => {
      if (stored >= 384) { document.documentElement.dataset.filler = "done"; return; }
      const words = new Uint32Array(256 * 1024);
      for (let i = 0; i < words.length; i++) {
        seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
        words[i] = seed;
      }
      const tx = db.transaction("buffers", "readwrite");
      tx.objectStore("buffers").put(words.buffer);
      tx.oncomplete = () => { stored++; put(); };
      tx.onabort = () => {
        document.documentElement.dataset.filler = tx.error ? tx.error.name : "aborted";
        document.documentElement.dataset.stored = String(stored);
      };
    };
    for (let chain = 0; chain < 4; chain++) put();
  };
})();
)js";

// The sandbox's init (the child of the bubblewrap whose command line names
// `run`), if one is running now.
std::optional<fs::path> sandbox_root(const std::string& run) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream cmdline(it->path() / "cmdline", std::ios::binary);
        const std::string words((std::istreambuf_iterator<char>(cmdline)), {});
        if (fs::path(words.c_str()).filename() != "bwrap" || words.find(run) == std::string::npos) {
            continue;
        }
        std::ifstream children(it->path() / "task" / it->path().filename() / "children");
        std::string child;
        if (children >> child) {
            return fs::path("/proc") / child / "root";
        }
    }
    return std::nullopt;
}

// Bytes in use on the sandbox's own /tmp at `path`; none while `path` is
// still the host's (bubblewrap's child has not yet moved into its root) or
// any other file system than one of the sandbox's size.
std::optional<std::uint64_t> used_bytes(const fs::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0 ||
        static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize != kSandboxTmpBytes) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.f_blocks - info.f_bfree) * info.f_frsize;
}

TEST(SandboxBrowserTmpfs, APageThatFillsStorageIsJudgedAndTheHostPaysNoMoreThanTheSize) {
    KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium");
    CandidateFiles files{test::replaced(std::string(kReferenceFiles[0].text),
                                        "data-status=\"reference\"", "data-status=\"candidate\""),
                         std::string(kReferenceFiles[1].text),
                         std::string(kReferenceFiles[2].text) + std::string(kFiller)};
    test::CandidateRunFolder folder(files);
    const auto checked = check_tolvenar_submission_folder(folder.workspace);
    ASSERT_TRUE(checked) << checked.error();

    // Watched from the host for as long as the evaluator runs: the largest
    // use of the sandbox's /tmp, and whether the sandbox was seen at all.
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> peak{0};
    std::atomic<bool> seen{false};
    std::thread watcher([&] {
        while (running) {
            if (const auto root = sandbox_root(folder.run.string())) {
                if (const auto used = used_bytes(*root / "tmp")) {
                    seen = true;
                    peak = std::max(peak.load(), *used);
                }
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto evidence =
        run_tolvenar_visible_browser_evaluator(folder.run, checked->submission_digest);
    running = false;
    watcher.join();

    ASSERT_TRUE(evidence) << evidence.error();
    EXPECT_TRUE(validate_tolvenar_browser_evidence(*evidence, checked->submission_digest));
    EXPECT_EQ((*evidence)["checks_passed"], 39);
    // The sandbox's /tmp was the sized one (used_bytes reads no other).
    ASSERT_TRUE(seen);
    // Every viewport met the refusal, as its DOM dump shows, once it had
    // stored what its quota holds and no more.
    std::uint64_t stored_total = 0;
    for (const auto& viewport : kGameplayViewports) {
        const std::string dom =
            test::read_text_file(folder.evaluation / (std::string(viewport.label) + ".dom"));
        EXPECT_NE(dom.find("data-filler=\"QuotaExceededError\""), std::string::npos)
            << viewport.label;
        const auto at = dom.find("data-stored=\"");
        ASSERT_NE(at, std::string::npos) << viewport.label;
        const std::size_t stored_mib = std::stoul(dom.substr(at + 13));
        EXPECT_LE(stored_mib * 1024 * 1024, kDevtoolsPageStorageQuota) << viewport.label;
        EXPECT_GT(stored_mib, 0u) << viewport.label;
        stored_total += stored_mib * 1024 * 1024;
    }
    // What the pages stored (more than the whole /tmp) never reached the
    // sandbox's /tmp: the browser's profile and shared memory use up to
    // about 38 MiB of it (Chromium 150; 2 MiB with 156), and storage that
    // landed there would fill it.
    EXPECT_GT(stored_total, kSandboxTmpBytes);
    EXPECT_LT(peak.load(), kSandboxTmpBytes / 2);
}

} // namespace
} // namespace kelvanor
