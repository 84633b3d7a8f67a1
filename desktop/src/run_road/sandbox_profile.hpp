#pragma once
// The one bubblewrap profile of every sandboxed run, as data. A profile
// names what the run sees (binds, read-only or writable), its environment
// and its working folder; one function turns it into bubblewrap's argument
// vector, so the canary that proves the sandbox and the runs it vouches for
// start from the same words. Every run gets every namespace unshared (no
// network, its own PID namespace whose end ends every process in it), a new
// session, a cleared environment, the system folders read-only, a private
// /tmp of a fixed size, a read-only /dev whose /dev/shm has a size too, and
// no /etc, /home or /mnt; a browser run also reads the system's font cache.
// An agent run alone sees of /etc what a network client reads; its network
// namespace is its own too, and the agent's launcher connects it outward.
// Paths reach bubblewrap as members of the vector, never as shell text.
#include "platform/process.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct SandboxBind {
    enum class Access { read_only, writable };
    std::filesystem::path source; // on the host
    std::string target;           // inside the sandbox
    Access access = Access::read_only;
    friend bool operator==(const SandboxBind&, const SandboxBind&) = default;
};

// What the private /tmp of a run may hold. Whatever a run writes there is
// kept in the host's memory until the run ends, so it is bounded, and a
// write past the size fails with ENOSPC inside. The browser's profile and
// its shared memory files live there: the reference game's evaluation peaks
// near 2 MiB with Chromium 156 and near 35 MiB with 150, whose compositor
// keeps the three windows' frames there (at 32 MiB its pages crashed or
// refused their screenshots). A page's storage lives in the browser's
// memory under its own quota, not here.
inline constexpr std::uint64_t kSandboxTmpBytes = 96ull * 1024 * 1024;
// An agent keeps its caches under HOME=/tmp and may build there.
inline constexpr std::uint64_t kAgentTmpBytes = 512ull * 1024 * 1024;
// An agent's workspace holds a game of a few files and what it builds
// beside it; its configuration copy a login and a settings file. Both are
// filesystems of the sandbox's own with these sizes, copied in before the
// agent starts and back out after it ends (see agent_profile).
inline constexpr std::uint64_t kAgentWorkspaceBytes = 256ull * 1024 * 1024;
inline constexpr std::uint64_t kAgentConfigBytes = 16ull * 1024 * 1024;
// No run of ours uses /dev/shm (the browser is told to use /tmp instead).
inline constexpr std::uint64_t kSandboxShmBytes = 16ull * 1024 * 1024;
// The user and group an unprivileged run is inside its sandbox.
inline constexpr std::string_view kSandboxUid = "1000";

// A folder of the sandbox that is a filesystem of its own, of this size.
struct SizedFolder {
    std::string target;
    std::uint64_t bytes = 0;
    friend bool operator==(const SizedFolder&, const SizedFolder&) = default;
};

struct SandboxProfile {
    // The system folders first, then the run's own, in this order; then
    // /proc, /dev, a private /tmp and an empty /etc.
    std::vector<SandboxBind> binds;
    // Mounted after the binds outside /tmp, empty.
    std::vector<SizedFolder> sized_folders;
    // Beside HOME=/tmp and PATH=/usr/bin, which every run gets.
    std::map<std::string, std::string> environment;
    // Inside the sandbox; bound by one of the binds.
    std::string working_folder;
    // Files and folders of the host's /etc shown read-only in the empty /etc.
    std::vector<SandboxBind> etc_binds;
    // Folders searched before /usr/bin, each inside one of the binds.
    std::vector<std::string> search_folders;
    std::uint64_t tmp_bytes = kSandboxTmpBytes;
    // The run holds no capability and is an unprivileged user of a user
    // namespace of its own (kSandboxUid), whoever starts the program; its
    // /proc/sys is read-only, because that user is still the host's account
    // to file permissions (root's, when the program runs as root).
    bool unprivileged = false;
    // The descriptor at which bubblewrap finds a compiled syscall filter
    // (see syscall_filter) that it loads just before the run's first program.
    std::optional<int> syscall_filter_descriptor;
    friend bool operator==(const SandboxProfile&, const SandboxProfile&) = default;
};

// A browser a sandboxed run may start: its file with every link resolved,
// and where it was found ("system" or "playwright_cache").
struct SandboxBrowser {
    std::filesystem::path path;
    std::string origin;
};

// The browser the evaluators start: the first executable file among the
// system's Chromium and Chrome paths, else among Playwright's cached builds
// under `home`.
std::optional<SandboxBrowser>
find_sandbox_browser(const std::optional<std::filesystem::path>& home);

// The kinds of run. A workspace run writes its workspace at /workspace and
// works there (the canary, the reference worker). An evaluation run reads
// the submission at /submission and writes only its evaluation folder,
// where it works (the gates). A browser run adds the browser and the
// variables it needs (BROWSER_EXEC names it inside, BROWSER_ORIGIN says
// where it was found), and /etc/fonts and /var/cache/fontconfig read-only
// where the system has them; its evaluation folder
// is writable only when `evaluation` says so, and the submission is bound
// when given.
SandboxProfile workspace_profile(const std::filesystem::path& workspace);
SandboxProfile evaluation_profile(const std::filesystem::path& submission,
                                  const std::filesystem::path& evaluation);
SandboxProfile browser_profile(const SandboxBrowser& browser,
                               const std::optional<std::filesystem::path>& submission,
                               const std::filesystem::path& evaluation,
                               SandboxBind::Access evaluation_access);

// An agent CLI that must reach its vendor's service (through the program's
// egress proxy, never the host's network): the system read-only (with /bin
// and /sbin, which its tools' scripts name, and of /etc the resolver's
// files and the certificates), its workspace at /workspace where it works
// and its own configuration folder at /agent-config, each a size-capped
// filesystem of the sandbox's own (kAgentWorkspaceBytes,
// kAgentConfigBytes) that starts empty: the run's workspace and
// configuration copy are shown read-only under kAgentSeeds to be copied in.
// `program` are the binds of its installation outside /usr (its launcher
// file and its package folder), shown read-only. Nothing else of the host
// is seen: not the program's data, not the host's /tmp (a terminal
// multiplexer's sockets), not the user's runtime folder (the session bus,
// the user's service manager), so the agent cannot hand work to a process
// outside its sandbox.
inline constexpr std::string_view kAgentWorkspaceFolder = "/workspace";
inline constexpr std::string_view kAgentConfigFolder = "/agent-config";
inline constexpr std::string_view kAgentWorkspaceSeed = "/kelvanor/seed/workspace";
inline constexpr std::string_view kAgentConfigSeed = "/kelvanor/seed/agent-config";
SandboxProfile agent_profile(const std::filesystem::path& workspace,
                             const std::optional<std::filesystem::path>& config,
                             const std::vector<SandboxBind>& program);

// bubblewrap's options for the profile, up to (not including) the "--"
// that ends them.
std::vector<std::string> bubblewrap_arguments(const SandboxProfile& profile);

// Why a sandboxed run could not be built; `code` is the word the run's
// refusal lines use for it.
enum class SandboxUnavailable { bubblewrap_missing, browser_missing };
std::string_view sandbox_unavailable_code(SandboxUnavailable why);

// The command that runs `inner` with "/usr/bin/sh -c" inside the profile,
// `inner_args` as its $1, $2, ...: bubblewrap found on `search_path` (the
// program's PATH when absent), started with an empty environment, and
// owning every process it starts (a stop, a deadline or the end of the
// sandbox ends them all before the wait returns).
std::expected<ProcessCommand, SandboxUnavailable>
sandbox_command(const SandboxProfile& profile, std::string_view inner,
                const std::optional<std::string>& search_path = std::nullopt,
                std::vector<std::string> inner_args = {});

// A browser run's command (the browser found under the home folder's
// cache when the system has none) and where its browser came from.
struct BrowserSandboxCommand {
    ProcessCommand command;
    std::string origin;
};
std::expected<BrowserSandboxCommand, SandboxUnavailable>
browser_sandbox_command(const std::optional<std::filesystem::path>& submission,
                        const std::filesystem::path& evaluation,
                        SandboxBind::Access evaluation_access, std::string_view inner,
                        const std::optional<std::string>& search_path = std::nullopt);

// A sandboxed step of a run, as its command for the run folder; none when
// the sandbox cannot be built here.
using SandboxStep =
    std::function<std::optional<ProcessCommand>(const std::filesystem::path& run_folder)>;

// `body` after the check that the host's accounts and home folders are
// hidden (any of them seen ends the script with 1), under "set -eu".
std::string hidden_host_script(std::string_view body);

// The switches every browser start inside the sandbox carries. What a page
// reads of its browser must be a player's: Blink's AutomationControlled
// feature would set navigator.webdriver under remote debugging, and with a
// fresh render document per navigation a headless page reads its outer
// window as 0 by 0 until its first frame (a document reusing the blank
// page's knows its window from the start). A headless browser has no
// pointing device, so its pages would read "(hover: none)" and
// "(pointer: none)": the blink settings give it a mouse's (a hover-capable
// fine pointer), which the touch screen emulated on a phone's page replaces
// by a finger's.
inline constexpr std::string_view kSandboxBrowserSwitches =
    "--headless --no-sandbox --disable-gpu --disable-dev-shm-usage "
    "--disable-background-networking --disable-component-update --disable-default-apps "
    "--disable-domain-reliability --disable-extensions --disable-sync --metrics-recording-only "
    "--no-first-run --no-default-browser-check --disable-blink-features=AutomationControlled "
    "--disable-features=RenderDocument "
    "--blink-settings=primaryPointerType=4,availablePointerTypes=4,primaryHoverType=2,"
    "availableHoverTypes=2";

} // namespace kelvanor
