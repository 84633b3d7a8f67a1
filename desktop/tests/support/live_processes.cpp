/*
 * Gives tests a recognisable sleep command and counts the processes still running it by scanning
 * /proc. A test takes a command from unique_sleep, starts it through one of the kLeavers
 * fragments, then polls with live_processes_reach, which repeats the full scan until the count
 * matches.
 */
#include "support/live_processes.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kelvanor::test {

// With process id 1234 the first call gives "sleep 7123400" and the second "sleep 7123401".
std::string unique_sleep() {
    static std::atomic<unsigned> next{0};
    // Far above any sleep a test means to wait for, distinct per process and call.
    const unsigned long seconds =
        7'000'000UL + (static_cast<unsigned long>(::getpid()) % 100'000UL) * 100UL + next++ % 100;
    return "sleep " + std::to_string(seconds);
}

namespace {

// A small /proc file; empty when the process went meanwhile, which a
// stream would report by throwing.
std::string proc_file(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return n < 0 ? std::string() : text;
}

} // namespace

std::size_t live_processes(const std::string& command) {
    std::string wanted = command;
    for (char& c : wanted) {
        c = c == ' ' ? '\0' : c;
    }
    // /proc ends each argument with a NUL, so "sleep 912345" must become "sleep", NUL, "912345",
    // NUL to match.
    wanted.push_back('\0');
    std::size_t found = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string dir = it->path().string();
        // Entries that are not processes have no cmdline, read as empty and drop out here. A shell
        // that merely carries the command inside its -c text differs too.
        if (proc_file(dir + "/cmdline") != wanted) {
            continue;
        }
        const std::string stat = proc_file(dir + "/stat");
        // The name in parentheses may itself contain ')', so the last one ends it. In "42 (sleep)
        // S 1" the state letter sits two characters further on.
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z') {
            ++found;
        }
    }
    return found;
}

const std::array<Leaver, 4> kLeavers = {{
    {"a child that stays in the group", [](const std::string& s) { return s + " &"; }, 1},
    {"a daemon in its own session", [](const std::string& s) { return "setsid " + s + " &"; }, 1},
    {"a setsid double fork",
     [](const std::string& s) { return "setsid sh -c '" + s + " & exit 0' & wait;"; }, 1},
    {"a storm of 30 sessions",
     [](const std::string& s) {
         return "i=0; while [ $i -lt 30 ]; do setsid " + s + " & i=$((i+1)); done;";
     },
     30},
}};

// Waits for equality, so too many processes also keep it polling, and a count of 0 waits for them
// all to go.
bool live_processes_reach(const std::string& command, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (live_processes(command) != count) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace kelvanor::test
