#include "platform/process.hpp"

#include "core/limits.hpp"
#include "core/program_log.hpp"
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
// Reads a stopped reader still takes from its pipe: what the child wrote
// before it ended is kept, a writer that floods the pipe afterwards is not
// followed forever.
constexpr int kReadsAfterStop = 64;

std::string system_text(std::error_code ec) {
    return ec.message();
}
std::string system_text(int err) {
    return system_text(std::error_code(err, std::generic_category()));
}

// Keeps a descriptor clear of 0..2: the child's dup2 onto its standard
// streams must never meet the same number, which would leave close-on-exec set.
IoResult<UniqueFd> above_standard_streams(int fd) {
    if (fd > 2) {
        return UniqueFd(fd);
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int err = errno;
    ::close(fd);
    if (moved < 0) {
        return fail_errno(err);
    }
    return UniqueFd(moved);
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

IoResult<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return fail_errno(errno);
    }
    // Both ends are taken over before either can fail, so neither leaks.
    auto read_end = above_standard_streams(fds[0]);
    auto write_end = above_standard_streams(fds[1]);
    UniqueFd read = TRY(std::move(read_end));
    UniqueFd write = TRY(std::move(write_end));
    return Pipe{std::move(read), std::move(write)};
}

IoResult<void> set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        return fail_errno(errno);
    }
    return {};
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

// ---------------------------------------------------------------------------
// Program lookup and environment

std::vector<std::string> split_path_list(std::string_view list) {
    std::vector<std::string> dirs;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        // An empty entry would mean the current folder: never searched.
        if (end > start) {
            dirs.emplace_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return dirs;
}

bool is_executable_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> lookup_program(std::string_view program,
                                                    std::optional<std::string_view> path_list) {
    if (program.empty()) {
        return std::nullopt;
    }
    if (program.find('/') != std::string_view::npos) {
        std::filesystem::path path(program);
        return is_executable_file(path) ? std::optional(path) : std::nullopt;
    }
    const std::string_view dirs = path_list ? *path_list : std::string_view("/usr/bin:/bin");
    for (const auto& dir : split_path_list(dirs)) {
        std::filesystem::path candidate = std::filesystem::path(dir) / program;
        if (is_executable_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

struct ChildEnvironment {
    std::vector<std::string> entries;
    std::optional<std::string> path_list;
};

ChildEnvironment child_environment(const ProcessCommand& command) {
    ChildEnvironment env;
    const std::set<std::string, std::less<>> unset(command.env_unset.begin(),
                                                   command.env_unset.end());
    char** inherited =
        command.environment == ProcessCommand::Environment::cleared ? nullptr : environ;
    for (char** item = inherited; item != nullptr && *item != nullptr; ++item) {
        const std::string_view entry(*item);
        const std::string_view key = entry.substr(0, entry.find('='));
        if (unset.contains(key) || command.env_set.contains(std::string(key))) {
            continue;
        }
        if (key == "PATH") {
            env.path_list = std::string(entry.substr(std::min(key.size() + 1, entry.size())));
        }
        env.entries.emplace_back(entry);
    }
    for (const auto& [key, value] : command.env_set) {
        if (key == "PATH") {
            env.path_list = value;
        }
        env.entries.push_back(key + "=" + value);
    }
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& items) {
    std::vector<char*> out;
    out.reserve(items.size() + 1);
    for (auto& item : items) {
        out.push_back(item.data());
    }
    out.push_back(nullptr);
    return out;
}

// ---------------------------------------------------------------------------
// Starting a child

struct StartedChild {
    pid_t pid = -1;
    UniqueFd stdout_read;
    UniqueFd stderr_read;
    UniqueFd stdin_write; // only when the caller pipes input
};

class SpawnSetup {
  public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

// The caller's inherited descriptors, each copied above every target number so
// that placing one never overwrites another that is still to be placed.
struct InheritedCopies {
    std::vector<std::pair<UniqueFd, int>> copies; // copy, target
    int first_closed = 3;                         // close-from starts here
};

IoResult<InheritedCopies> copy_inherited(const std::vector<InheritedDescriptor>& inherited) {
    InheritedCopies out;
    std::vector<int> targets;
    for (const auto& d : inherited) {
        if (d.source < 0 || d.target < 3 ||
            std::find(targets.begin(), targets.end(), d.target) != targets.end()) {
            return fail_errno(EINVAL);
        }
        targets.push_back(d.target);
        out.first_closed = std::max(out.first_closed, d.target + 1);
    }
    for (const auto& d : inherited) {
        const int copy = ::fcntl(d.source, F_DUPFD_CLOEXEC, out.first_closed);
        if (copy < 0) {
            return fail_errno(errno);
        }
        out.copies.emplace_back(UniqueFd(copy), d.target);
    }
    return out;
}

// Returns 0 or an errno value, as posix_spawn does.
int prepare_spawn(SpawnSetup& setup, const ProcessCommand& command, int stdin_fd, int stdout_fd,
                  int stderr_fd, const InheritedCopies& inherited) {
    auto& fa = setup.actions_;
    int rc = stdin_fd >= 0 ? ::posix_spawn_file_actions_adddup2(&fa, stdin_fd, 0)
                           : ::posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_adddup2(&fa, stdout_fd, 1);
    }
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_adddup2(&fa, stderr_fd, 2);
    }
    if (rc == 0 && command.cwd) {
        rc = ::posix_spawn_file_actions_addchdir_np(&fa, command.cwd->c_str());
    }
    // dup2 onto another number clears close-on-exec on the placed copy only.
    for (const auto& [copy, target] : inherited.copies) {
        if (rc == 0) {
            rc = ::posix_spawn_file_actions_adddup2(&fa, copy.get(), target);
        }
    }
    // Descriptors another part of the program left inheritable (a socket, the
    // pipe of a concurrent run) must not reach the child and hold them open.
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_addclosefrom_np(&fa, inherited.first_closed);
    }
    if (rc != 0) {
        return rc;
    }

    // Own process group, so a time limit or a cancel reaches the child's own
    // children too; default signal handling and an empty mask, whatever this
    // process ignores or blocks (SIGPIPE above all).
    auto& attr = setup.attr_;
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    rc = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                               POSIX_SPAWN_SETSIGDEF);
    if (rc == 0) {
        rc = ::posix_spawnattr_setpgroup(&attr, 0);
    }
    if (rc == 0) {
        rc = ::posix_spawnattr_setsigmask(&attr, &none);
    }
    if (rc == 0) {
        rc = ::posix_spawnattr_setsigdefault(&attr, &defaults);
    }
    return rc;
}

IoResult<pid_t> spawn_plain(const ProcessCommand& command, const char* program,
                            std::vector<char*>& argv, std::vector<char*>& envp, int stdin_fd,
                            int stdout_fd, int stderr_fd, const InheritedCopies& inherited) {
    SpawnSetup setup;
    pid_t pid = -1;
    int rc = prepare_spawn(setup, command, stdin_fd, stdout_fd, stderr_fd, inherited);
    if (rc == 0) {
        rc = ::posix_spawn(&pid, program, &setup.actions_, &setup.attr_, argv.data(), envp.data());
    }
    if (rc != 0) {
        return fail_errno(rc);
    }
    return pid;
}

IoResult<StartedChild> start_child(const ProcessCommand& command) {
    auto out = TRY(make_pipe());
    auto err = TRY(make_pipe());
    std::optional<Pipe> in;
    if (command.stdin_bytes) {
        in = TRY(make_pipe());
    }
    // Only our ends are non-blocking: the readers poll them together with
    // their stop signal; the child's ends stay as a program expects them.
    for (int fd : {out.read.get(), err.read.get(), in ? in->write.get() : -1}) {
        if (fd >= 0) {
            TRY(set_nonblocking(fd));
        }
    }

    ChildEnvironment env = child_environment(command);
    // A relative path with a folder in it names a file in the child's folder.
    std::string program_name = command.program;
    if (command.cwd && program_name.find('/') != std::string::npos && program_name[0] != '/') {
        program_name = (*command.cwd / program_name).string();
    }
    const auto program = lookup_program(program_name, env.path_list);
    if (!program) {
        return fail_errno(ENOENT);
    }
    std::vector<std::string> argv_items;
    argv_items.reserve(command.args.size() + 1);
    argv_items.push_back(command.program);
    argv_items.insert(argv_items.end(), command.args.begin(), command.args.end());
    auto argv = c_strings(argv_items);
    auto envp = c_strings(env.entries);

    const auto inherited = TRY(copy_inherited(command.inherited));
    pid_t pid = -1;
    if (command.kill_scope == ProcessCommand::KillScope::descendants) {
        KeptStart start;
        start.program = program->c_str();
        start.argv = argv.data();
        start.envp = envp.data();
        start.cwd = command.cwd ? command.cwd->c_str() : nullptr;
        start.stdin_fd = in ? in->read.get() : -1;
        start.stdout_fd = out.write.get();
        start.stderr_fd = err.write.get();
        for (const auto& [copy, target] : inherited.copies) {
            start.placed.emplace_back(copy.get(), target);
        }
        start.first_closed = inherited.first_closed;
        pid = TRY(start_kept(start));
    } else {
        pid = TRY(spawn_plain(command, program->c_str(), argv, envp, in ? in->read.get() : -1,
                              out.write.get(), err.write.get(), inherited));
    }
    // The child's ends close here: the readers only see the end of a stream
    // once no copy of its write end is left open on our side.
    StartedChild child;
    child.pid = pid;
    child.stdout_read = std::move(out.read);
    child.stderr_read = std::move(err.read);
    if (in) {
        child.stdin_write = std::move(in->write);
    }
    return child;
}

// ---------------------------------------------------------------------------
// Moving bytes between us and the child

// Reads `fd` until the end of the stream or until `max_bytes` were read,
// handing each chunk to `sink`. Once `stop_fd` is readable the reader takes
// what the pipe already holds and returns, so a process that keeps the write
// end open cannot hold it forever.
template <class Sink>
IoResult<void> pump_pipe(int fd, int stop_fd, std::size_t chunk_bytes, std::size_t max_bytes,
                         Sink&& sink) {
    std::vector<char> buffer(chunk_bytes);
    bool stopping = false;
    int reads_left = kReadsAfterStop;
    std::size_t left = max_bytes;
    for (;;) {
        if (left == 0) {
            return {};
        }
        if (!stopping) {
            pollfd watched[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            if (retry_interrupted([&] { return ::poll(watched, 2, -1); }) < 0) {
                return fail_errno(errno);
            }
            stopping = (watched[1].revents & POLLIN) != 0;
        }
        const ssize_t n = retry_interrupted(
            [&] { return ::read(fd, buffer.data(), std::min(buffer.size(), left)); });
        if (n > 0) {
            left -= static_cast<std::size_t>(n);
            sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            if (stopping && --reads_left == 0) {
                return {};
            }
        } else if (n == 0) {
            return {};
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (stopping) {
                return {};
            }
        } else {
            return fail_errno(errno);
        }
    }
}

// Writes the caller's input to the child and closes it, so the child sees
// the end. A child that exits or closes its input ends the feed early.
void feed_stdin(int fd, int stop_fd, std::string_view bytes) {
    // A write into a pipe nobody reads raises SIGPIPE on this thread: block
    // it here and take it back below, so it never reaches the process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::size_t written = 0;
    while (written < bytes.size()) {
        pollfd watched[2] = {{fd, POLLOUT, 0}, {stop_fd, POLLIN, 0}};
        if (retry_interrupted([&] { return ::poll(watched, 2, -1); }) < 0) {
            break;
        }
        if (watched[1].revents & POLLIN) {
            break;
        }
        const ssize_t n = retry_interrupted(
            [&] { return ::write(fd, bytes.data() + written, bytes.size() - written); });
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            break;
        }
    }
    const timespec no_wait{};
    while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
    }
}

// The threads that move bytes for one child. They all watch one stop
// descriptor; destroying the crew stops and joins them, so no thread outlives
// the buffers and handlers it uses.
class PipeCrew {
  public:
    explicit PipeCrew(UniqueFd stop) : stop_(std::move(stop)) { threads_.reserve(3); }
    PipeCrew(const PipeCrew&) = delete;
    PipeCrew& operator=(const PipeCrew&) = delete;
    ~PipeCrew() { settle(Clock::now()); }

    static IoResult<std::unique_ptr<PipeCrew>> create() {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0) {
            return fail_errno(errno);
        }
        return std::make_unique<PipeCrew>(UniqueFd(fd));
    }

    int stop_fd() const { return stop_.get(); }

    // An eventfd stays readable once written: every thread sees it.
    void stop() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop_.get(), &one, sizeof one);
    }

    // Runs `body` on a new thread. An exception it ends with goes no further
    // than the thread. Throws std::system_error when no thread can be made.
    template <class Body> void launch(Body body) {
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        try {
            threads_.emplace_back([this, body = std::move(body)]() mutable {
                try {
                    body();
                } catch (...) {
                    // A reader ends on its own; the count below must still
                    // drop so the joins waiting on it return.
                    log_fault("a process stream reader ended with an exception");
                }
                std::lock_guard lock(mutex_);
                --running_;
                finished_.notify_all();
            });
        } catch (...) {
            std::lock_guard lock(mutex_);
            --running_;
            throw;
        }
    }

    // Lets the threads finish on their own until `deadline`, then tells the
    // rest to stop; joins them all.
    void settle(Clock::time_point deadline) {
        bool all_done = false;
        {
            std::unique_lock lock(mutex_);
            all_done = finished_.wait_until(lock, deadline, [&] { return running_ == 0; });
        }
        if (!all_done) {
            stop();
        }
        for (auto& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

  private:
    UniqueFd stop_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable finished_;
    int running_ = 0;
};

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
