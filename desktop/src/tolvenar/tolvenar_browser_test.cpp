#include "tolvenar/tolvenar_browser.hpp"

#include "platform/process.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_assets.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The filled controller is what the browser evaluates: every placeholder is
// gone, the nonce sits in its string, and the whole init script is valid
// script text (checked by node, which refuses a broken template or contract).
TEST(TolvenarBrowser, InitScriptIsTheFilledControllerAfterThePrelude) {
    const std::string nonce(32, 'a');
    const std::string script = gameplay_init_script(nonce, "tolvenarReport_0123");
    EXPECT_TRUE(script.starts_with(std::string(kPageErrorPreludeText) + "\n"));
    for (const char* placeholder :
         {"__TOLVENAR_NONCE__", "__TOLVENAR_BINDING__", "__TOLVENAR_VISIBLE_CONTRACT__"}) {
        EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder;
    }
    EXPECT_NE(script.find("\"" + nonce + "\""), std::string::npos);
    EXPECT_NE(script.find("\"tolvenarReport_0123\""), std::string::npos);
    EXPECT_NE(script.find(kVisibleGameplayContractText), std::string::npos);

    const auto node = find_program("node");
    if (!node) {
        GTEST_SKIP() << "node absent";
    }
    test::TempAppDir temp;
    test::write_text_file(temp.root() / "init.js", script);
    ProcessCommand command;
    command.program = node->string();
    command.args = {"--check", (temp.root() / "init.js").string()};
    const auto output = run_process_with_timeout(command, std::chrono::seconds(30), "node");
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->exit_code, 0) << output->stderr_bytes;
}

} // namespace
} // namespace kelvanor
