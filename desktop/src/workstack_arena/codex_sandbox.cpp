#include "workstack_arena/codex_sandbox.hpp"

#include "platform/file_io.hpp"
#include "run_road/sandbox_profile.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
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

// The deepest folder that holds both.
fs::path common_folder(const fs::path& a, const fs::path& b) {
    fs::path shared;
    for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end() && *x == *y; ++x, ++y) {
        shared /= *x;
    }
    return shared;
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
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        shared.push_back(real(runtime));
    }
    return std::any_of(shared.begin(), shared.end(),
                       [&](const fs::path& folder) { return holds(bound, folder); });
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

} // namespace

Result<ProcessCommand> sandboxed_codex_command(ProcessCommand bare,
                                               const std::vector<fs::path>& hidden_folders,
                                               const std::optional<std::string>& search_path) {
    const auto bwrap = search_path ? find_program("bwrap", *search_path) : find_program("bwrap");
    const auto found = find_program(bare.program, variable(bare, "PATH").value_or("/usr/bin:/bin"));
    if (!bwrap || !found || !bare.cwd) {
        return bare;
    }
    std::vector<fs::path> hidden;
    for (const fs::path& folder : hidden_folders) {
        hidden.push_back(real(folder));
    }
    // The CLI is started at its real place, from the folder of the search
    // path that named it, which is searched first inside: a launcher script
    // finds its interpreter beside it. Shown is the deepest folder that
    // holds both, so that a package whose link points elsewhere in its
    // installation keeps what it reaches.
    const fs::path program = real(*found);
    const fs::path entry = real(found->parent_path());
    const fs::path installation = common_folder(entry, program.parent_path());
    if (installation.empty() || shows_hidden(installation, hidden)) {
        return fail(kProgramOverlaps);
    }
    const auto config = config_folder(bare);
    if (config && shows_hidden(*config, hidden)) {
        return fail(kConfigOverlaps);
    }
    std::vector<fs::path> shown;
    if (!holds("/usr", installation)) {
        shown.push_back(installation);
    }
    SandboxProfile profile = agent_profile(*bare.cwd, config, shown);
    profile.search_folders = {entry.string()};
    for (const auto& [name, value] : bare.env_set) {
        if (std::find(kSandboxOwned.begin(), kSandboxOwned.end(), name) == kSandboxOwned.end()) {
            profile.environment[name] = value;
        }
    }
    if (config) {
        profile.environment["CODEX_HOME"] = std::string(kAgentConfigFolder);
    }
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), bare.args.begin(), bare.args.end());
    auto command = sandbox_command(profile, "exec \"$@\"", search_path, std::move(words));
    if (!command) {
        return bare;
    }
    return std::move(*command);
}

} // namespace kelvanor
