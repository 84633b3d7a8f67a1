#pragma once
// The shell scripts that start Chromium for the Tolvenar evaluators: one
// common head finds bubblewrap and a browser and builds the sandbox (every
// namespace unshared, so no network; a cleared environment; the system
// folders read-only; only the evaluation folder writable), then runs the
// caller's inner script inside it. Every piece is a constant of this
// program: paths reach the script only as its working folder.
#include <string>
#include <string_view>

namespace kelvanor {

struct SandboxScriptParts {
    // "browser_error" or "hidden_error": the key of the refusal lines.
    std::string_view error_key;
    // The folder under the working folder bound at /evaluation: writable,
    // or read-only for a run whose page must find nothing it could use
    // there while the browser runs.
    std::string_view evaluation_folder;
    bool evaluation_read_only = false;
    // Whether the working folder's `workspace` is bound read-only at /submission.
    bool submission = false;
    // Runs with "/usr/bin/sh -c" inside the sandbox, in /evaluation, with
    // BROWSER_EXEC naming the browser there.
    std::string_view inner;
    // Runs outside after the sandbox succeeded; `origin` names where the
    // browser was found.
    std::string_view after;
};

std::string tolvenar_sandbox_script(const SandboxScriptParts& parts);

// The scripts that run no browser: bubblewrap with every namespace unshared,
// a cleared environment and the system folders read-only, `mounts` (lines
// that add the run folder's binds and the working folder inside), then
// `inner` under "/usr/bin/sh -c" once the host's accounts and home folders
// are proved hidden. `inner` is one single-quoted word of the outer script,
// so it holds no single quote. Without bubblewrap the script ends with 72.
std::string tolvenar_plain_sandbox_script(std::string_view mounts, std::string_view inner);

// The mounts of a script that writes the workspace, and of one that reads
// it at /submission and writes only its evaluation folder.
inline constexpr std::string_view kWritableWorkspaceMounts =
    "set -- \"$@\" --bind \"$PWD/workspace\" /workspace --chdir /workspace\n";
inline constexpr std::string_view kReadOnlySubmissionMounts =
    "set -- \"$@\" --ro-bind \"$PWD/workspace\" /submission\n"
    "set -- \"$@\" --bind \"$PWD/evaluation\" /evaluation --chdir /evaluation\n";

// The switches of every browser start inside the sandbox, as one shell line
// fragment.
inline constexpr std::string_view kCommonBrowserSwitches =
    "--headless --no-sandbox --disable-gpu --disable-dev-shm-usage "
    "--disable-background-networking --disable-component-update --disable-default-apps "
    "--disable-domain-reliability --disable-extensions --disable-sync --metrics-recording-only "
    "--no-first-run --no-default-browser-check";

} // namespace kelvanor
