#include "workstack_arena/codex_sandbox_network.hpp"

#include "run_road/sandbox_profile.hpp"

#include <charconv>

namespace kelvanor {
namespace {

// The sandbox's own address, in the small network it shares with its gateway.
constexpr std::string_view kAgentAddress = "169.254.2.2";
constexpr std::string_view kAgentNetmaskBits = "30";

// Dotted IPv4 with four decimal parts of one to three digits, each up to 255.
std::optional<int> ipv4_first_part(std::string_view text) {
    int first = -1;
    for (int part = 0; part < 4; ++part) {
        const std::size_t end = part < 3 ? text.find('.') : text.size();
        if (end == std::string_view::npos || end == 0 || end > 3) {
            return std::nullopt;
        }
        int value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + end, value);
        if (ec != std::errc() || ptr != text.data() + end || value > 255) {
            return std::nullopt;
        }
        if (part == 0) {
            first = value;
        }
        text.remove_prefix(part < 3 ? end + 1 : end);
    }
    return first;
}

std::string_view next_word(std::string_view& line) {
    const auto start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const auto end = std::min(line.find_first_of(" \t\r"), line.size());
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
}

} // namespace

std::optional<std::string> loopback_nameserver(std::string_view resolv_conf) {
    while (!resolv_conf.empty()) {
        const auto end = std::min(resolv_conf.find('\n'), resolv_conf.size());
        std::string_view line = resolv_conf.substr(0, end);
        resolv_conf.remove_prefix(std::min(end + 1, resolv_conf.size()));
        line = line.substr(0, line.find_first_of("#;"));
        if (next_word(line) != "nameserver") {
            continue;
        }
        const std::string_view address = next_word(line);
        if (ipv4_first_part(address) == 127) {
            return std::string(address);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string forwarded_resolv_conf() {
    return "nameserver " + std::string(kAgentGateway) + "\n";
}

std::vector<std::string> pasta_arguments(const std::optional<std::string>& dns_host) {
    std::vector<std::string> words = {"--config-net", "--no-map-gw",
                                      "-t",           "none",
                                      "-u",           "none",
                                      "-T",           "none",
                                      "-U",           "none",
                                      "--address",    std::string(kAgentAddress),
                                      "--netmask",    std::string(kAgentNetmaskBits),
                                      "--gateway",    std::string(kAgentGateway),
                                      "--quiet"};
    if (dns_host) {
        words.insert(words.end(),
                     {"--dns", *dns_host, "--dns-forward", std::string(kAgentGateway)});
    }
    return words;
}

std::string_view agent_launcher_script() {
    // bubblewrap reports its namespace's PID on the info FIFO, which is
    // read to its end (bubblewrap writes the rest of its report after the
    // PID, and would die of SIGPIPE were the FIFO closed before). Its
    // sandbox then waits twice. First for its user namespace: the network
    // namespace belongs to that first one, while bubblewrap, for its /dev,
    // puts the sandbox in a second one below it, from which the network
    // cannot be entered; so the launcher maps the user to the sandbox's own
    // unprivileged user (bubblewrap keeps it for the agent and drops every
    // capability), keeps both namespaces open and
    // only then lets it go on. Then, once pasta has joined them and
    // configured the network, for the start of the agent. An asynchronous
    // command's standard input would be the null device, so the prompt is
    // handed on through descriptor 3.
    static const std::string script =
        std::string("set -eu\n"
                    "inside=") +
        std::string(kSandboxUid) +
        "\n"
        "own=$1\n"
        "count=$2\n"
        "shift 2\n"
        "info=\"$own/sandbox-info\"\n"
        "userns=\"$own/sandbox-userns\"\n"
        "go=\"$own/sandbox-go\"\n"
        "mkfifo -m 600 \"$info\" \"$userns\" \"$go\"\n"
        "exec 3<&0\n"
        "(\n"
        "    shift \"$count\"\n"
        "    sandbox=$1\n"
        "    shift\n"
        "    exec \"$sandbox\" --info-fd 4 --userns-block-fd 5 --block-fd 6 "
        "\"$@\" \\\n"
        "        <&3 3<&- 4>\"$info\" 5<>\"$userns\" 6<>\"$go\"\n"
        ") &\n"
        "child=$!\n"
        "exec 3<&- 9<&- 4<\"$info\"\n"
        "pid=\n"
        "while IFS= read -r line <&4; do\n"
        "    case $line in\n"
        "    *'\"child-pid\":'*)\n"
        "        pid=${line#*:}\n"
        "        pid=${pid%,}\n"
        "        pid=${pid# }\n"
        "        ;;\n"
        "    esac\n"
        "done\n"
        "exec 4<&-\n"
        "case $pid in\n"
        "'' | *[!0-9]*)\n"
        "    wait \"$child\" || exit $?\n"
        "    exit 1\n"
        "    ;;\n"
        "esac\n"
        "uid=$(id -u)\n"
        "gid=$(id -g)\n"
        "if [ \"$uid\" != 0 ]; then printf deny >\"/proc/$pid/setgroups\"; fi\n"
        "printf '%s %s 1' \"$inside\" \"$uid\" >\"/proc/$pid/uid_map\"\n"
        "printf '%s %s 1' \"$inside\" \"$gid\" >\"/proc/$pid/gid_map\"\n"
        "exec 7<\"/proc/$pid/ns/user\" 8<\"/proc/$pid/ns/net\" 5<>\"$userns\"\n"
        "printf go >&5\n"
        "exec 5>&-\n"
        "words=$#\n"
        "i=0\n"
        "for word; do\n"
        "    if [ \"$i\" -lt \"$count\" ]; then set -- \"$@\" \"$word\"; fi\n"
        "    i=$((i + 1))\n"
        "done\n"
        "shift \"$words\"\n"
        "if ! \"$@\" --runas \"$uid:$gid\" --userns /proc/self/fd/7 --netns /proc/self/fd/8 \\\n"
        "    >/dev/null 2>\"$own/pasta.log\"; then\n"
        "    cat \"$own/pasta.log\" >&2\n"
        "    exit 1\n"
        "fi\n"
        "exec 7<&- 8<&- 6<>\"$go\"\n"
        "printf go >&6\n"
        "exec 6>&-\n"
        "status=0\n"
        "wait \"$child\" || status=$?\n"
        "exit \"$status\"\n";
    return script;
}

} // namespace kelvanor
