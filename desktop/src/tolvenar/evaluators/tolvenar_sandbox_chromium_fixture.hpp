#pragma once
// Real Chromium driven over its pipes, for the driver's own tests: started
// as the evaluators start it minus the sandbox, which the evaluators' own
// tests cover, on pages written into a temporary folder.
#include "run_road/sandbox_profile.hpp"
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// Real Chromium, started as the evaluators start it minus the sandbox, which
// the evaluators' own tests cover.
class SandboxChromium : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto browser = test::sandbox_browser();
        KELVANOR_SKIP_WITHOUT(browser, "Chromium");
        chromium_ = browser->path.string();
        profile_ = dir_.root() /
                   ("profile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    }

    Judged<DevtoolsBrowser> start(std::size_t cap = kDevtoolsMessageCap) {
        ProcessCommand command;
        command.program = chromium_;
        command.args = switches();
        command.args.push_back("--user-data-dir=" + profile_.string());
        command.args.push_back("--remote-debugging-pipe");
        return DevtoolsBrowser::start(std::move(command), "Chromium",
                                      std::chrono::steady_clock::now() + std::chrono::seconds(60),
                                      cap);
    }

    static std::vector<std::string> switches() {
        std::vector<std::string> out;
        std::string_view rest = kSandboxBrowserSwitches;
        while (!rest.empty()) {
            const auto space = rest.find(' ');
            out.emplace_back(rest.substr(0, space));
            rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
        }
        return out;
    }

    std::string page(const std::string& name, const std::string& html) {
        test::write_text_file(dir_.root() / name, html);
        return "file://" + (dir_.root() / name).string();
    }

    // No process of this test's browser may be left once the run ended.
    bool browser_processes_left() const {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(cmdline)), {});
            if (text.find(profile_.string()) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::string chromium_;
    test::TempAppDir dir_;
    std::filesystem::path profile_;
};

// The box of the element with that id in the driver's layout, if rendered.
inline std::optional<PageBox> box_of(const PageLayout& layout, std::string_view id) {
    for (const LayoutNode& node : layout.nodes) {
        if (node.element && node.attribute("id") == id) {
            return node.box;
        }
    }
    return std::nullopt;
}

inline PageOpenRequest open_of(std::string url,
                               std::chrono::milliseconds budget = std::chrono::seconds(8)) {
    PageOpenRequest request;
    request.url = std::move(url);
    request.viewport = {"android-portrait", 390, 844};
    request.load_budget = budget;
    return request;
}

} // namespace kelvanor
