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
using Binds = std::vector<std::vector<std::string>>;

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
    // And the system's font configuration, without which it lists no font.
    const auto fonts = inspect_path("/etc/fonts");
    const bool font_config = fonts && fonts->kind != PathKind::absent;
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
        if (c.browser_exec && font_config) {
            expected.push_back({"/etc/fonts", "/etc/fonts"});
        }
        EXPECT_EQ(read_only, expected);
        EXPECT_EQ(occurrences(args, "--chdir", 1), Binds{{c.chdir}});
        EXPECT_EQ(occurrences(args, "--tmpfs", 1), (Binds{{"/dev/shm"}, {"/tmp"}}));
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

// Every profile a run can get, each kind once.
std::vector<std::pair<const char*, SandboxProfile>> every_profile() {
    const SandboxBrowser system{"/usr/lib/chromium/chromium", "system"};
    const SandboxBrowser cached{"/home/u/.cache/ms-playwright/chromium-1/chrome-linux/chrome",
                                "playwright_cache"};
    return {
        {"workspace", workspace_profile("/r/workspace")},
        {"evaluation", evaluation_profile("/r/workspace", "/r/evaluation")},
        {"browser", browser_profile(system, fs::path("/r/workspace"), "/r/evaluation",
                                    SandboxBind::Access::read_only)},
        {"browser from the cache",
         browser_profile(cached, std::nullopt, "/r/evaluation", SandboxBind::Access::writable)},
        {"agent", agent_profile("/r/workspace", fs::path("/h/.codex"),
                                {{"/h/.local/bin", "/h/.local/bin"}})},
    };
}

// Whatever a run writes in a tmpfs is held in the host's memory: each one
// bubblewrap mounts has a size in front of it (`--size` holds for the next
// tmpfs only), and /dev, which bubblewrap mounts as a tmpfs it cannot size,
// is read-only once its devices are in.
TEST(SandboxProfile, EveryTmpfsOfEveryProfileHasASize) {
    for (const auto& [name, profile] : every_profile()) {
        SCOPED_TRACE(name);
        const auto args = bubblewrap_arguments(profile);
        std::size_t mounts = 0;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] != "--tmpfs") {
                continue;
            }
            ++mounts;
            ASSERT_GE(i, 2u);
            EXPECT_EQ(args[i - 2], "--size") << args[i + 1];
            const std::uint64_t size = std::stoull(args[i - 1]);
            EXPECT_GT(size, 0u);
            EXPECT_LE(size, kAgentTmpBytes);
        }
        EXPECT_GT(mounts, 0u);
        const auto dev = std::find(args.begin(), args.end(), "--dev");
        const auto read_only = std::find(args.begin(), args.end(), "--remount-ro");
        ASSERT_NE(read_only, args.end());
        EXPECT_LT(dev, read_only);
        EXPECT_EQ(*(read_only + 1), "/dev");
        const Binds own = std::string_view(name) == "agent"
                              ? Binds{{"/workspace"}, {"/agent-config"}, {"/dev/shm"}, {"/tmp"}}
                              : Binds{{"/dev/shm"}, {"/tmp"}};
        EXPECT_EQ(occurrences(args, "--tmpfs", 1), own);
    }
}

// The canary proves the sandbox of the runs it vouches for: the words of a
// workspace run, the canary's and the reference worker's, are today's, word
// for word, with the sizes in front of the two tmpfs.
TEST(SandboxProfile, AWorkspaceRunHasTheCanarysWordsWithTheSizes) {
    const auto args = bubblewrap_arguments(workspace_profile("/r/workspace"));
    std::vector<std::string> expected = {
        "--die-with-parent", "--new-session", "--unshare-all", "--clearenv",
        "--ro-bind",         "/usr",          "/usr"};
    for (const char* folder : {"/lib", "/lib64"}) {
        if (const auto info = inspect_path(folder); info && info->kind != PathKind::absent) {
            expected.insert(expected.end(), {"--ro-bind", folder, folder});
        }
    }
    expected.insert(expected.end(), {"--bind",   "/r/workspace", "/workspace",
                                     "--proc",   "/proc",        "--dev",
                                     "/dev",     "--size",       std::to_string(kSandboxShmBytes),
                                     "--tmpfs",  "/dev/shm",     "--remount-ro",
                                     "/dev",     "--size",       std::to_string(kSandboxTmpBytes),
                                     "--tmpfs",  "/tmp",         "--dir",
                                     "/etc",     "--chdir",      "/workspace",
                                     "--setenv", "HOME",         "/tmp",
                                     "--setenv", "PATH",         "/usr/bin"});
    EXPECT_EQ(args, expected);
}

// The agent sees of /etc only what a network client reads, works in its
// workspace and writes its own configuration at a fixed place, each a
// size-capped filesystem of its own that the run's folders are copied
// into from read-only seeds (none is bound writable), and finds its
// installation first on its search path; its network is its own.
TEST(SandboxProfile, TheAgentKeepsItsOwnNetworkAndSeesOnlyItsOwnFolders) {
    SandboxProfile profile =
        agent_profile("/r/workspace", fs::path("/h/.codex"), {{"/h/.local/bin", "/h/.local/bin"}});
    profile.search_folders = {"/h/.local/bin"};
    const auto args = bubblewrap_arguments(profile);
    const std::vector<std::string> head(args.begin(), args.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"--die-with-parent", "--new-session", "--unshare-all",
                                              "--clearenv"}));
    EXPECT_EQ(occurrences(args, "--bind", 2), Binds{});
    const Binds read_only = occurrences(args, "--ro-bind", 2);
    for (const std::vector<std::string>& seed :
         {std::vector<std::string>{"/r/workspace", "/kelvanor/seed/workspace"},
          std::vector<std::string>{"/h/.codex", "/kelvanor/seed/agent-config"}}) {
        EXPECT_NE(std::find(read_only.begin(), read_only.end(), seed), read_only.end()) << seed[1];
    }
    const Binds sized = occurrences(args, "--size", 3);
    for (const std::vector<std::string>& folder :
         {std::vector<std::string>{std::to_string(kAgentWorkspaceBytes), "--tmpfs", "/workspace"},
          std::vector<std::string>{std::to_string(kAgentConfigBytes), "--tmpfs",
                                   "/agent-config"}}) {
        EXPECT_NE(std::find(sized.begin(), sized.end(), folder), sized.end()) << folder[2];
    }
    EXPECT_NE(std::find(read_only.begin(), read_only.end(),
                        std::vector<std::string>{"/h/.local/bin", "/h/.local/bin"}),
              read_only.end());
    // Of /etc, only resolver and certificate files, bound after the empty /etc.
    const auto etc = std::find(args.begin(), args.end(), "/etc");
    ASSERT_NE(etc, args.end());
    for (const auto& bind : read_only) {
        if (bind[1].starts_with("/etc/")) {
            EXPECT_TRUE(bind[1] == "/etc/resolv.conf" || bind[1] == "/etc/hosts" ||
                        bind[1] == "/etc/nsswitch.conf" || bind[1] == "/etc/host.conf" ||
                        bind[1] == "/etc/gai.conf" || bind[1] == "/etc/ssl" ||
                        bind[1] == "/etc/pki" || bind[1] == "/etc/ca-certificates")
                << bind[1];
            EXPECT_GT(std::find(args.begin(), args.end(), bind[1]), etc) << bind[1];
        }
        EXPECT_FALSE(bind[0].starts_with("/tmp") || bind[0].starts_with("/run") ||
                     bind[0] == "/home" || bind[0] == "/etc")
            << bind[0];
    }
    EXPECT_EQ(occurrences(args, "--chdir", 1), Binds{{"/workspace"}});
    // No capability and an unprivileged user inside, whoever starts it; the
    // new /proc's sysctls are covered read-only once it is mounted.
    const std::vector<std::string> unprivileged(args.begin() + 4, args.begin() + 11);
    EXPECT_EQ(unprivileged, (std::vector<std::string>{"--cap-drop", "ALL", "--unshare-user",
                                                      "--uid", "1000", "--gid", "1000"}));
    const auto proc = std::find(args.begin(), args.end(), "--proc");
    ASSERT_LT(std::distance(proc, args.end()), static_cast<std::ptrdiff_t>(args.size()));
    EXPECT_EQ(std::vector<std::string>(proc + 2, proc + 5),
              (std::vector<std::string>{"--ro-bind", "/proc/sys", "/proc/sys"}));
    const Binds env = occurrences(args, "--setenv", 2);
    EXPECT_NE(std::find(env.begin(), env.end(),
                        std::vector<std::string>{"PATH", "/h/.local/bin:/usr/bin"}),
              env.end());
    EXPECT_NE(std::find(env.begin(), env.end(), std::vector<std::string>{"HOME", "/tmp"}),
              env.end());
    // No kind shares the host's network.
    for (const auto& [name, other] : every_profile()) {
        const auto words = bubblewrap_arguments(other);
        EXPECT_EQ(std::count(words.begin(), words.end(), "--share-net"), 0) << name;
    }
}

// An agent installed under the host's /tmp is bound after the sandbox's own
// /tmp is mounted: bound before, the fresh tmpfs would hide it and the
// agent could not start; every other bind keeps its place.
TEST(SandboxProfile, AnAgentInstalledUnderTmpIsBoundAfterTheSandboxsTmp) {
    const auto position = [](const std::vector<std::string>& args, std::string_view word) {
        return std::find(args.begin(), args.end(), word) - args.begin();
    };
    const auto args = bubblewrap_arguments(
        agent_profile("/r/workspace", std::nullopt, {{"/tmp/e2e/bin", "/tmp/e2e/bin"}}));
    const auto tmpfs = position(args, "/tmp");
    EXPECT_GT(position(args, "/tmp/e2e/bin"), tmpfs);
    EXPECT_LT(position(args, "/workspace"), tmpfs);
    const auto plain = bubblewrap_arguments(
        agent_profile("/r/workspace", std::nullopt, {{"/h/.local/bin", "/h/.local/bin"}}));
    EXPECT_LT(position(plain, "/h/.local/bin"), position(plain, "/tmp"));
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
