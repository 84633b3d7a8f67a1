/*
 * Assembles two shell scripts as text and runs neither. Both gather bubblewrap's options in the
 * shell's positional parameters: every `set --` line repeats "$@" and adds to it, so the order in
 * which pieces are appended here is the order of the mounts. The browser script tries the system
 * paths before the Playwright cache and ends with 72 without bubblewrap or 73 without a browser.
 * Both start with `set -eu`, so a failing plain command or an unset variable ends them.
 */
#include "tolvenar/tolvenar_sandbox_script.hpp"

namespace kelvanor {

std::string tolvenar_sandbox_script(const SandboxScriptParts& parts) {
    const std::string err(parts.error_key);
    std::string s;
    s += "set -eu\n"
         "inner=$(cat <<'TOLVENAR_INNER'\n";
    // The quoted heredoc delimiter keeps the outer shell from expanding $ or backticks in this
    // text, so BROWSER_EXEC is resolved inside the sandbox. No line of the text may be
    // TOLVENAR_INNER alone, since the heredoc would end there.
    s += parts.inner;
    s += "\nTOLVENAR_INNER\n)\n"
         "if ! command -v bwrap >/dev/null 2>&1; then\n"
         "  echo \"" +
         err +
         "=bubblewrap_missing\" >&2\n"
         "  exit 72\n"
         "fi\n"
         "browser=\n"
         "origin=\n"
         "for candidate in /usr/lib/chromium/chromium /usr/lib/chromium-browser/chromium-browser "
         "/opt/google/chrome/chrome /opt/google/chrome/google-chrome; do\n"
         "  if [ -f \"$candidate\" ] && [ -x \"$candidate\" ]; then\n"
         "    browser=$candidate; origin=system; break\n"
         "  fi\n"
         "done\n"
         "if [ -z \"$browser\" ] && [ -n \"${HOME:-}\" ]; then\n"
         "  for candidate in "
         "\"$HOME\"/.cache/ms-playwright/chromium_headless_shell-*/chrome-headless-shell-linux*/"
         "chrome-headless-shell "
         "\"$HOME\"/.cache/ms-playwright/chromium_headless_shell-*/chrome-linux*/headless_shell "
         "\"$HOME\"/.cache/ms-playwright/chromium-*/chrome-linux*/chrome; do\n"
         "    if [ -f \"$candidate\" ] && [ -x \"$candidate\" ]; then\n"
         "      browser=$candidate; origin=playwright_cache; break\n"
         "    fi\n"
         "  done\n"
         "fi\n"
         "if [ -z \"$browser\" ]; then\n"
         "  echo \"" +
         err +
         "=chromium_runtime_missing\" >&2\n"
         "  exit 73\n"
         "fi\n"
         "browser=$(readlink -f \"$browser\")\n"
         "inside=$browser\n"
         "set -- --die-with-parent --new-session --unshare-all --clearenv --ro-bind /usr /usr\n"
         "if [ -e /lib ]; then set -- \"$@\" --ro-bind /lib /lib; fi\n"
         "if [ -e /lib64 ]; then set -- \"$@\" --ro-bind /lib64 /lib64; fi\n"
         "case $browser in /opt/*) if [ -e /opt ]; then set -- \"$@\" --ro-bind /opt /opt; fi;; "
         "esac\n"
         "if [ \"$origin\" = playwright_cache ]; then\n"
         "  set -- \"$@\" --ro-bind \"$(dirname \"$browser\")\" /browser\n"
         "  inside=/browser/$(basename \"$browser\")\n"
         "fi\n"
         "set -- \"$@\" --proc /proc --dev /dev --tmpfs /tmp --dir /etc\n";
    if (parts.submission) {
        s += "set -- \"$@\" --ro-bind \"$PWD/workspace\" /submission\n";
    }
    // The folder name lands inside a double-quoted shell word, where $, backticks and quotes keep
    // their meaning, so it has to be plain text. "evaluation" gives --bind "$PWD/evaluation"
    // /evaluation.
    s += parts.evaluation_read_only ? "set -- \"$@\" --ro-bind \"$PWD/"
                                    : "set -- \"$@\" --bind \"$PWD/";
    s += parts.evaluation_folder;
    s += "\" /evaluation --chdir /evaluation\n"
         "set -- \"$@\" --setenv HOME /tmp --setenv XDG_RUNTIME_DIR /tmp --setenv PATH /usr/bin "
         "--setenv BROWSER_EXEC \"$inside\"\n"
         "bwrap \"$@\" /usr/bin/sh -c \"$inner\"\n";
    // bwrap runs without exec above so that the same shell reaches this text with `origin` still
    // set.
    s += parts.after;
    return s;
}

std::string tolvenar_plain_sandbox_script(std::string_view mounts, std::string_view inner) {
    std::string s = "set -eu\n"
                    "command -v bwrap >/dev/null 2>&1 || exit 72\n"
                    "set -- --die-with-parent --new-session --unshare-all --clearenv\n"
                    "set -- \"$@\" --ro-bind /usr /usr\n"
                    "if [ -e /lib ]; then set -- \"$@\" --ro-bind /lib /lib; fi\n"
                    "if [ -e /lib64 ]; then set -- \"$@\" --ro-bind /lib64 /lib64; fi\n"
                    "set -- \"$@\" --proc /proc --dev /dev --tmpfs /tmp --dir /etc\n";
    // Must be whole lines that keep "$@" and end with a newline, because the next `set --` is
    // glued on directly.
    s += mounts;
    // The -L test catches a dangling symlink, which -e reports as absent. With exec, the sandbox's
    // exit status becomes the script's own.
    s += "set -- \"$@\" --setenv HOME /tmp --setenv PATH /usr/bin\n"
         "exec bwrap \"$@\" -- /usr/bin/sh -c '\n"
         "set -eu\n"
         "for absent in /etc/passwd /home /mnt; do\n"
         "  if [ -e \"$absent\" ] || [ -L \"$absent\" ]; then exit 1; fi\n"
         "done\n";
    s += inner;
    s += "'\n";
    return s;
}

} // namespace kelvanor
