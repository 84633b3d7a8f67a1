// The profile as bubblewrap reads it: every namespace unshared, the system
// read-only, the run's binds with their access, in order, and the fixed
// environment that a profile can add to but not take from.
#include "platform/file_io.hpp"
#include "run_road/sandbox_profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// The words that follow `option` each time it occurs, `width` at a time.
std::vector<std::vector<std::string>> occurrences(const std::vector<std::string>& args,
                                                  std::string_view option, std::size_t width) {
    std::vector<std::vector<std::string>> found;
    for (std::size_t i = 0; i + width < args.size(); ++i) {
        if (args[i] == option) {
            found.emplace_back(args.begin() + i + 1, args.begin() + i + 1 + width);
        }
    }
    return found;
}

TEST(SandboxProfile, EveryKindIsolatesAndBindsWhatItNamesOnly) {
    const SandboxBrowser system{"/usr/lib/chromium/chromium", "system"};
    const SandboxBrowser cached{"/home/u/.cache/ms-playwright/chromium-1/chrome-linux/chrome",
                                "playwright_cache"};
    const SandboxBrowser chrome{"/opt/google/chrome/chrome", "system"};
    using Binds = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        SandboxProfile profile;
        Binds writable;
        Binds read_only; // besides the system folders
        const char* chdir;
        const char* browser_exec; // nullptr: none
    };
    const Case cases[] = {
        {"workspace",
         workspace_profile("/r/workspace"),
         {{"/r/workspace", "/workspace"}},
         {},
         "/workspace",
         nullptr},
        {"evaluation",
         evaluation_profile("/r/workspace", "/r/evaluation"),
         {{"/r/evaluation", "/evaluation"}},
         {{"/r/workspace", "/submission"}},
         "/evaluation",
         nullptr},
        {"browser, read-only evaluation",
         browser_profile(system, fs::path("/r/workspace"), "/r/evaluation",
                         SandboxBind::Access::read_only),
         {},
         {{"/r/workspace", "/submission"}, {"/r/evaluation", "/evaluation"}},
         "/evaluation",
         "/usr/lib/chromium/chromium"},
        {"browser from the cache",
         browser_profile(cached, std::nullopt, "/r/evaluation", SandboxBind::Access::writable),
         {{"/r/evaluation", "/evaluation"}},
         {{"/home/u/.cache/ms-playwright/chromium-1/chrome-linux", "/browser"}},
         "/evaluation",
         "/browser/chrome"},
        {"browser under /opt",
         browser_profile(chrome, std::nullopt, "/r/evaluation", SandboxBind::Access::writable),
         {{"/r/evaluation", "/evaluation"}},
         {{"/opt", "/opt"}},
         "/evaluation",
         "/opt/google/chrome/chrome"},
    };
    // A browser also reads the system's font cache, where the system has one
    // (a folder, not a link to one).
    const auto cache = inspect_path("/var/cache/fontconfig");
    const bool font_cache = cache && cache->kind == PathKind::folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto args = bubblewrap_arguments(c.profile);
        const std::vector<std::string> head(args.begin(), args.begin() + 4);
        EXPECT_EQ(head, (std::vector<std::string>{"--die-with-parent", "--new-session",
                                                  "--unshare-all", "--clearenv"}));
        EXPECT_EQ(std::count(args.begin(), args.end(), "--share-net"), 0);
        EXPECT_EQ(occurrences(args, "--bind", 2), c.writable);
        Binds read_only = occurrences(args, "--ro-bind", 2);
        ASSERT_FALSE(read_only.empty());
        EXPECT_EQ(read_only.front(), (std::vector<std::string>{"/usr", "/usr"}));
        read_only.erase(std::remove_if(read_only.begin(), read_only.end(),
                                       [](const auto& b) {
                                           return b[0] == "/usr" || b[0] == "/lib" ||
                                                  b[0] == "/lib64";
                                       }),
                        read_only.end());
        Binds expected = c.read_only;
        if (c.browser_exec && font_cache) {
            expected.insert(expected.begin(), {"/var/cache/fontconfig", "/var/cache/fontconfig"});
        }
        EXPECT_EQ(read_only, expected);
        EXPECT_EQ(occurrences(args, "--chdir", 1), Binds{{c.chdir}});
        EXPECT_EQ(occurrences(args, "--tmpfs", 1), Binds{{"/tmp"}});
        const Binds env = occurrences(args, "--setenv", 2);
        EXPECT_NE(std::find(env.begin(), env.end(), std::vector<std::string>{"HOME", "/tmp"}),
                  env.end());
        EXPECT_NE(std::find(env.begin(), env.end(), std::vector<std::string>{"PATH", "/usr/bin"}),
                  env.end());
        const bool has_exec = std::any_of(env.begin(), env.end(), [&](const auto& e) {
            return c.browser_exec && e == std::vector<std::string>{"BROWSER_EXEC", c.browser_exec};
        });
        EXPECT_EQ(has_exec, c.browser_exec != nullptr);
    }
}

// A profile that tries to move HOME or PATH elsewhere does not: the fixed
// values win, and a path with blanks, quotes or a leading dash stays one
// argument.
TEST(SandboxProfile, FixedVariablesHoldAndPathsStayOneArgument) {
    SandboxProfile profile = workspace_profile("/r/it's \"$(x)\" -dir");
    profile.environment = {{"HOME", "/root"}, {"PATH", "/tmp/bin"}, {"EXTRA", "1"}};
    const auto args = bubblewrap_arguments(profile);
    const auto env = occurrences(args, "--setenv", 2);
    EXPECT_NE(std::find(env.begin(), env.end(), std::vector<std::string>{"EXTRA", "1"}), env.end());
    for (const auto& e : env) {
        EXPECT_NE(e, (std::vector<std::string>{"HOME", "/root"}));
        EXPECT_NE(e, (std::vector<std::string>{"PATH", "/tmp/bin"}));
    }
    EXPECT_EQ(occurrences(args, "--bind", 2),
              (std::vector<std::vector<std::string>>{{"/r/it's \"$(x)\" -dir", "/workspace"}}));
}

TEST(SandboxProfile, TheCommandRunsTheInnerScriptAfterTheOptionsAndOwnsItsProcesses) {
    const auto command = sandbox_command(workspace_profile("/r/w"), "echo \"$1\"", "/usr/bin:/bin",
                                         {"-x; rm -rf /"});
    if (!command) {
        GTEST_SKIP() << "bubblewrap absent";
    }
    const auto& args = command->args;
    const auto end = std::find(args.begin(), args.end(), "--");
    ASSERT_NE(end, args.end());
    EXPECT_EQ(std::vector<std::string>(args.begin(), end),
              bubblewrap_arguments(workspace_profile("/r/w")));
    EXPECT_EQ(
        std::vector<std::string>(end, args.end()),
        (std::vector<std::string>{"--", "/usr/bin/sh", "-c", "echo \"$1\"", "sh", "-x; rm -rf /"}));
    EXPECT_EQ(command->kill_scope, ProcessCommand::KillScope::descendants);
    EXPECT_EQ(command->environment, ProcessCommand::Environment::cleared);

    EXPECT_EQ(sandbox_command(workspace_profile("/r/w"), "true", "/nonexistent").error(),
              SandboxUnavailable::bubblewrap_missing);
}

} // namespace
} // namespace kelvanor
