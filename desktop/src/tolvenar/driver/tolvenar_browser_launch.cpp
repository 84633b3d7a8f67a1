#include "tolvenar/driver/tolvenar_browser_launch.hpp"

#include "run_road/sandbox_profile.hpp"

namespace kelvanor {

namespace {

// Each of the browser's processes may map this much writable memory
// (RLIMIT_DATA, in KiB): a desktop tab's room, with the page's JavaScript
// heap as large as a player's browser gives it. The address space cannot
// be the bound: Chromium reserves tens of gigabytes of it that it never
// uses, and does not start under an RLIMIT_AS of 32 GiB; reservations count
// only once the browser writes to them, and a page that takes more than
// this meets an allocation failure, as on a full machine.
constexpr unsigned long long kBrowserDataKib = 2ULL * 1024 * 1024;

} // namespace

JudgeCode sandbox_unavailable_judge_code(SandboxUnavailable why) {
    return why == SandboxUnavailable::bubblewrap_missing ? JudgeCode::bubblewrap_missing
                                                         : JudgeCode::chromium_runtime_missing;
}

std::string evaluator_inner_script(std::string_view error_key, unsigned file_blocks,
                                   std::string_view write_test) {
    const std::string key(error_key);
    const std::string test = "/submission/" + std::string(write_test);
    return "set -eu\n"
           "ulimit -f " +
           std::to_string(file_blocks) +
           "\n"
           "ulimit -n 256\n"
           "ulimit -d " +
           std::to_string(kBrowserDataKib) +
           "\n"
           "ulimit -t 45\n"
           "for absent in /etc/passwd /home /mnt /root; do\n"
           "  if [ -e \"$absent\" ]; then echo \"" +
           key +
           "=sandbox_not_isolated\" >&2; exit 1; fi\n"
           "done\n"
           "count=0\n"
           "for entry in /submission/* /submission/.[!.]* /submission/..?*; do\n"
           "  if [ ! -e \"$entry\" ] && [ ! -L \"$entry\" ]; then continue; fi\n"
           "  if [ -L \"$entry\" ] || [ ! -f \"$entry\" ]; then\n"
           "    echo " +
           key +
           "=submission_topology >&2; exit 1\n"
           "  fi\n"
           "  count=$((count + 1))\n"
           "done\n"
           "if [ \"$count\" -ne 4 ]; then echo " +
           key +
           "=submission_topology >&2; exit 1; fi\n"
           "for name in .kelvanor-run-contract.json game.js index.html styles.css; do\n"
           "  sum=$(sha256sum < \"/submission/$name\")\n"
           "  printf '%s:%s\\n' \"$name\" \"${sum%% *}\"\n"
           "done > /tmp/submission.lines\n"
           "digest=$(sha256sum < /tmp/submission.lines)\n"
           "echo \"submission_digest=${digest%% *}\"\n"
           "if (printf forbidden > " +
           test + ") 2>/dev/null; then echo " + key +
           "=submission_writable >&2; exit 92; fi\n"
           "if [ -e " +
           test +
           " ]; then exit 1; fi\n"
           // Nothing the browser prints reaches the marker lines.
           "exec \"$BROWSER_EXEC\" " +
           std::string(kSandboxBrowserSwitches) +
           " --renderer-process-limit=3 --disk-cache-size=1048576 --media-cache-size=1048576"
           " --user-data-dir=/tmp/browser-profile"
           " --force-device-scale-factor=1 --remote-debugging-pipe about:blank"
           " >/dev/null 2>/tmp/browser.log";
}

} // namespace kelvanor
