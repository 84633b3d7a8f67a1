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
    // The folder under the working folder bound writable at /evaluation.
    std::string_view evaluation_folder;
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

// The switches of every browser start inside the sandbox, as one shell line
// fragment.
inline constexpr std::string_view kCommonBrowserSwitches =
    "--headless --no-sandbox --disable-gpu --disable-dev-shm-usage "
    "--disable-background-networking --disable-component-update --disable-default-apps "
    "--disable-domain-reliability --disable-extensions --disable-sync --metrics-recording-only "
    "--no-first-run --no-default-browser-check";

} // namespace kelvanor
