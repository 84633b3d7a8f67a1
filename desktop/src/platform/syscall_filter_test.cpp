// The agent's syscall filter without bubblewrap: compiled, loaded into a
// child by the kernel's own interface, and probed there call by call, each
// refused call beside a neighbour that must still pass (an ordinary ioctl,
// the default execution domain, a user namespace).
#include "platform/syscall_filter.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvanor {
namespace {

std::string program_bytes(int fd) {
    struct stat info {};
    EXPECT_EQ(::fstat(fd, &info), 0);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), info.st_size);
    return bytes;
}

// The probe's answers to `words`, run under `program` (a BPF program).
std::string probed_under(std::string program, const std::vector<std::string>& words) {
    int out[2];
    if (::pipe(out) != 0) {
        return "no pipe";
    }
    std::vector<char*> argv = {const_cast<char*>(KELVANOR_SANDBOX_PROBE)};
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    sock_fprog filter{static_cast<unsigned short>(program.size() / sizeof(sock_filter)),
                      reinterpret_cast<sock_filter*>(program.data())};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string answers;
    char chunk[512];
    for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;) {
        answers.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return answers;
}

TEST(SyscallFilter, RefusesItsCallsWithEpermAndLetsTheirNeighboursThrough) {
    struct Case {
        const char* word;
        const char* answer;
    };
    const Case cases[] = {
        {"keyctl", "refused"},
        {"add_key", "refused"},
        {"request_key", "refused"},
        {"ptrace", "refused"},
        {"perf_event_open", "refused"},
        {"io_uring_setup", "refused"},
        {"io_uring_enter", "refused"},
        {"io_uring_register", "refused"},
        {"tiocsti", "refused"},
        // The kernel reads the request as 32 bits: bits above do not hide it.
        {"tiocsti_high", "refused"},
        {"tioclinux", "refused"},
        {"tcgets", "allowed"},
        {"init_module", "refused"},
        {"finit_module", "refused"},
        {"delete_module", "refused"},
        {"clock_settime", "refused"},
        {"settimeofday", "refused"},
        {"adjtimex", "refused"},
        {"clock_adjtime", "refused"},
        {"kexec_load", "refused"},
        {"kexec_file_load", "refused"},
        {"bpf", "refused"},
        {"userfaultfd", "refused"},
        {"personality_change", "refused"},
        {"personality_query", "allowed"},
        {"personality_linux", "allowed"},
        {"userns", "allowed"},
    };
    auto filter = compiled_syscall_filter(agent_syscall_rules());
    ASSERT_TRUE(filter.has_value()) << filter.error();
    std::vector<std::string> words;
    std::string expected;
    for (const Case& c : cases) {
        words.emplace_back(c.word);
        expected += std::string(c.word) + " " + c.answer + "\n";
    }
    EXPECT_EQ(probed_under(program_bytes(filter->get()), words), expected);
}

// Whoever holds the descriptor reads the program bubblewrap reads: the
// memory file takes no write, and it starts at its first byte.
TEST(SyscallFilter, TheCompiledProgramIsSealedAndRewound) {
    auto filter = compiled_syscall_filter(agent_syscall_rules());
    ASSERT_TRUE(filter.has_value()) << filter.error();
    EXPECT_EQ(::lseek(filter->get(), 0, SEEK_CUR), 0);
    const std::string program = program_bytes(filter->get());
    EXPECT_GT(program.size(), 0u);
    EXPECT_EQ(program.size() % sizeof(sock_filter), 0u);
    EXPECT_EQ(::pwrite(filter->get(), "x", 1, 0), -1);
    EXPECT_EQ(errno, EPERM);
}

TEST(SyscallFilter, AnUnknownCallIsAFrenchRefusal) {
    const SyscallRule rules[] = {{"keyctl", EPERM, {}}, {"no_such_call", EPERM, {}}};
    const auto filter = compiled_syscall_filter(rules);
    ASSERT_FALSE(filter.has_value());
    EXPECT_EQ(filter.error(), "Filtre des appels systeme impossible: appel inconnu no_such_call.");
}

} // namespace
} // namespace kelvanor
