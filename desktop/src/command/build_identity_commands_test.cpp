/*
 * Calls the two build identity commands through the dispatcher, with a temporary directory as the
 * application's data folder. The first test matches the raw reply so that member order counts; the
 * second sends several contents and compares the stored file with what was sent.
 */
#include "command/build_identity_commands.hpp"
#include "command/dispatch_and_wait_test.hpp"

#include "platform/main_loop.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>
#include <regex>

namespace kelvanor {
namespace {

class BuildIdentityCommands : public ::testing::Test {
  protected:
    BuildIdentityCommands() {
        mark_main_thread();
        EXPECT_TRUE(register_build_identity_commands(table).has_value());
        context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{dir.app_data(), nullptr, nullptr}});
    }
    Result<std::string> call(const std::string& name, json args = json::object()) {
        return test::dispatch_and_wait(table, context, name, std::move(args));
    }
    test::TempAppDir dir;
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

TEST_F(BuildIdentityCommands, BuildInfoKeepsItsMemberOrder) {
    auto text = call("get_app_build_info");
    ASSERT_TRUE(text) << text.error();
    // regex_match must cover the whole text, so an extra, missing or moved member fails. The build
    // id has to be 14 digits and the commit 40 lowercase hex digits.
    EXPECT_TRUE(std::regex_match(
        *text, std::regex(R"(\{"app_version":"0\.1\.2","channel":"rc","build_id":"[0-9]{14}",)"
                          R"("source_commit":"[0-9a-f]{40}","target_os":"linux",)"
                          R"("target_arch":"[a-z0-9_]+"\})")))
        << *text;
}

TEST_F(BuildIdentityCommands, RecipeContentIsCheckedThenWrittenUnchanged) {
    struct Case {
        std::string content;
        std::string error_start; // empty: written
    };
    // Blank text and broken JSON have separate errors, and a repeated key counts as broken. A bare
    // `42` is accepted, so the content need not be an object.
    const std::vector<Case> cases{
        {" \n\t ", "Recette vide."},
        {"{\"a\":1} extra", "Recette JSON invalide: "},
        {"{\"a\":1,\"a\":2}", "Recette JSON invalide: "},
        {"42", ""},
        {"\n {\"steps\": [1, 2]}\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto answer = call("write_windows_recipe_file", {{"content", c.content}});
        if (!c.error_start.empty()) {
            ASSERT_FALSE(answer);
            EXPECT_TRUE(answer.error().starts_with(c.error_start)) << answer.error();
            continue;
        }
        ASSERT_TRUE(answer) << answer.error();
        const auto path = dir.app_data() / "RECETTE-RESULTAT.json";
        // The reply is itself JSON, a quoted string, and has to be parsed before it can be
        // compared with the path.
        EXPECT_EQ(json::parse(*answer), path.string());
        // Both accepted cases write to the same path. The second must find exactly its own
        // content, outer newlines included, so the file is replaced, not appended to or
        // reformatted.
        EXPECT_EQ(test::read_text_file(path), c.content);
    }
}

} // namespace
} // namespace kelvanor
