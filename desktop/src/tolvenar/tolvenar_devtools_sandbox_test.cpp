#include "tolvenar/tolvenar_devtools.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Real Chromium, started as the evaluators start it minus the sandbox, which
// the evaluators' own tests cover.
class SandboxChromium : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kChromium)) {
            GTEST_SKIP() << "Chromium absent";
        }
        profile_ = dir_.root() /
                   ("profile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    }

    Result<DevtoolsBrowser> start(std::size_t cap = kDevtoolsMessageCap) {
        ProcessCommand command;
        command.program = kChromium;
        command.args = {"--headless",
                        "--no-sandbox",
                        "--disable-gpu",
                        "--disable-dev-shm-usage",
                        "--no-first-run",
                        "--no-default-browser-check",
                        "--disable-sync",
                        "--disable-background-networking",
                        "--disable-extensions",
                        "--user-data-dir=" + profile_.string(),
                        "--remote-debugging-pipe"};
        return DevtoolsBrowser::start(std::move(command), "Chromium",
                                      std::chrono::steady_clock::now() + 60s, cap);
    }

    std::string page(const std::string& name, const std::string& html) {
        test::write_text_file(dir_.root() / name, html);
        return "file://" + (dir_.root() / name).string();
    }

    // No process of this test's browser may be left once the run ended.
    bool browser_processes_left() const {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(cmdline)), {});
            if (text.find(profile_.string()) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    static constexpr const char* kChromium = "/usr/lib/chromium/chromium";
    test::TempAppDir dir_;
    fs::path profile_;
};

// The init script plays the controller: it keeps the binding, deletes it from
// the global object, and reports from the top frame only.
PageVisitRequest visit_of(std::string url, std::string init) {
    PageVisitRequest request;
    request.url = std::move(url);
    request.viewport = {"android-portrait", 390, 844, false};
    request.binding_name = "tvBinding7f3a";
    request.init_script = std::move(init);
    request.budget = 8s;
    return request;
}

constexpr const char* kTopReportsTwice = R"(
(() => {
  const report = globalThis.tvBinding7f3a;
  delete globalThis.tvBinding7f3a;
  if (window !== window.top) return;
  addEventListener('load', () => setTimeout(() => {
    report('first:' + innerWidth + 'x' + innerHeight);
    report('second');
  }, 300));
})();
)";

TEST_F(SandboxChromium, OnlyTheFirstTopFrameReportCountsAndIframesAreIgnored) {
    // The iframe reports at once, before the top frame; it finds its own
    // binding because the init script leaves iframes alone in this fixture.
    const std::string url =
        page("game.html", "<!doctype html><html><body data-mark=\"seen\">"
                          "<iframe srcdoc=\"<script>globalThis.tvBinding7f3a('forged')</script>\">"
                          "</iframe><script>setTimeout(() => { throw new Error('boom'); }, 0);"
                          "</script></body></html>");
    auto browser = start();
    ASSERT_TRUE(browser.has_value()) << browser.error();
    PageVisitRequest request = visit_of(url, kTopReportsTwice);
    request.screenshot = true;
    auto visit = browser->visit(request);
    ASSERT_TRUE(visit.has_value()) << visit.error();
    EXPECT_EQ(visit->report, "first:390x844");
    ASSERT_EQ(visit->page_errors.size(), 1U);
    EXPECT_NE(visit->page_errors[0].find("boom"), std::string::npos);
    ASSERT_TRUE(visit->dom.has_value());
    EXPECT_NE(visit->dom->find("data-mark=\"seen\""), std::string::npos);
    EXPECT_EQ(visit->screenshot_png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));

    // A second visit in the same browser starts from a fresh page.
    request.viewport = {"desktop", 1440, 900, false};
    request.screenshot = false;
    auto again = browser->visit(request);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->report, "first:1440x900");

    auto end = browser->finish();
    ASSERT_TRUE(end.has_value()) << end.error();
    EXPECT_FALSE(end->timed_out);
    EXPECT_FALSE(browser_processes_left());
}

TEST_F(SandboxChromium, APageThatNeverReportsOrFloodsTheDomEndsTheRun) {
    const std::string silent = page("silent.html", "<!doctype html><p>rien</p>");
    {
        auto browser = start();
        ASSERT_TRUE(browser.has_value()) << browser.error();
        PageVisitRequest request = visit_of(silent, "");
        request.budget = 1500ms;
        auto visit = browser->visit(request);
        ASSERT_FALSE(visit.has_value());
        EXPECT_EQ(visit.error(), "report_missing");
        ASSERT_TRUE(browser->finish().has_value());
        EXPECT_FALSE(browser_processes_left());
    }
    {
        // The DOM reply passes a small cap: the stream cannot be trusted any
        // further, so the browser is killed rather than asked.
        const std::string big =
            page("big.html", "<!doctype html><p>" + std::string(100'000, 'x') + "</p>");
        auto browser = start(64 * 1024);
        ASSERT_TRUE(browser.has_value()) << browser.error();
        auto visit = browser->visit(visit_of(big, kTopReportsTwice));
        ASSERT_FALSE(visit.has_value());
        EXPECT_EQ(visit.error(), "devtools_message_too_large");
        auto end = browser->finish();
        ASSERT_TRUE(end.has_value()) << end.error();
        EXPECT_FALSE(end->timed_out);
        EXPECT_FALSE(browser_processes_left());
    }
}

} // namespace
} // namespace kelvanor
