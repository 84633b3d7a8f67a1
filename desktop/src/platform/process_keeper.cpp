#include "platform/process_keeper.hpp"

#include "platform/interrupted_call.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvanor {
namespace {

// Everything below runs in the keeper or its child, between a fork and an
// exec of a program with many threads: only system calls, no allocation,
// no lock, nothing of the C++ library.

[[noreturn]] void report_and_exit(int report_fd, int err) {
    [[maybe_unused]] const ssize_t n = ::write(report_fd, &err, sizeof err);
    ::_exit(127);
}

// The parent's id from the text of /proc/<pid>/stat: the name may hold
// blanks and parentheses, so the fields are read after its last ')'. A
// zombie counts as gone (-1): it waits only to be reaped.
pid_t parent_in_stat(const char* text, ssize_t size) {
    ssize_t close = -1;
    for (ssize_t i = 0; i < size; ++i) {
        if (text[i] == ')') {
            close = i;
        }
    }
    if (close < 0 || close + 4 >= size || text[close + 2] == 'Z' || text[close + 2] == 'X') {
        return -1;
    }
    long parent = 0;
    for (ssize_t i = close + 4; i < size && i < close + 15 && text[i] >= '0' && text[i] <= '9';
         ++i) {
        parent = parent * 10 + (text[i] - '0');
    }
    return static_cast<pid_t>(parent);
}

// Sends SIGKILL to every live process whose parent is `self`; true when it
// found one. A child that ends meanwhile stays ours until reaped, so its id
// cannot name another process.
bool kill_own_children(pid_t self) {
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) {
        return false;
    }
    bool found = false;
    alignas(8) char entries[8192];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
        if (n <= 0) {
            break;
        }
        for (long at = 0; at < n;) {
            const char* entry = entries + at;
            unsigned short length = 0;
            __builtin_memcpy(&length, entry + 16, sizeof length);
            const char* name = entry + 19;
            at += length;
            // Only a process's folder: digits, no more than a pid can have.
            long pid = 0;
            int digits = 0;
            for (const char* c = name; *c >= '0' && *c <= '9' && digits <= 10; ++c, ++digits) {
                pid = pid * 10 + (*c - '0');
            }
            if (digits == 0 || digits > 10 || name[digits] != '\0' || pid == self) {
                continue;
            }
            char path[32] = "/proc/";
            int len = 6;
            for (const char* c = name; *c != '\0' && len < 24; ++c) {
                path[len++] = *c;
            }
            for (const char* c = "/stat"; *c != '\0'; ++c) {
                path[len++] = *c;
            }
            path[len] = '\0';
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            char stat[512];
            const ssize_t got = ::read(fd, stat, sizeof stat);
            ::close(fd);
            if (got > 0 && parent_in_stat(stat, got) == self) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                found = true;
            }
        }
    }
    ::close(proc);
    return found;
}

// The keeper's own child and how it ended, once reaped.
struct KeptChildEnd {
    pid_t pid = -1;
    int status = 0;
    bool reaped = false;
};

// Reaps every process below the keeper that has ended; false once none is
// left at all.
bool reap_ended(KeptChildEnd& child) {
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
        if (ended == child.pid) {
            child.status = status;
            child.reaped = true;
        }
    }
    return !(ended < 0 && errno == ECHILD);
}

// Waits until a child of the keeper has ended or `limit` has passed; an end
// that came before the wait is already pending, since SIGCHLD stays blocked.
void await_an_end(const timespec& limit) {
    sigset_t ended;
    sigemptyset(&ended);
    sigaddset(&ended, SIGCHLD);
    ::sigtimedwait(&ended, nullptr, &limit);
}

long long monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

constexpr long long kRoundNs = 5'000'000;

// Ends every process below the keeper and reaps each. When the child ended
// by itself, what it leaves first gets one round to end on its own:
// bubblewrap answers before the init of its PID namespace is gone, and that
// init, handed to the keeper, ends a moment later, so no walk of /proc is
// needed for it. Whatever is still there after that round is killed; each
// round then waits for the next end rather than for a fixed pause, and a
// process handed over after a round's kill is found by the next one.
void end_everything(pid_t self, KeptChildEnd& child, bool ended_by_itself) {
    bool left = reap_ended(child);
    if (left && ended_by_itself) {
        const long long until = monotonic_ns() + kRoundNs;
        for (long long now = monotonic_ns(); left && now < until; now = monotonic_ns()) {
            const long long wait = until - now;
            await_an_end(timespec{static_cast<time_t>(wait / 1'000'000'000), wait % 1'000'000'000});
            left = reap_ended(child);
        }
    }
    while (left) {
        kill_own_children(self);
        await_an_end(timespec{0, kRoundNs});
        left = reap_ended(child);
    }
}

[[noreturn]] void exit_like(int status) {
    if (WIFEXITED(status)) {
        ::_exit(WEXITSTATUS(status));
    }
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(sig, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
}

[[noreturn]] void run_child(const KeptStart& start, pid_t keeper, int report_fd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != keeper) {
        ::_exit(127);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            ::sigaction(sig, &fallback, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(start.program, start.argv, start.envp);
    report_and_exit(report_fd, errno);
}

[[noreturn]] void run_keeper(const KeptStart& start, pid_t parent, int report_write) {
    ::setpgid(0, 0);
    // Signals reach the keeper only as the values it waits for below.
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const int report = ::fcntl(report_write, F_DUPFD_CLOEXEC, start.first_closed);
    if (report < 0) {
        report_and_exit(report_write, errno);
    }
    if (::getppid() != parent) {
        report_and_exit(report, ESRCH);
    }
    const int input = start.stdin_fd >= 0 ? start.stdin_fd : ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(start.stdout_fd, 1) < 0 ||
        ::dup2(start.stderr_fd, 2) < 0) {
        report_and_exit(report, errno);
    }
    for (const auto& [copy, target] : start.placed) {
        if (::dup2(copy, target) < 0) {
            report_and_exit(report, errno);
        }
    }
    if (report > start.first_closed) {
        ::syscall(SYS_close_range, start.first_closed, report - 1, 0);
    }
    ::syscall(SYS_close_range, report + 1, ~0U, 0);
    if (start.cwd != nullptr && ::chdir(start.cwd) != 0) {
        report_and_exit(report, errno);
    }

    const pid_t self = ::getpid();
    // The child borrows the keeper's memory until its exec, the keeper
    // waiting meanwhile: no second copy of this program's page tables, which
    // costs milliseconds for a large program. Before its exec it only makes
    // system calls, and no fork handler runs: their locks may be held by
    // threads that do not exist here.
    const pid_t child = ::vfork();
    if (child < 0) {
        report_and_exit(report, errno);
    }
    if (child == 0) {
        run_child(start, self, report);
    }
    // The run's streams and descriptors are the child's alone: they close
    // when the last process of the run has ended.
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3 && null >= 0; ++fd) {
        ::dup2(null, fd);
    }
    ::syscall(SYS_close_range, 3, ~0U, 0);

    sigset_t awaited;
    sigemptyset(&awaited);
    for (int sig : {SIGCHLD, SIGTERM, SIGHUP, SIGINT}) {
        sigaddset(&awaited, sig);
    }
    KeptChildEnd end{child};
    for (bool stop = false; !stop && !end.reaped;) {
        siginfo_t info{};
        const int sig = ::sigwaitinfo(&awaited, &info);
        if (sig == SIGCHLD) {
            reap_ended(end);
        } else if (sig > 0) {
            stop = true;
        }
    }
    end_everything(self, end, end.reaped);
    exit_like(end.reaped ? end.status : W_EXITCODE(0, SIGKILL));
}

} // namespace

IoResult<pid_t> start_kept(const KeptStart& start) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return fail_errno(errno);
    }
    const pid_t parent = ::getpid();
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail_errno(err);
    }
    if (keeper == 0) {
        run_keeper(start, parent, report[1]);
    }
    ::close(report[1]);
    // The end of the stream says the program was started; four bytes are
    // the reason it was not.
    int err = 0;
    const ssize_t got = retry_interrupted([&] { return ::read(report[0], &err, sizeof err); });
    ::close(report[0]);
    if (got == 0) {
        return keeper;
    }
    int status = 0;
    retry_interrupted([&] { return ::waitpid(keeper, &status, 0); });
    return fail_errno(got == sizeof err && err != 0 ? err : EIO);
}

void stop_keeper(pid_t keeper) {
    if (keeper > 1) {
        ::kill(keeper, SIGTERM);
    }
}

} // namespace kelvanor
