#include "workstack_arena/codex_sandbox.hpp"

#include "platform/file_io.hpp"
#include "platform/settings.hpp"
#include "platform/state_file.hpp"
#include "platform/syscall_filter.hpp"
#include "run_road/sandbox_profile.hpp"
#include "workstack_arena/codex_sandbox_config.hpp"
#include "workstack_arena/codex_sandbox_network.hpp"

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
constexpr const char* kPastaMissing =
    "Codex CLI ne peut pas avoir son propre reseau: le paquet passt (pasta) manque. "
    "Installe-le avec make deps puis relance.";

// Variables the sandbox sets itself: its own home, search path and
// temporary folder, and the configuration folder where it is bound.
constexpr std::array<std::string_view, 5> kSandboxOwned = {"PATH", "HOME", "CODEX_HOME", "TEMP",
                                                           "TMP"};

fs::path real(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

// Whether `outer` is `inner` or one of its parents.
bool holds(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end() && !o->empty(); ++o, ++i) {
        if (i == inner.end() || *o != *i) {
            return false;
        }
    }
    return true;
}

// A folder bound into the sandbox may not show a hidden folder of the
// program, whole or in part, nor the host's /tmp or runtime folders whole.
bool shows_hidden(const fs::path& bound, const std::vector<fs::path>& hidden) {
    for (const fs::path& folder : hidden) {
        if (holds(bound, folder) || holds(folder, bound)) {
            return true;
        }
    }
    std::vector<fs::path> shared = {"/tmp", "/run"};
    if (const auto runtime = read_setting("XDG_RUNTIME_DIR");
        runtime && runtime->starts_with('/')) {
        shared.push_back(real(*runtime));
    }
    return std::any_of(shared.begin(), shared.end(),
                       [&](const fs::path& folder) { return holds(bound, folder); });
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
                       [&](const fs::path& h) { return holds(folder, h); });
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
    if (program.parent_path() == entry || holds(package, entry)) {
        return {{shown(program, launcher)}, launcher, std::nullopt};
    }
    return {{shown(program, launcher), shown(package, package)}, program, package};
}

// DNS: where the host's resolver listens on loopback, unreachable from the
// sandbox's own network, pasta forwards the gateway's port 53 to it and the
// sandbox gets a resolv.conf that names the gateway.
Result<std::optional<std::string>> loopback_resolver(const CodexSandboxHost& host) {
    const auto text = read_regular_file(host.resolv_conf, kResolvConfBytes, FinalLink::follow);
    if (!text) {
        return std::optional<std::string>();
    }
    return loopback_nameserver(*text);
}

} // namespace

Result<SandboxedCodex> sandboxed_codex_command(ProcessCommand bare,
                                               const std::vector<fs::path>& hidden_folders,
                                               const fs::path& own_folder,
                                               const CodexSandboxHost& host) {
    const auto find = [&](const char* name) {
        return host.search_path ? find_program(name, *host.search_path) : find_program(name);
    };
    const auto found = find_program(bare.program, variable(bare, "PATH").value_or("/usr/bin:/bin"));
    if (!found) {
        return SandboxedCodex{std::move(bare), std::nullopt, {}, {}, false};
    }
    // Every tool the sandbox needs is looked for before anything is made:
    // an agent never runs without its sandbox.
    const auto bwrap = find("bwrap");
    if (!bwrap || !bare.cwd) {
        return fail(kBubblewrapMissing);
    }
    const auto pasta = find("pasta");
    if (!pasta) {
        return fail(kPastaMissing);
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
    for (const SandboxBind& bind : installation.binds) {
        if (shows_hidden(bind.source, hidden) || shows_hidden(bind.target, hidden) ||
            (bind.source == installation.package &&
             shows_a_home(bind.source, variable(bare, "HOME")))) {
            return fail(kProgramOverlaps);
        }
    }
    std::vector<SandboxBind> shown;
    for (const SandboxBind& bind : installation.binds) {
        if (!holds("/usr", fs::path(bind.target))) {
            shown.push_back(bind);
        }
    }
    const auto config = config_folder(bare);
    if (config && shows_hidden(*config, hidden)) {
        return fail(kConfigOverlaps);
    }
    const auto dns_host = TRY(loopback_resolver(host));

    SandboxedCodex run;
    run.syscall_filter = std::move(*filter);
    TRY_SAYING("Dossier du sandbox de Codex CLI impossible: ", make_new_folder(own_folder));
    run.config_copy = own_folder / "config";
    if (config) {
        TRY(copy_codex_config(*config, run.config_copy));
        run.config = config;
    }
    SandboxProfile profile =
        agent_profile(*bare.cwd, config ? std::optional(run.config_copy) : std::nullopt, shown);
    if (dns_host) {
        const fs::path resolv = own_folder / "resolv.conf";
        TRY_SAYING("Dossier du sandbox de Codex CLI impossible: ",
                   write_new_file(resolv, forwarded_resolv_conf()));
        std::erase_if(profile.etc_binds,
                      [](const SandboxBind& b) { return b.target == "/etc/resolv.conf"; });
        profile.etc_binds.push_back({resolv, "/etc/resolv.conf", SandboxBind::Access::read_only});
    }
    profile.search_folders = {entry.string()};
    profile.syscall_filter_descriptor = kAgentFilterDescriptor;
    for (const auto& [name, value] : bare.env_set) {
        if (std::find(kSandboxOwned.begin(), kSandboxOwned.end(), name) == kSandboxOwned.end()) {
            profile.environment[name] = value;
        }
    }
    if (config) {
        profile.environment["CODEX_HOME"] = std::string(kAgentConfigFolder);
    }
    std::vector<std::string> words = {installation.start.string()};
    words.insert(words.end(), bare.args.begin(), bare.args.end());
    auto sandbox = sandbox_command(profile, "exec \"$@\"", host.search_path, std::move(words));
    if (!sandbox) {
        return fail(kBubblewrapMissing);
    }
    // The launcher's words: its folder, pasta's, then bubblewrap's.
    std::vector<std::string> pasta_words = {pasta->string()};
    const auto pasta_args = pasta_arguments(dns_host);
    pasta_words.insert(pasta_words.end(), pasta_args.begin(), pasta_args.end());
    run.command = std::move(*sandbox);
    std::vector<std::string> launcher = {"-c", std::string(agent_launcher_script()), "sh",
                                         own_folder.string(), std::to_string(pasta_words.size())};
    launcher.insert(launcher.end(), pasta_words.begin(), pasta_words.end());
    launcher.push_back(run.command.program);
    launcher.insert(launcher.end(), run.command.args.begin(), run.command.args.end());
    run.command.program = "/usr/bin/sh";
    run.command.args = std::move(launcher);
    run.command.env_set = {{"PATH", "/usr/bin:/bin"}};
    run.command.inherited = {{run.syscall_filter.get(), kAgentFilterDescriptor}};
    run.sandboxed = true;
    return run;
}

CredentialsReturn end_sandboxed_codex(const SandboxedCodex& run) {
    return run.config ? keep_codex_credentials(run.config_copy, *run.config)
                      : CredentialsReturn::unchanged;
}

} // namespace kelvanor
