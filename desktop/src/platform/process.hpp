#pragma once
// Running outside programs. Every child gets its own process group and, unless
// the caller pipes input, standard input from the null device. A time limit or
// a cancel kills the whole group, the child is always reaped, and reader
// threads are joined with a bound after the kill so a grandchild that keeps a
// pipe open cannot hold the caller forever. Programs get argument vectors:
// no outside text is ever spliced into a shell line.
#include "core/result.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// A descriptor of ours that the child finds open at `target` (3 or above).
// The caller keeps `source` open until start returns and closes it after.
struct InheritedDescriptor {
    int source = -1;
    int target = -1;
};

struct ProcessCommand {
    std::string program;                      // looked up on PATH when it has no '/'
    std::vector<std::string> args;            // argv[1..]
    std::optional<std::filesystem::path> cwd; // working directory
    // Cleared: the child starts from an empty environment and gets only
    // env_set; the program is then looked up on env_set's PATH (or
    // /usr/bin:/bin). Otherwise it gets ours with env_set and env_unset applied.
    enum class Environment { inherited, cleared };
    Environment environment = Environment::inherited;
    std::map<std::string, std::string> env_set; // added or replaced
    std::vector<std::string> env_unset;         // removed
    std::optional<std::string> stdin_bytes;     // piped to the child, then closed
    // Bytes a reader takes from that stream before it closes its end of the
    // pipe (none: read to the end). The child's later writes to the stream
    // fail, so a flood costs neither memory nor reading time.
    std::optional<std::size_t> stdout_read_limit;
    std::optional<std::size_t> stderr_read_limit;
    // Descriptors placed at given numbers, for a child that speaks a protocol
    // on them (a browser's debugging pipe on 3 and 4). Every other descriptor
    // above the standard streams stays closed in the child. Distinct targets,
    // each at least 3; otherwise start fails with the system's invalid-argument text.
    std::vector<InheritedDescriptor> inherited;
    // What a kill reaches. The group holds what the child started, but a
    // process can leave it (setsid, setpgid) and would then outlive a kill
    // while still holding our pipes. With `descendants` the child runs under
    // a keeper of ours (platform/process_keeper) that is the subreaper of
    // everything the child starts: when the child ends, by itself or killed,
    // at a deadline, a stop or the end of this program, every process that
    // came from it ends too, those that left the group or the session
    // included, and the wait returns only once the last one is gone. The
    // thread that starts such a child is the one that waits for it: the
    // keeper takes the end of that thread for the end of the program.
    enum class KillScope { group, descendants };
    KillScope kill_scope = KillScope::group;
};

struct ProcessOutput {
    std::string stdout_bytes; // first 1 MiB
    std::string stderr_bytes; // first 1 MiB
    int exit_code = 0;        // 1 after a kill at the limit; 128+signal for another signal
    bool timed_out = false;
};

// The stop of one run, asked for from another thread than the run's (the
// user, or the window that closes). While a thread serves a run (see
// RunStopScope), every child started on it belongs to that run: a stop
// kills each of them as a deadline would (their waits end as if the child
// had ended by itself, with exit code 1), and no child starts on it after.
class RunStop {
  public:
    RunStop();
    ~RunStop();
    RunStop(const RunStop&) = delete;
    RunStop& operator=(const RunStop&) = delete;

    void request();
    bool requested() const;

  private:
    friend class ChildProcess;
    struct Members;
    std::unique_ptr<Members> members_;
};

// Marks the calling thread as serving `stop` until the scope ends.
class RunStopScope {
  public:
    explicit RunStopScope(std::shared_ptr<RunStop> stop);
    ~RunStopScope();
    RunStopScope(const RunStopScope&) = delete;
    RunStopScope& operator=(const RunStopScope&) = delete;

  private:
    std::shared_ptr<RunStop> previous_;
};

// Runs to the end or to `limit` (then the group is killed; exit code 1,
// timed_out true), on ChildProcess::wait_until. Errors are the French texts of the runner, with
// `label`: "Impossible de lancer <label>: <e>", "<label> illisible: <e>", "Fin <label>
// indisponible: <e>", "Lecture <stream> <label> impossible: <e>", "Lecture <stream> <label>
// interrompue.".
Result<ProcessOutput> run_process_with_timeout(ProcessCommand command,
                                               std::chrono::nanoseconds limit,
                                               std::string_view label);

// A running child whose output the caller reads as it comes. Every wait on
// a child goes through wait_until: the one loop that looks at the child,
// kills its group at a deadline or when the caller asks, and reaps it.
class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Stream { out, err };
    using ChunkHandler = std::function<void(Stream, std::string_view)>;
    // Called once from a reader thread whose read failed, with the system's
    // reason; that stream delivers nothing more.
    using ReadErrorHandler = std::function<void(Stream, const std::string&)>;

    // What a tick of wait_until decides.
    enum class Tick { keep_waiting, stop };
    using TickHandler = std::function<Tick()>;
    // How a wait ended: the child ended by itself (a kill_group from another
    // thread included), or its group was killed at the deadline or because
    // the tick asked to stop.
    enum class End { exited, deadline, stopped };
    struct Ending {
        int exit_code = 0; // 1 after a kill by us; 128+signal for another signal
        End end = End::exited;
    };
    static constexpr std::chrono::milliseconds kPollInterval{120};

    // Starts the child in its own process group. `on_chunk` is called from the
    // two reader threads (never both for the same stream at once) with chunks
    // of at most `chunk_bytes` bytes, as the pipe hands them over, and never
    // with more than the command's read limit of that stream in all. Fails with
    // "Impossible de lancer <label>: <e>"; on a thread whose run was asked
    // to stop, with the system's text for a cancelled operation.
    static Result<ChildProcess> start(ProcessCommand command, std::string_view label,
                                      ChunkHandler on_chunk, std::size_t chunk_bytes = 8192,
                                      ReadErrorHandler on_read_error = {});

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess(); // kills the group and reaps if still running

    int pid() const;
    // Process-group id (equal to the pid). Signalling it reaches every
    // process the child started that stayed in its group.
    int process_group() const;

    // Sends SIGKILL to the whole group while the child is not yet reaped (the
    // group id cannot have been reused then), or asks its keeper to end every
    // descendant; ignored afterwards. Safe to call from another thread than
    // the one waiting.
    void kill_group();

    // Waits on the child's end until it ends or `deadline` passes (then its
    // group is killed); an ending child is seen when it ends, not on a clock.
    // `on_tick` runs before the first sleep and then every `poll` while the
    // child still runs, on the waiting thread: it may send a heartbeat or stop
    // the wait early (the group is killed then too). When the leader ends,
    // what it left in its group is killed before it is reaped. Last, the
    // readers are joined with a bound: one still blocked after it (a process
    // outside the group holding the pipe) is told to stop, so no chunk is
    // delivered after this returns. Fails with "<label> illisible: <e>" when
    // the child cannot be looked at, "Fin <label> indisponible: <e>" when it
    // cannot be reaped.
    Result<Ending> wait_until(Clock::time_point deadline,
                              std::chrono::milliseconds poll = kPollInterval,
                              const TickHandler& on_tick = {});
    // wait_until with no deadline; the exit code.
    Result<int> wait();

  private:
    friend class RunStop;
    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Signals a process group by id (used by cancel of a pull). Refuses ids 0 and
// 1, which would reach our own group or every process.
bool kill_process_group(int process_group, int signal_number);

// Whether the program runs as root, whom some of the kernel's per-user
// limits do not hold for.
bool running_as_root();

// The program's own environment, "NAME=value" entries in the order the
// system lists them, for a caller that picks what a child may see.
std::vector<std::string> own_environment();

// The executable file `program` names: itself when it holds a '/', else the
// first match in `search_path` (PATH form; the process's PATH when absent).
// Empty entries, which would mean the current folder, are never searched.
std::optional<std::filesystem::path>
find_program(std::string_view program, std::optional<std::string_view> search_path = std::nullopt);

} // namespace kelvanor
