#include "platform/syscall_filter.hpp"

#include "platform/memory_file.hpp"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <seccomp.h>
#include <string>
#include <sys/ioctl.h>

namespace kelvanor {
namespace {

using Test = SyscallArgumentTest;

// ioctl's request is an int: the kernel compares its low 32 bits only, so
// a request with bits set above them must be refused all the same.
constexpr std::uint64_t kRequestBits = 0xffffffffull;
// personality(0) keeps Linux's own domain and personality(0xffffffff) reads
// the current one: both change nothing, every other value does. The kernel
// reads the value as 32 bits, and a rule may test an argument once only;
// so the refusal is one rule per pair of neighbouring bits (cyclically),
// the lower set and the upper clear: a value has such a pair exactly when
// its 32 bits are neither all clear nor all set.
std::vector<SyscallRule> personality_changes() {
    std::vector<SyscallRule> rules;
    for (unsigned bit = 0; bit < 32; ++bit) {
        const std::uint64_t low = 1ull << bit;
        const std::uint64_t high = 1ull << ((bit + 1) % 32);
        rules.push_back({"personality", EPERM, {{0, low, low | high}}});
    }
    return rules;
}

const std::vector<SyscallRule>& rules_table() {
    static const std::vector<SyscallRule> rules = [] {
        std::vector<SyscallRule> table = {
            {"keyctl", EPERM, {}},
            {"add_key", EPERM, {}},
            {"request_key", EPERM, {}},
            {"ptrace", EPERM, {}},
            {"perf_event_open", EPERM, {}},
            {"io_uring_setup", EPERM, {}},
            {"io_uring_enter", EPERM, {}},
            {"io_uring_register", EPERM, {}},
            {"ioctl", EPERM, {{1, TIOCSTI, kRequestBits}}},
            {"ioctl", EPERM, {{1, TIOCLINUX, kRequestBits}}},
            {"init_module", EPERM, {}},
            {"finit_module", EPERM, {}},
            {"delete_module", EPERM, {}},
            {"clock_settime", EPERM, {}},
            {"settimeofday", EPERM, {}},
            {"adjtimex", EPERM, {}},
            {"clock_adjtime", EPERM, {}},
            {"kexec_load", EPERM, {}},
            {"kexec_file_load", EPERM, {}},
            {"bpf", EPERM, {}},
            {"userfaultfd", EPERM, {}},
        };
        std::ranges::move(personality_changes(), std::back_inserter(table));
        return table;
    }();
    return rules;
}

struct ContextRelease {
    void operator()(scmp_filter_ctx context) const { seccomp_release(context); }
};

scmp_arg_cmp comparison(const Test& test) {
    return scmp_arg_cmp{test.index, SCMP_CMP_MASKED_EQ, test.mask, test.value};
}

std::string refused(std::string_view call, int code) {
    return "Filtre des appels systeme impossible (" + std::string(call) +
           "): " + std::error_code(-code, std::generic_category()).message();
}

} // namespace

std::span<const SyscallRule> agent_syscall_rules() {
    return rules_table();
}

Result<UniqueFd> compiled_syscall_filter(std::span<const SyscallRule> rules) {
    const std::unique_ptr<void, ContextRelease> context(seccomp_init(SCMP_ACT_ALLOW));
    if (!context) {
        return fail("Filtre des appels systeme impossible: libseccomp refuse de commencer.");
    }
    for (const SyscallRule& rule : rules) {
        const int number = seccomp_syscall_resolve_name(std::string(rule.call).c_str());
        if (number == __NR_SCMP_ERROR) {
            return fail("Filtre des appels systeme impossible: appel inconnu " +
                        std::string(rule.call) + ".");
        }
        std::vector<scmp_arg_cmp> tests;
        for (const Test& test : rule.when) {
            tests.push_back(comparison(test));
        }
        const int added = seccomp_rule_add_array(context.get(), SCMP_ACT_ERRNO(rule.error), number,
                                                 static_cast<unsigned>(tests.size()), tests.data());
        if (added != 0) {
            return fail(refused(rule.call, added));
        }
    }
    int exported = 0;
    auto file = sealed_memory_file("kelvanor-syscall-filter", [&](int fd) {
        exported = seccomp_export_bpf(context.get(), fd);
        return exported == 0;
    });
    if (!file) {
        return fail(exported != 0
                        ? refused("export", exported)
                        : "Filtre des appels systeme impossible: " + file.error().message());
    }
    return std::move(*file);
}

} // namespace kelvanor
