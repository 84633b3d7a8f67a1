#include "run_road/sandbox_profile.hpp"

#include "core/path_place.hpp"
#include "platform/app_paths.hpp"
#include "platform/file_io.hpp"

#include <algorithm>
#include <array>
#include <system_error>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kSystemBrowsers = {
    "/usr/lib/chromium/chromium", "/usr/lib/chromium-browser/chromium-browser",
    "/opt/google/chrome/chrome", "/opt/google/chrome/google-chrome"};

constexpr const char* kFontCache = "/var/cache/fontconfig";
constexpr const char* kFontConfig = "/etc/fonts";

// What a network client reads of /etc: the resolver's configuration and the
// certificate stores, and nothing of the host's accounts.
constexpr std::array<std::string_view, 8> kNetworkEtc = {
    "/etc/resolv.conf", "/etc/hosts", "/etc/nsswitch.conf", "/etc/host.conf",
    "/etc/gai.conf",    "/etc/ssl",   "/etc/pki",           "/etc/ca-certificates"};

// Playwright's cache, as <build folder prefix, platform folder prefix, file>.
struct CachedBuild {
    std::string_view build;
    std::string_view platform;
    std::string_view file;
};
constexpr std::array<CachedBuild, 3> kCachedBuilds = {{
    {"chromium_headless_shell-", "chrome-headless-shell-linux", "chrome-headless-shell"},
    {"chromium_headless_shell-", "chrome-linux", "headless_shell"},
    {"chromium-", "chrome-linux", "chrome"},
}};

bool present(const fs::path& path) {
    const auto info = inspect_path(path);
    return info && info->kind != PathKind::absent;
}

bool is_executable(const fs::path& path) {
    return find_program(path.string()).has_value();
}

// The folders in `parent` whose names start with `prefix`, in byte order.
std::vector<fs::path> folders_named(const fs::path& parent, std::string_view prefix) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && it->is_directory(ec)) {
            found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

SandboxBrowser resolved(const fs::path& path, std::string origin) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    return {ec ? path : std::move(real), std::move(origin)};
}

// /usr, and /lib and /lib64 where the system has them.
std::vector<SandboxBind> system_binds() {
    std::vector<SandboxBind> binds = {{"/usr", "/usr", SandboxBind::Access::read_only}};
    for (const char* folder : {"/lib", "/lib64"}) {
        if (present(folder)) {
            binds.push_back({folder, folder, SandboxBind::Access::read_only});
        }
    }
    return binds;
}

std::optional<fs::path> find_bubblewrap(const std::optional<std::string>& search_path) {
    return search_path ? find_program("bwrap", *search_path) : find_program("bwrap");
}

SandboxProfile with_system(std::vector<SandboxBind> binds, std::string working_folder) {
    SandboxProfile profile;
    profile.binds = system_binds();
    profile.working_folder = std::move(working_folder);
    profile.binds.insert(profile.binds.end(), std::make_move_iterator(binds.begin()),
                         std::make_move_iterator(binds.end()));
    return profile;
}

} // namespace

std::optional<SandboxBrowser> find_sandbox_browser(const std::optional<fs::path>& home) {
    for (const std::string_view candidate : kSystemBrowsers) {
        if (is_executable(fs::path(candidate))) {
            return resolved(fs::path(candidate), "system");
        }
    }
    if (!home) {
        return std::nullopt;
    }
    const fs::path cache = *home / ".cache" / "ms-playwright";
    for (const CachedBuild& build : kCachedBuilds) {
        for (const fs::path& version : folders_named(cache, build.build)) {
            for (const fs::path& platform : folders_named(version, build.platform)) {
                if (is_executable(platform / build.file)) {
                    return resolved(platform / build.file, "playwright_cache");
                }
            }
        }
    }
    return std::nullopt;
}

SandboxProfile workspace_profile(const fs::path& workspace) {
    return with_system({{workspace, "/workspace", SandboxBind::Access::writable}}, "/workspace");
}

SandboxProfile evaluation_profile(const fs::path& submission, const fs::path& evaluation) {
    return with_system({{submission, "/submission", SandboxBind::Access::read_only},
                        {evaluation, "/evaluation", SandboxBind::Access::writable}},
                       "/evaluation");
}

SandboxProfile browser_profile(const SandboxBrowser& browser,
                               const std::optional<fs::path>& submission,
                               const fs::path& evaluation, SandboxBind::Access evaluation_access) {
    std::vector<SandboxBind> binds;
    // The system's font cache: without it a browser's first start in a fresh
    // sandbox scans every font and writes a cache of its own into the
    // private /tmp, about half a second of every run.
    if (const auto info = inspect_path(kFontCache); info && info->kind == PathKind::folder) {
        binds.push_back({kFontCache, kFontCache, SandboxBind::Access::read_only});
    }
    std::string inside = browser.path.string();
    if (place_in_folder(browser.path, "/opt") == PathPlace::inside) {
        binds.push_back({"/opt", "/opt", SandboxBind::Access::read_only});
    }
    // A cached build lives under the home folder, which stays hidden: only
    // its own folder is shown, at a fixed place.
    if (browser.origin == "playwright_cache") {
        binds.push_back({browser.path.parent_path(), "/browser", SandboxBind::Access::read_only});
        inside = "/browser/" + browser.path.filename().string();
    }
    if (submission) {
        binds.push_back({*submission, "/submission", SandboxBind::Access::read_only});
    }
    binds.push_back({evaluation, "/evaluation", evaluation_access});
    SandboxProfile profile = with_system(std::move(binds), "/evaluation");
    // The system's font configuration: without it fontconfig lists no font
    // of /usr/share/fonts, and every family a page names renders in one
    // face, with no emoji, unlike any player's browser.
    if (present(kFontConfig)) {
        profile.etc_binds.push_back({kFontConfig, kFontConfig, SandboxBind::Access::read_only});
    }
    profile.environment = {
        {"BROWSER_EXEC", inside}, {"BROWSER_ORIGIN", browser.origin}, {"XDG_RUNTIME_DIR", "/tmp"}};
    return profile;
}

SandboxProfile agent_profile(const fs::path& workspace, const std::optional<fs::path>& config,
                             const std::vector<SandboxBind>& program) {
    std::vector<SandboxBind> binds;
    // Where the host has /bin and /sbin as links into /usr, the binds show
    // the folders they lead to.
    for (const char* folder : {"/bin", "/sbin"}) {
        if (present(folder)) {
            binds.push_back({folder, folder, SandboxBind::Access::read_only});
        }
    }
    for (const SandboxBind& bind : program) {
        binds.push_back({bind.source, bind.target, SandboxBind::Access::read_only});
    }
    binds.push_back({workspace, std::string(kAgentWorkspaceSeed), SandboxBind::Access::read_only});
    if (config) {
        binds.push_back({*config, std::string(kAgentConfigSeed), SandboxBind::Access::read_only});
    }
    SandboxProfile profile = with_system(std::move(binds), std::string(kAgentWorkspaceFolder));
    profile.sized_folders.push_back({std::string(kAgentWorkspaceFolder), kAgentWorkspaceBytes});
    if (config) {
        profile.sized_folders.push_back({std::string(kAgentConfigFolder), kAgentConfigBytes});
    }
    for (const std::string_view entry : kNetworkEtc) {
        if (present(fs::path(entry))) {
            profile.etc_binds.push_back(
                {fs::path(entry), std::string(entry), SandboxBind::Access::read_only});
        }
    }
    profile.tmp_bytes = kAgentTmpBytes;
    profile.unprivileged = true;
    return profile;
}

std::vector<std::string> bubblewrap_arguments(const SandboxProfile& profile) {
    std::vector<std::string> args = {"--die-with-parent", "--new-session", "--unshare-all",
                                     "--clearenv"};
    if (profile.unprivileged) {
        args.insert(args.end(), {"--cap-drop", "ALL", "--unshare-user", "--uid",
                                 std::string(kSandboxUid), "--gid", std::string(kSandboxUid)});
    }
    if (profile.syscall_filter_descriptor) {
        args.insert(args.end(), {"--seccomp", std::to_string(*profile.syscall_filter_descriptor)});
    }
    const auto bind = [&](const SandboxBind& b) {
        args.push_back(b.access == SandboxBind::Access::writable ? "--bind" : "--ro-bind");
        args.push_back(b.source.string());
        args.push_back(b.target);
    };
    // A bind that lands in /tmp (an agent installed under the host's /tmp)
    // goes in after the sandbox's own /tmp is mounted, which would hide it.
    const auto in_tmp = [](const SandboxBind& b) {
        return place_in_folder(b.target, "/tmp") == PathPlace::inside;
    };
    for (const SandboxBind& b : profile.binds) {
        if (!in_tmp(b)) {
            bind(b);
        }
    }
    for (const SizedFolder& folder : profile.sized_folders) {
        args.insert(args.end(), {"--size", std::to_string(folder.bytes), "--tmpfs", folder.target});
    }
    // bubblewrap's /dev is a tmpfs it cannot size: it is made read-only once
    // its devices are in, and /dev/shm, the one place there a run may write,
    // gets a tmpfs with a size. `--size` holds for the next tmpfs only.
    args.insert(args.end(), {"--proc", "/proc"});
    // bubblewrap leaves the new /proc's sys and sysrq-trigger writable to
    // their owner, root; the host's are bound read-only over them (sysctl
    // reads go by the reader's own namespaces, so the values are the run's).
    if (profile.unprivileged) {
        args.insert(args.end(), {"--ro-bind", "/proc/sys", "/proc/sys", "--ro-bind-try",
                                 "/proc/sysrq-trigger", "/proc/sysrq-trigger"});
    }
    args.insert(args.end(), {"--dev", "/dev", "--size", std::to_string(kSandboxShmBytes), "--tmpfs",
                             "/dev/shm", "--remount-ro", "/dev", "--size",
                             std::to_string(profile.tmp_bytes), "--tmpfs", "/tmp"});
    for (const SandboxBind& b : profile.binds) {
        if (in_tmp(b)) {
            bind(b);
        }
    }
    args.insert(args.end(), {"--dir", "/etc"});
    for (const SandboxBind& b : profile.etc_binds) {
        bind(b);
    }
    args.insert(args.end(), {"--chdir", profile.working_folder});
    std::string search;
    for (const std::string& folder : profile.search_folders) {
        search += folder + ":";
    }
    std::map<std::string, std::string> environment = {{"HOME", "/tmp"},
                                                      {"PATH", search + "/usr/bin"}};
    // The fixed values stay: a profile adds variables, it never moves the
    // home or the search path out of the sandbox's own folders (its search
    // folders are bound).
    environment.insert(profile.environment.begin(), profile.environment.end());
    for (const auto& [name, value] : environment) {
        args.insert(args.end(), {"--setenv", name, value});
    }
    return args;
}

std::expected<BrowserSandboxCommand, SandboxUnavailable>
browser_sandbox_command(const std::optional<fs::path>& submission, const fs::path& evaluation,
                        SandboxBind::Access evaluation_access, std::string_view inner,
                        const std::optional<std::string>& search_path) {
    // bubblewrap is looked for first: without it no browser would be run.
    if (!find_bubblewrap(search_path)) {
        return std::unexpected(SandboxUnavailable::bubblewrap_missing);
    }
    const auto browser = find_sandbox_browser(home_dir());
    if (!browser) {
        return std::unexpected(SandboxUnavailable::browser_missing);
    }
    auto command = TRY(sandbox_command(
        browser_profile(*browser, submission, evaluation, evaluation_access), inner, search_path));
    return BrowserSandboxCommand{std::move(command), browser->origin};
}

std::string hidden_host_script(std::string_view body) {
    std::string script = "set -eu\n"
                         "for absent in /etc/passwd /home /mnt; do\n"
                         "  if [ -e \"$absent\" ] || [ -L \"$absent\" ]; then exit 1; fi\n"
                         "done\n";
    script += body;
    return script;
}

std::string_view sandbox_unavailable_code(SandboxUnavailable why) {
    return why == SandboxUnavailable::bubblewrap_missing ? "bubblewrap_missing"
                                                         : "chromium_runtime_missing";
}

std::expected<ProcessCommand, SandboxUnavailable>
sandbox_command(const SandboxProfile& profile, std::string_view inner,
                const std::optional<std::string>& search_path,
                std::vector<std::string> inner_args) {
    const auto bwrap = find_bubblewrap(search_path);
    if (!bwrap) {
        return std::unexpected(SandboxUnavailable::bubblewrap_missing);
    }
    ProcessCommand command;
    command.program = bwrap->string();
    command.args = bubblewrap_arguments(profile);
    command.args.insert(command.args.end(), {"--", "/usr/bin/sh", "-c", std::string(inner), "sh"});
    command.args.insert(command.args.end(), std::make_move_iterator(inner_args.begin()),
                        std::make_move_iterator(inner_args.end()));
    command.environment = ProcessCommand::Environment::cleared;
    command.kill_scope = ProcessCommand::KillScope::descendants;
    return command;
}

} // namespace kelvanor
