#include "platform/process.hpp"

#include "core/limits.hpp"
#include "core/program_log.hpp"
#include "platform/child_start.hpp"
#include "platform/child_streams.hpp"
#include "platform/interrupted_call.hpp"
#include "platform/process_keeper.hpp"
#include "platform/settings.hpp"
#include "platform/unique_fd.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelvanor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunkBytes = 8192;
// How long the readers may take to see the end of their pipes once the child
// is gone. Only a process outside the group that kept a write end open makes
// them wait that long.
constexpr auto kReaderJoinBound = std::chrono::seconds(2);

std::string system_text(std::error_code ec) {
    return ec.message();
}
std::string system_text(int err) {
    return system_text(std::error_code(err, std::generic_category()));
}

// The exit code a caller sees: the child's own, 1 when we killed it (the code
// a forced end reports), 128 + signal when something else killed it.
int exit_code_of(int status, bool killed_by_us) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return killed_by_us && sig == SIGKILL ? 1 : 128 + sig;
    }
    return 1;
}

IoResult<int> reap_blocking(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t r = retry_interrupted([&] { return ::waitpid(pid, &status, 0); });
        if (r == pid) {
            return status;
        }
        if (r < 0) {
            return fail_errno(errno);
        }
    }
}

// A descriptor that becomes readable when the child ends, so a wait wakes at
// its end instead of on the next turn of a clock. Opened while the child is
// certainly not reaped, so the pid cannot name another process. A kernel
// without pidfds (before 5.3) gives an empty descriptor: the wait then
// sleeps its interval.
UniqueFd open_exit_watch(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        // pidfd_open sets close-on-exec itself.
        return UniqueFd(static_cast<int>(fd));
    }
#endif
    (void)pid;
    return UniqueFd();
}

// Sleeps until `exit_watch` is readable (the child ended) or `timeout` passes;
// with no watch, the whole timeout. A signal only ends the sleep early, which
// the caller's loop takes as one more look.
void await_exit(const UniqueFd& exit_watch, Clock::duration timeout) {
    // Rounded up, so a wait never wakes just before its deadline and spins.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    const int wait_ms = static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
    pollfd watched{exit_watch.get(), POLLIN, 0};
    ::poll(&watched, exit_watch ? 1 : 0, wait_ms);
}

std::string cannot_start(const std::string& label, std::string_view reason) {
    return "Impossible de lancer " + label + ": " + std::string(reason);
}

// `now + limit` without overflowing for a limit meant as "no limit".
Clock::time_point deadline_after(Clock::time_point now, std::chrono::nanoseconds limit) {
    if (limit > Clock::time_point::max() - now) {
        return Clock::time_point::max();
    }
    return now + std::chrono::duration_cast<Clock::duration>(limit);
}

} // namespace

// ---------------------------------------------------------------------------

struct ChildProcess::State {
    std::string label;
    pid_t pid = -1;
    UniqueFd exit_watch;
    // Guards the reaped state against kill_group from another thread: the
    // group is only signalled while its id is certainly still ours.
    std::mutex mutex;
    bool reaped = false;
    bool killed = false;
    ProcessCommand::KillScope kill_scope = ProcessCommand::KillScope::group;
    int exit_code = 0;
    std::unique_ptr<PipeCrew> crew;
    // The run this child belongs to, which may kill it from its own thread
    // until the child is gone.
    std::shared_ptr<RunStop> run;

    ~State();

    // See ChildProcess::kill_group.
    void kill() {
        std::lock_guard lock(mutex);
        if (!reaped) {
            killed = true;
            if (kill_scope == ProcessCommand::KillScope::descendants) {
                stop_keeper(pid);
            } else {
                kill_process_group(pid, SIGKILL);
            }
        }
    }

    // Whether the leader has ended, without reaping it: while it is a zombie
    // its group id cannot be reused.
    Result<bool> leader_ended() {
        siginfo_t info{};
        const int r = retry_interrupted([&] {
            return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        });
        if (r < 0) {
            const int err = errno;
            std::lock_guard lock(mutex);
            if (reaped) {
                return true;
            }
            // Reaped elsewhere: its id may be reused, so it is never signalled again.
            reaped = err == ECHILD;
            return fail(label + " illisible: " + system_text(err));
        }
        return info.si_pid != 0;
    }

    // Waits for the leader, kills what it left in its group, then reaps it.
    // A grandchild that outlived a leader ending normally would otherwise run
    // on unseen, holding the pipes and whatever the command was doing.
    Result<int> reap() {
        siginfo_t info{};
        const int r = retry_interrupted(
            [&] { return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT); });
        std::lock_guard lock(mutex);
        if (reaped) {
            return exit_code;
        }
        if (r < 0) {
            const int err = errno;
            reaped = err == ECHILD;
            return fail("Fin " + label + " indisponible: " + system_text(err));
        }
        kill_process_group(pid, SIGKILL);
        auto status = reap_blocking(pid);
        if (!status) {
            return fail("Fin " + label + " indisponible: " + system_text(status.error()));
        }
        reaped = true;
        exit_code = exit_code_of(*status, killed);
        return exit_code;
    }
};

// ---------------------------------------------------------------------------
// Runs and their stop

struct RunStop::Members {
    std::mutex mutex;
    bool requested = false;
    std::set<ChildProcess::State*> children;
};

namespace {
thread_local std::shared_ptr<RunStop> current_run;
} // namespace

RunStop::RunStop() : members_(std::make_unique<Members>()) {}
RunStop::~RunStop() = default;

void RunStop::request() {
    std::lock_guard lock(members_->mutex);
    members_->requested = true;
    for (ChildProcess::State* child : members_->children) {
        child->kill();
    }
}

bool RunStop::requested() const {
    std::lock_guard lock(members_->mutex);
    return members_->requested;
}

RunStopScope::RunStopScope(std::shared_ptr<RunStop> stop) : previous_(std::move(current_run)) {
    current_run = std::move(stop);
}

RunStopScope::~RunStopScope() {
    current_run = std::move(previous_);
}

// Leaves the run before the state goes, so a stop never reaches a child
// that no longer exists.
ChildProcess::State::~State() {
    if (run) {
        std::lock_guard lock(run->members_->mutex);
        run->members_->children.erase(this);
    }
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        ChildProcess old(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (!state_) {
        return;
    }
    kill_group();
    (void)state_->reap();
    state_->crew->settle(Clock::now() + kReaderJoinBound);
}

Result<ChildProcess> ChildProcess::start(ProcessCommand command, std::string_view label,
                                         ChunkHandler on_chunk, std::size_t chunk_bytes,
                                         ReadErrorHandler on_read_error) {
    auto state = std::make_unique<State>();
    state->label = std::string(label);
    state->kill_scope = command.kill_scope;
    auto crew = PipeCrew::create();
    if (!crew) {
        return fail(cannot_start(state->label, system_text(crew.error())));
    }
    state->crew = std::move(*crew);
    // Held from before the start to the registration, so a stop asked for
    // meanwhile either refuses the start or finds the child.
    std::unique_lock<std::mutex> run_lock;
    if (current_run) {
        run_lock = std::unique_lock(current_run->members_->mutex);
        if (current_run->members_->requested) {
            return fail(cannot_start(state->label, system_text(ECANCELED)));
        }
    }
    auto child = start_child(command);
    if (!child) {
        return fail(cannot_start(state->label, system_text(child.error())));
    }
    state->pid = child->pid;
    state->exit_watch = open_exit_watch(child->pid);
    if (current_run) {
        state->run = current_run;
        current_run->members_->children.insert(state.get());
        run_lock.unlock();
    }
    ChildProcess process(std::move(state));
    State& s = *process.state_;

    const std::size_t chunk = std::max<std::size_t>(chunk_bytes, 1);
    auto handlers = std::make_shared<std::pair<ChunkHandler, ReadErrorHandler>>(
        std::move(on_chunk), std::move(on_read_error));
    auto reader = [&](UniqueFd fd, Stream stream, std::optional<std::size_t> limit) {
        const std::size_t max_bytes = limit.value_or(SIZE_MAX);
        s.crew->launch([fd = std::move(fd), stop = s.crew->stop_fd(), stream, chunk, max_bytes,
                        handlers]() mutable {
            auto read = pump_pipe(fd.get(), stop, chunk, max_bytes, [&](std::string_view bytes) {
                if (handlers->first) {
                    handlers->first(stream, bytes);
                }
            });
            // Closed here, not when the thread object goes: past its limit a
            // stream's writer must see the closed pipe at once.
            fd.reset();
            if (!read && handlers->second) {
                handlers->second(stream, system_text(read.error()));
            }
        });
    };
    try {
        reader(std::move(child->stdout_read), Stream::out, command.stdout_read_limit);
        reader(std::move(child->stderr_read), Stream::err, command.stderr_read_limit);
        if (command.stdin_bytes) {
            s.crew->launch(
                [fd = std::move(child->stdin_write), stop = s.crew->stop_fd(),
                 bytes = std::move(*command.stdin_bytes)] { feed_stdin(fd.get(), stop, bytes); });
        }
    } catch (const std::system_error& e) {
        // `process` going out of scope kills and reaps the child.
        return fail(cannot_start(s.label, system_text(e.code())));
    }
    return process;
}

int ChildProcess::pid() const {
    return state_->pid;
}
int ChildProcess::process_group() const {
    return state_->pid;
}

void ChildProcess::kill_group() {
    state_->kill();
}

Result<ChildProcess::Ending> ChildProcess::wait_until(Clock::time_point deadline,
                                                      std::chrono::milliseconds poll,
                                                      const TickHandler& on_tick) {
    End end = End::exited;
    // The first look comes before any sleep. Between looks the wait sleeps on
    // the child's end, so an ending child is seen at once; the interval only
    // paces the tick, and a wait without one sleeps to the deadline. A child
    // that outlives its deadline is killed at the first look at or after it.
    const Clock::duration pace =
        on_tick ? Clock::duration(poll) : Clock::duration(Clock::duration::max());
    while (!TRY(state_->leader_ended())) {
        if (on_tick && on_tick() == Tick::stop) {
            end = End::stopped;
            kill_group();
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            end = End::deadline;
            kill_group();
            break;
        }
        await_exit(state_->exit_watch, std::min<Clock::duration>(pace, deadline - now));
    }
    const int code = TRY(state_->reap());
    state_->crew->settle(Clock::now() + kReaderJoinBound);
    return Ending{code, end};
}

Result<int> ChildProcess::wait() {
    return TRY(wait_until(Clock::time_point::max())).exit_code;
}

// ---------------------------------------------------------------------------

Result<ProcessOutput> run_process_with_timeout(ProcessCommand command,
                                               std::chrono::nanoseconds limit,
                                               std::string_view label_view) {
    // The limit counts from here, before the child exists.
    const auto deadline = deadline_after(Clock::now(), limit);
    const std::string label(label_view);

    // Each stream is written by its own reader thread only, and read here
    // after wait_until has joined them.
    struct Captured {
        std::string bytes;
        std::optional<std::string> read_error;
        bool interrupted = false;
    };
    auto captured = std::make_shared<std::array<Captured, 2>>();
    auto child = TRY(ChildProcess::start(
        std::move(command), label,
        [captured](ChildProcess::Stream stream, std::string_view chunk) {
            Captured& into = (*captured)[stream == ChildProcess::Stream::out ? 0 : 1];
            // Keeps the first 1 MiB and drains the rest, so a talkative
            // child never blocks on a full pipe.
            const std::size_t room = limits::kProcessStreamBytes - into.bytes.size();
            try {
                into.bytes.append(chunk.substr(0, std::min(room, chunk.size())));
            } catch (...) {
                log_fault("a process stream could not be kept in memory");
                into.interrupted = true;
            }
        },
        kReadChunkBytes,
        [captured](ChildProcess::Stream stream, const std::string& reason) {
            (*captured)[stream == ChildProcess::Stream::out ? 0 : 1].read_error = reason;
        }));
    const auto ending = TRY(child.wait_until(deadline));

    for (const auto& [index, stream] : {std::pair{0, "stdout"}, std::pair{1, "stderr"}}) {
        const Captured& from = (*captured)[index];
        if (from.interrupted) {
            return fail("Lecture " + std::string(stream) + " " + label + " interrompue.");
        }
        if (from.read_error) {
            return fail("Lecture " + std::string(stream) + " " + label +
                        " impossible: " + *from.read_error);
        }
    }
    return ProcessOutput{std::move((*captured)[0].bytes), std::move((*captured)[1].bytes),
                         ending.exit_code, ending.end == ChildProcess::End::deadline};
}

bool kill_process_group(int process_group, int signal_number) {
    if (process_group <= 1) {
        return false;
    }
    return ::kill(-process_group, signal_number) == 0;
}

bool running_as_root() {
    return ::geteuid() == 0;
}

std::vector<std::string> own_environment() {
    std::vector<std::string> entries;
    for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
        entries.emplace_back(*item);
    }
    return entries;
}

std::optional<std::filesystem::path> find_program(std::string_view program,
                                                  std::optional<std::string_view> search_path) {
    if (search_path) {
        return lookup_program(program, search_path);
    }
    const auto path = read_setting("PATH");
    return lookup_program(program, path ? std::optional<std::string_view>(*path) : std::nullopt);
}

} // namespace kelvanor
