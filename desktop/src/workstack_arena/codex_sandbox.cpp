#include "workstack_arena/codex_sandbox.hpp"

#include "core/path_place.hpp"
#include "platform/app_paths.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "platform/settings.hpp"
#include "platform/state_file.hpp"
#include "platform/syscall_filter.hpp"
#include "run_road/sandbox_profile.hpp"
#include "workstack_arena/agent_egress.hpp"
#include "workstack_arena/codex_sandbox_config.hpp"

#include <algorithm>
#include <array>
#include <system_error>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramOverlaps =
    "Codex CLI est installe dans un dossier qui contient les donnees du programme. "
    "Installe-le ailleurs puis relance.";
constexpr const char* kConfigOverlaps =
    "Le dossier de configuration de Codex CLI touche les donnees du programme. "
    "Place CODEX_HOME hors de ce dossier puis relance.";
constexpr const char* kBubblewrapMissing =
    "Codex CLI ne peut pas tourner dans son sandbox: le paquet bubblewrap (bwrap) manque. "
    "Installe-le avec make deps puis relance.";
constexpr const char* kFilterMissing =
    "Codex CLI ne peut pas avoir son filtre d'appels systeme: le paquet libseccomp2 "
    "manque ou refuse (";
constexpr const char* kBridgeMissing =
    "Codex CLI ne peut pas joindre son fournisseur depuis son sandbox: le programme "
    "kelvanor-agent-bridge manque a cote de Kelvanor. Reconstruis-le avec make build puis "
    "relance.";

// Variables the sandbox sets itself: its own home, search path and
// temporary folder, the configuration folder where it is bound, and the
// proxy it goes out through (another proxy named here would be out of reach).
constexpr std::array<std::string_view, 11> kSandboxOwned = {
    "PATH",        "HOME",      "CODEX_HOME", "TEMP",     "TMP",     "HTTPS_PROXY",
    "https_proxy", "ALL_PROXY", "all_proxy",  "NO_PROXY", "no_proxy"};

// Where the bridge and the proxy's socket are shown inside.
constexpr std::string_view kBridgeInside = "/kelvanor/agent-bridge";
constexpr std::string_view kEgressInside = "/kelvanor/egress.sock";

fs::path real(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

// A folder bound into the sandbox may not show a hidden folder of the
// program, whole or in part, nor the host's /tmp or runtime folders whole.
bool shows_hidden(const fs::path& bound, const std::vector<fs::path>& hidden) {
    for (const fs::path& folder : hidden) {
        if (path_within(folder, bound) || path_within(bound, folder)) {
            return true;
        }
    }
    std::vector<fs::path> shared = {"/tmp", "/run"};
    if (const auto runtime = read_setting("XDG_RUNTIME_DIR");
        runtime && runtime->starts_with('/')) {
        shared.push_back(real(*runtime));
    }
    return std::any_of(shared.begin(), shared.end(),
                       [&](const fs::path& folder) { return path_within(folder, bound); });
}

// A folder of the installation is shown on its own: never the root, a
// home, or a folder that holds one, where the user's keys and files lie.
bool shows_a_home(const fs::path& folder, const std::optional<std::string>& home) {
    if (folder == "/" || folder.parent_path() == "/home") {
        return true;
    }
    std::vector<fs::path> homes = {"/home", "/root"};
    if (home && home->starts_with('/')) {
        homes.push_back(real(*home));
    }
    return std::any_of(homes.begin(), homes.end(),
                       [&](const fs::path& h) { return path_within(h, folder); });
}

std::optional<std::string> variable(const ProcessCommand& command, std::string_view name) {
    const auto found = command.env_set.find(std::string(name));
    return found == command.env_set.end() ? std::nullopt : std::optional(found->second);
}

std::optional<fs::path> config_folder(const ProcessCommand& bare) {
    std::optional<fs::path> folder;
    if (const auto codex_home = variable(bare, "CODEX_HOME"); codex_home && !codex_home->empty()) {
        folder = fs::path(*codex_home);
    } else if (const auto home = variable(bare, "HOME"); home && !home->empty()) {
        folder = fs::path(*home) / ".codex";
    }
    if (!folder || !folder->is_absolute()) {
        return std::nullopt;
    }
    const fs::path resolved = real(*folder);
    const auto info = inspect_path(resolved);
    if (!info || info->kind != PathKind::folder) {
        return std::nullopt;
    }
    return resolved;
}

// The installation as the sandbox shows it: the launcher file alone, at the
// place the search path names it (the other files of a PATH folder are the
// user's: scripts, tokens), and, when it is a link out of its folder, the
// package folder it leads to (the target's folder, or the folder above it
// when that is a "bin"), so that a package keeps what it reaches beside its
// entry. A package that would hold the PATH folder is not shown: only the
// file the launcher leads to.
struct Installation {
    std::vector<SandboxBind> binds;
    // What the sandbox starts: the package's own file, else the launcher.
    fs::path start;
    std::optional<fs::path> package;
};

Installation installation_of(const fs::path& launcher, const fs::path& program) {
    const auto shown = [](const fs::path& source, const fs::path& target) {
        return SandboxBind{source, target.string(), SandboxBind::Access::read_only};
    };
    fs::path package = program.parent_path();
    if (package.filename() == "bin") {
        package = package.parent_path();
    }
    const fs::path entry = launcher.parent_path();
    if (program.parent_path() == entry || path_within(entry, package)) {
        return {{shown(program, launcher)}, launcher, std::nullopt};
    }
    return {{shown(program, launcher), shown(package, package)}, program, package};
}

// Port 443 of the vendor's hosts and the hosts the user added; the
// user's own proxy, where its environment names one, carries the tunnels.
Result<ConnectProxyRules> egress_rules(const CodexSandboxHost& host) {
    std::vector<ConnectTarget> allowed = vendor_hosts("codex");
    const auto added = TRY(added_hosts(host.allowed_hosts.value_or("")));
    allowed.insert(allowed.end(), added.begin(), added.end());
    ConnectProxyRules rules;
    rules.upstream = TRY(user_https_proxy(host.https_proxy, host.https_proxy_lower));
    rules.allows = [allowed = std::move(allowed)](const ConnectTarget& target) {
        return egress_allows(allowed, target);
    };
    return rules;
}

// What of the launcher's installation the sandbox shows, refused where it
// would show a hidden folder or the package sits in a home the agent must
// not see.
Result<std::vector<SandboxBind>> shown_installation(const Installation& installation,
                                                    const std::vector<fs::path>& hidden,
                                                    const ProcessCommand& bare) {
    for (const SandboxBind& bind : installation.binds) {
        if (shows_hidden(bind.source, hidden) || shows_hidden(bind.target, hidden) ||
            (bind.source == installation.package &&
             shows_a_home(bind.source, variable(bare, "HOME")))) {
            return fail(kProgramOverlaps);
        }
    }
    std::vector<SandboxBind> shown;
    for (const SandboxBind& bind : installation.binds) {
        if (!path_within(fs::path(bind.target), "/usr")) {
            shown.push_back(bind);
        }
    }
    return shown;
}

// The run's own folders: the configuration's copy, and the folders what
// the agent leaves comes back out into, through descriptors that only the
// bridge holds.
Result<void> make_run_folders(SandboxedCodex& run, const fs::path& own_folder,
                              const std::optional<fs::path>& config) {
    constexpr const char* kOwnFolder = "Dossier du sandbox de Codex CLI impossible: ";
    TRY_SAYING(kOwnFolder, make_new_folder(own_folder));
    run.config_copy = own_folder / "config";
    if (config) {
        TRY(copy_codex_config(*config, run.config_copy));
        run.config = config;
    }
    run.workspace_out = own_folder / "workspace-out";
    run.config_out = own_folder / "config-out";
    TRY_SAYING(kOwnFolder, make_new_folder(run.workspace_out));
    run.workspace_out_fd = TRY_SAYING(kOwnFolder, open_folder(run.workspace_out));
    if (config) {
        TRY_SAYING(kOwnFolder, make_new_folder(run.config_out));
        run.config_out_fd = TRY_SAYING(kOwnFolder, open_folder(run.config_out));
    }
    return {};
}

// The agent's environment: the caller's, but for what the sandbox owns, and
// the proxy the bridge listens as.
void set_agent_environment(SandboxProfile& profile, const ProcessCommand& bare, bool config) {
    for (const auto& [name, value] : bare.env_set) {
        if (std::find(kSandboxOwned.begin(), kSandboxOwned.end(), name) == kSandboxOwned.end()) {
            profile.environment[name] = value;
        }
    }
    if (config) {
        profile.environment["CODEX_HOME"] = std::string(kAgentConfigFolder);
    }
    const std::string proxy_url = "http://127.0.0.1:" + std::string(kAgentProxyPort);
    profile.environment["HTTPS_PROXY"] = proxy_url;
    profile.environment["https_proxy"] = proxy_url;
}

// The bridge's command line: its proxy, the copies in and out, the bounds,
// then the launcher and the caller's arguments.
std::vector<std::string> bridge_words(const ProcessCommand& bare, const fs::path& start,
                                      bool config) {
    std::vector<std::string> words = {std::string(kBridgeInside),
                                      std::string(kAgentProxyPort),
                                      std::string(kEgressInside),
                                      "--copy-in",
                                      std::string(kAgentWorkspaceSeed),
                                      std::string(kAgentWorkspaceFolder),
                                      "--copy-out",
                                      std::string(kAgentWorkspaceFolder),
                                      std::to_string(kAgentWorkspaceOutDescriptor)};
    if (config) {
        words.insert(words.end(),
                     {"--copy-in", std::string(kAgentConfigSeed), std::string(kAgentConfigFolder),
                      "--copy-out", std::string(kAgentConfigFolder),
                      std::to_string(kAgentConfigOutDescriptor)});
    }
    words.insert(words.end(), {"--memory", std::to_string(kAgentMemoryBytes), "--processes",
                               std::to_string(kAgentProcesses), "--", start.string()});
    words.insert(words.end(), bare.args.begin(), bare.args.end());
    return words;
}

} // namespace

CodexSandboxHost codex_sandbox_host() {
    CodexSandboxHost host;
    if (const auto folder = program_folder()) {
        host.bridge = *folder / "kelvanor-agent-bridge";
    }
    host.allowed_hosts = read_setting(kAllowedHostsSetting);
    host.https_proxy = read_setting("HTTPS_PROXY");
    host.https_proxy_lower = read_setting("https_proxy");
    return host;
}

Result<SandboxedCodex> sandboxed_codex_command(ProcessCommand bare,
                                               const std::vector<fs::path>& hidden_folders,
                                               const fs::path& own_folder,
                                               const CodexSandboxHost& host) {
    const auto find = [&](const char* name) {
        return host.search_path ? find_program(name, *host.search_path) : find_program(name);
    };
    const auto found = find_program(bare.program, variable(bare, "PATH").value_or("/usr/bin:/bin"));
    if (!found) {
        SandboxedCodex unsandboxed;
        unsandboxed.command = std::move(bare);
        return unsandboxed;
    }
    // Every tool the sandbox needs is looked for before anything is made:
    // an agent never runs without its sandbox.
    const auto bwrap = find("bwrap");
    if (!bwrap || !bare.cwd) {
        return fail(kBubblewrapMissing);
    }
    // No bridge named reads as an absent one.
    const auto bridge = host.bridge ? inspect_path(*host.bridge) : IoResult<PathInfo>();
    if (!bridge || bridge->kind != PathKind::regular) {
        return fail(kBridgeMissing);
    }
    auto filter = compiled_syscall_filter(agent_syscall_rules());
    if (!filter) {
        return fail(kFilterMissing + filter.error() +
                    "). Installe-le avec make deps puis relance.");
    }
    std::vector<fs::path> hidden;
    for (const fs::path& folder : hidden_folders) {
        hidden.push_back(real(folder));
    }
    // The launcher's folder stays first on the search path inside, where
    // only the launcher is shown: a CLI that starts itself again by name
    // finds itself.
    const fs::path entry = real(found->parent_path());
    const Installation installation = installation_of(entry / found->filename(), real(*found));
    const std::vector<SandboxBind> shown = TRY(shown_installation(installation, hidden, bare));
    const auto config = config_folder(bare);
    if (config && shows_hidden(*config, hidden)) {
        return fail(kConfigOverlaps);
    }
    ConnectProxyRules rules = TRY(egress_rules(host));

    SandboxedCodex run;
    run.syscall_filter = std::move(*filter);
    run.workspace = *bare.cwd;
    TRY(make_run_folders(run, own_folder, config));
    run.bounds = {kAgentWorkspaceBytes, config ? kAgentConfigBytes : 0, kAgentMemoryBytes,
                  running_as_root() ? std::nullopt : std::optional(kAgentProcesses)};
    SandboxProfile profile =
        agent_profile(*bare.cwd, config ? std::optional(run.config_copy) : std::nullopt, shown);
    const fs::path egress_socket = own_folder / "egress.sock";
    run.egress = TRY(ConnectProxy::start(egress_socket, std::move(rules)));
    profile.binds.push_back(
        {*host.bridge, std::string(kBridgeInside), SandboxBind::Access::read_only});
    profile.binds.push_back(
        {egress_socket, std::string(kEgressInside), SandboxBind::Access::writable});
    profile.search_folders = {entry.string()};
    profile.syscall_filter_descriptor = kAgentFilterDescriptor;
    set_agent_environment(profile, bare, config.has_value());
    auto sandbox = sandbox_command(profile, "exec \"$@\"", host.search_path,
                                   bridge_words(bare, installation.start, config.has_value()));
    if (!sandbox) {
        return fail(kBubblewrapMissing);
    }
    run.command = std::move(*sandbox);
    run.command.inherited = {{run.syscall_filter.get(), kAgentFilterDescriptor},
                             {run.workspace_out_fd.get(), kAgentWorkspaceOutDescriptor}};
    if (config) {
        run.command.inherited.push_back({run.config_out_fd.get(), kAgentConfigOutDescriptor});
    }
    run.sandboxed = true;
    return run;
}

AgentSandboxReport end_sandboxed_codex(SandboxedCodex& run) {
    AgentSandboxReport report;
    if (!run.sandboxed) {
        return report;
    }
    report.bounds = run.bounds;
    if (run.egress) {
        report.egress = run.egress->counts();
        run.egress.reset();
    }
    run.workspace_out_fd.reset();
    run.config_out_fd.reset();
    // The workspace the gate reads is the one the agent left.
    if (remove_tree(run.workspace)) {
        std::error_code ec;
        fs::rename(run.workspace_out, run.workspace, ec);
    }
    report.credentials = run.config ? keep_codex_credentials(run.config_out, *run.config)
                                    : CredentialsReturn::unchanged;
    return report;
}

} // namespace kelvanor
