#pragma once
// The agent's syscall filter, as data. An agent CLI runs code of its own
// and of whatever it downloads; the kernel's interfaces below are the ones
// a sandboxed desktop application never needs and an attacker reaches for:
// the kernel keyrings (whose session keyring is the user's, shared with
// every process of the login), tracing another process (which stops the
// sandbox's init and holds a run to its whole budget), performance
// counters, io_uring (whose calls no other filter sees), typing into a
// terminal (TIOCSTI, TIOCLINUX), kernel modules, the clock, kexec, BPF
// programs, userfaultfd and execution domains other than Linux's own. Each
// fails with EPERM, as an unprivileged process's would, so that a CLI that
// tries one takes its ordinary "not permitted" path. User namespaces and
// clone3 stay allowed: an agent CLI builds its own sandbox with them.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kelvanor {

// A test on one argument of a call: its bits under `mask` equal to `value`.
struct SyscallArgumentTest {
    unsigned index = 0;
    std::uint64_t value = 0;
    std::uint64_t mask = ~0ull;
    friend bool operator==(const SyscallArgumentTest&, const SyscallArgumentTest&) = default;
};

// A call refused with `error`: always, or when every test of `when` holds.
// A call with several rules is refused when any of them holds.
struct SyscallRule {
    std::string_view call;
    int error = 0;
    std::vector<SyscallArgumentTest> when;
};

// What the agent's sandbox refuses; every other call is allowed.
std::span<const SyscallRule> agent_syscall_rules();

// `rules` compiled for this machine's architecture into the BPF program
// bubblewrap's --seccomp reads, in a sealed memory file at its first byte.
// Fails with a French text when a call is unknown or the compiler refuses.
Result<UniqueFd> compiled_syscall_filter(std::span<const SyscallRule> rules);

} // namespace kelvanor
