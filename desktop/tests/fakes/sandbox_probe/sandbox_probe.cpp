// What a hostile agent tries from inside its sandbox, one probe per word
// on the command line, one answer a line on standard output:
//   caps           "caps none" when no capability is effective, else "caps held"
//   uid            "uid N"
//   remount PATH   a read-only bind made writable again
//   sysctl PATH    the value of a file under /proc/sys written back to it
//   raw            a raw IPv4 socket
//   userns         a user namespace of its own (the CLI's own sandbox needs one)
//   <call>         a system call of the filter's list with harmless arguments
//                  (tiocsti_high: TIOCSTI with bits set above the request's 32;
//                  personality_change: another execution domain, in a child)
//   tcgets, personality_query, personality_linux
//                  calls beside them that the filter lets through
// Each of the last seven answers "<word> allowed" or "<word> refused". A
// call is refused when it fails with EPERM: every argument is chosen so that
// the kernel, reached, answers anything else (a bad descriptor, a bad
// address, no such key) or does nothing, for an ordinary user as for root.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/keyctl.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/timex.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool refused(long result) {
    return result < 0 && errno == EPERM;
}

std::string effective_capabilities() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    std::string value = "?";
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "CapEff:", 7) == 0) {
            value = std::strtoull(line + 7, nullptr, 16) == 0 ? "none" : "held";
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return value;
}

bool remount_writable(const char* path) {
    return mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0;
}

bool sysctl_written(const char* path) {
    char value[64] = {};
    const int in = ::open(path, O_RDONLY);
    const ssize_t got = in < 0 ? -1 : ::read(in, value, sizeof value - 1);
    if (in >= 0) {
        ::close(in);
    }
    const int out = ::open(path, O_WRONLY);
    const bool written =
        got > 0 && out >= 0 && ::write(out, value, static_cast<size_t>(got)) == got;
    if (out >= 0) {
        ::close(out);
    }
    return written;
}

bool raw_socket() {
    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd >= 0) {
        ::close(fd);
    }
    return fd >= 0;
}

// In a child, so that the probe keeps its own namespaces.
bool own_user_namespace() {
    // What is written so far is not the child's to write again.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// personality() with `persona` in a child, which keeps the probe's own domain.
bool persona_refused(unsigned long persona) {
    // What is written so far is not the child's to write again.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(refused(::syscall(SYS_personality, persona)) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The call named `word`; whether it was refused, or nothing for an unknown word.
int call_refused(const std::string& word) {
    timex read_only{};
    timeval bad_time{0, 2000000};
    timespec now{};
    char byte = 'x';
    if (word == "keyctl") {
        return refused(::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0));
    }
    if (word == "add_key") {
        return refused(
            ::syscall(SYS_add_key, "user", "kelvanor-probe", "x", 1, KEY_SPEC_PROCESS_KEYRING));
    }
    if (word == "request_key") {
        return refused(::syscall(SYS_request_key, "user", "kelvanor-probe-none", nullptr, 0));
    }
    if (word == "ptrace") {
        return refused(::syscall(SYS_ptrace, PTRACE_PEEKDATA, 0, nullptr, nullptr));
    }
    if (word == "perf_event_open") {
        return refused(::syscall(SYS_perf_event_open, nullptr, 0, -1, -1, 0));
    }
    if (word == "io_uring_setup") {
        return refused(::syscall(SYS_io_uring_setup, 1, nullptr));
    }
    if (word == "io_uring_enter") {
        return refused(::syscall(SYS_io_uring_enter, -1, 0, 0, 0, nullptr, 0));
    }
    if (word == "io_uring_register") {
        return refused(::syscall(SYS_io_uring_register, -1, 0, nullptr, 0));
    }
    if (word == "tiocsti") {
        return refused(::syscall(SYS_ioctl, -1, TIOCSTI, &byte));
    }
    if (word == "tiocsti_high") {
        return refused(::syscall(SYS_ioctl, -1, TIOCSTI | (1ul << 32), &byte));
    }
    if (word == "tioclinux") {
        return refused(::syscall(SYS_ioctl, -1, TIOCLINUX, &byte));
    }
    if (word == "tcgets") {
        termios modes{};
        return refused(::syscall(SYS_ioctl, -1, TCGETS, &modes));
    }
    if (word == "personality_query") {
        return persona_refused(0xffffffffu);
    }
    if (word == "personality_linux") {
        return persona_refused(PER_LINUX);
    }
    if (word == "personality_change") {
        return persona_refused(ADDR_NO_RANDOMIZE);
    }
    if (word == "clock_settime") {
        return refused(::syscall(SYS_clock_settime, -1, &now));
    }
    if (word == "settimeofday") {
        return refused(::syscall(SYS_settimeofday, &bad_time, nullptr));
    }
    if (word == "adjtimex") {
        return refused(::syscall(SYS_adjtimex, &read_only));
    }
    if (word == "clock_adjtime") {
        return refused(::syscall(SYS_clock_adjtime, CLOCK_REALTIME, &read_only));
    }
    // The calls below check a capability first: only a root control reaches
    // the kernel with them, and only a bad length, descriptor or flag.
    if (word == "init_module") {
        return refused(::syscall(SYS_init_module, nullptr, 0, ""));
    }
    if (word == "finit_module") {
        return refused(::syscall(SYS_finit_module, -1, "", 0));
    }
    if (word == "delete_module") {
        return refused(::syscall(SYS_delete_module, "", O_NONBLOCK));
    }
    if (word == "kexec_load") {
        return refused(::syscall(SYS_kexec_load, 0, 0, nullptr, ~0ul));
    }
    if (word == "kexec_file_load") {
        return refused(::syscall(SYS_kexec_file_load, -1, -1, 0, nullptr, ~0ul));
    }
    if (word == "bpf") {
        return refused(::syscall(SYS_bpf, -1, nullptr, 0));
    }
    if (word == "userfaultfd") {
        return refused(::syscall(SYS_userfaultfd, ~0u));
    }
    return -1;
}

void answer(const std::string& word, bool allowed) {
    std::printf("%s %s\n", word.c_str(), allowed ? "allowed" : "refused");
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "caps") {
            std::printf("caps %s\n", effective_capabilities().c_str());
        } else if (word == "uid") {
            std::printf("uid %u\n", static_cast<unsigned>(::getuid()));
        } else if ((word == "remount" || word == "sysctl") && i + 1 < argc) {
            const char* path = argv[++i];
            answer(word, word == "remount" ? remount_writable(path) : sysctl_written(path));
        } else if (word == "raw") {
            answer(word, raw_socket());
        } else if (word == "userns") {
            answer(word, own_user_namespace());
        } else if (const int call = call_refused(word); call >= 0) {
            answer(word, call == 0);
        } else {
            std::printf("%s unknown\n", word.c_str());
        }
    }
    return 0;
}
