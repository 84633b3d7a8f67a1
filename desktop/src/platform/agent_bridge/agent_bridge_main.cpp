// The agent's first process inside its sandbox, which it starts and
// outlives:
// - its one way out: a listener on the sandbox's own 127.0.0.1 that its
//   HTTPS_PROXY names, each connection carried over the UNIX socket of the
//   program's egress proxy, bound in from the host. It decides nothing: the
//   proxy does. It is up before the agent starts, so the first request finds it;
// - its bounds: the workspace and configuration copied onto the sandbox's
//   size-capped filesystems before the agent starts, and back out after it
//   ends through descriptors the agent never holds; the agent's memory and
//   processes under resource limits.
// It answers with the agent's status, runs under the agent's syscall filter
// and links nothing but the C++ runtime.
//
//   kelvanor-agent-bridge PORT SOCKET [--copy-in SEED FOLDER]...
//       [--copy-out FOLDER FD]... [--memory BYTES] [--processes COUNT]
//       -- PROGRAM [ARGS...]
#include "platform/agent_bridge/folder_copy.hpp"
#include "platform/byte_relay.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Copy {
    std::string from; // a folder, or the descriptor of one for a copy out
    std::string to;
};

struct Plan {
    std::uint16_t port = 0;
    std::string socket;
    std::vector<Copy> copies_in;
    std::vector<Copy> copies_out;
    std::optional<rlim_t> memory;
    std::optional<rlim_t> processes;
    char** program = nullptr;
};

template <typename T> std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Plan> plan_of(int argc, char** argv) {
    if (argc < 5) {
        return std::nullopt;
    }
    Plan plan;
    const auto port = number<unsigned>(argv[1]);
    if (!port || *port == 0 || *port > 65535 ||
        std::strlen(argv[2]) >= sizeof(sockaddr_un{}.sun_path)) {
        return std::nullopt;
    }
    plan.port = static_cast<std::uint16_t>(*port);
    plan.socket = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") {
            if (i + 1 >= argc) {
                return std::nullopt;
            }
            plan.program = argv + i + 1;
            return plan;
        }
        const bool pair = word == "--copy-in" || word == "--copy-out";
        if (i + (pair ? 2 : 1) >= argc) {
            return std::nullopt;
        }
        if (pair) {
            (word == "--copy-in" ? plan.copies_in : plan.copies_out)
                .push_back({argv[i + 1], argv[i + 2]});
            i += 2;
        } else if (word == "--memory" || word == "--processes") {
            const auto value = number<rlim_t>(argv[i + 1]);
            if (!value) {
                return std::nullopt;
            }
            (word == "--memory" ? plan.memory : plan.processes) = *value;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

int refuse(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "kelvanor-agent-bridge: %s%s%s: %s\n", what, detail.empty() ? "" : " ",
                 detail.c_str(), std::strerror(errno));
    return 125;
}

int listen_on(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 32) != 0) {
        return -1;
    }
    return fd;
}

bool copy_between(int from, int to) {
    const bool copied = from >= 0 && to >= 0 && kelvanor::copy_folder(from, to);
    if (from >= 0) {
        ::close(from);
    }
    if (to >= 0) {
        ::close(to);
    }
    return copied;
}

int open_folder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void carry(int client, std::string path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int proxy = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (proxy >= 0 &&
        ::connect(proxy, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        kelvanor::relay_bytes(client, proxy, -1, std::chrono::minutes(10));
    }
    if (proxy >= 0) {
        ::close(proxy);
    }
    ::close(client);
}

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : 1;
}

void limit(int resource, const std::optional<rlim_t>& value) {
    if (value) {
        const rlimit bound{*value, *value};
        if (::setrlimit(resource, &bound) != 0) {
            ::_exit(refuse("setrlimit"));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto plan = plan_of(argc, argv);
    if (!plan) {
        std::fprintf(stderr, "kelvanor-agent-bridge PORT SOCKET [--copy-in SEED FOLDER]... "
                             "[--copy-out FOLDER FD]... [--memory BYTES] [--processes COUNT] "
                             "-- PROGRAM [ARGS...]\n");
        return 125;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int listener = listen_on(plan->port);
    if (listener < 0) {
        return refuse("listen");
    }
    for (const Copy& copy : plan->copies_in) {
        if (!copy_between(open_folder(copy.from), open_folder(copy.to))) {
            return refuse("copy in", copy.to);
        }
    }
    // The agent runs as this process's user: kept from its memory and its
    // descriptors (/proc/PID/fd), it cannot reach the copies' way out.
    std::vector<int> outs;
    for (const Copy& copy : plan->copies_out) {
        const auto fd = number<int>(copy.to);
        if (!fd || ::fcntl(*fd, F_SETFD, FD_CLOEXEC) != 0) {
            return refuse("copy out", copy.to);
        }
        outs.push_back(*fd);
    }
    if (::prctl(PR_SET_DUMPABLE, 0) != 0) {
        return refuse("prctl");
    }
    const pid_t agent = ::fork();
    if (agent < 0) {
        return refuse("fork");
    }
    if (agent == 0) {
        limit(RLIMIT_AS, plan->memory);
        limit(RLIMIT_NPROC, plan->processes);
        ::execv(plan->program[0], plan->program);
        ::_exit(refuse("exec", plan->program[0]));
    }
    // The agent's end wakes the loop at once (a descriptor that turns
    // readable when it exits); where the kernel has none, a short wait.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, agent, 0));
    for (;;) {
        int wait_status = 0;
        if (::waitpid(agent, &wait_status, WNOHANG) == agent) {
            int status = status_of(wait_status);
            for (std::size_t i = 0; i < outs.size(); ++i) {
                if (!copy_between(open_folder(plan->copies_out[i].from), outs[i])) {
                    status = refuse("copy out", plan->copies_out[i].from);
                }
            }
            // Tunnels still open end with the process.
            std::fflush(nullptr);
            ::_exit(status);
        }
        pollfd wait[2] = {{listener, POLLIN, 0}, {ended, POLLIN, 0}};
        if (::poll(wait, 2, ended >= 0 ? -1 : 100) > 0 && (wait[0].revents & POLLIN) != 0) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                std::thread(carry, client, plan->socket).detach();
            }
        }
    }
}
