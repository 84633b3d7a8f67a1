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

struct ProcessCommand {
    std::string program;                        // looked up on PATH when it has no '/'
    std::vector<std::string> args;              // argv[1..]
    std::optional<std::filesystem::path> cwd;   // working directory
    std::map<std::string, std::string> env_set; // added or replaced
    std::vector<std::string> env_unset;         // removed
    std::optional<std::string> stdin_bytes;     // piped to the child, then closed
};

struct ProcessOutput {
    std::string stdout_bytes; // first 1 MiB
    std::string stderr_bytes; // first 1 MiB
    int exit_code = 0;        // 1 after a kill at the limit; 128+signal for another signal
    bool timed_out = false;
};

// Runs to the end or to `limit` (then the group is killed; exit code 1,
// timed_out true). Errors are the French texts of the runner, with `label`:
// "Impossible de lancer <label>: <e>", "<label> illisible: <e>",
// "Fin <label> indisponible: <e>", "Lecture <stream> <label> impossible: <e>",
// "Lecture <stream> <label> interrompue.".
Result<ProcessOutput> run_process_with_timeout(ProcessCommand command,
                                               std::chrono::nanoseconds limit,
                                               std::string_view label);

// A running child whose output the caller reads as it comes (model pulls).
// Output chunks are delivered on reader threads, in order per stream.
class ChildProcess {
  public:
    enum class Stream { out, err };
    using ChunkHandler = std::function<void(Stream, std::string_view)>;
    // Called once from a reader thread whose read failed, with the system's
    // reason; that stream delivers nothing more.
    using ReadErrorHandler = std::function<void(Stream, const std::string&)>;

    // Starts the child in its own process group. `on_chunk` is called from the
    // two reader threads (never both for the same stream at once) with chunks
    // of at most `chunk_bytes` bytes, as the pipe hands them over. Fails with
    // "Impossible de lancer <label>: <e>".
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

    // Non-blocking status: exit code once the child has ended (1 after
    // kill_group). Fails with "<label> illisible: <e>".
    Result<std::optional<int>> try_wait();
    // Sends SIGKILL to the whole group while the child is not yet reaped (the
    // group id cannot have been reused then); ignored afterwards. Safe to call
    // from another thread than the one waiting.
    void kill_group();
    // Waits for the end of the child (no limit), then joins the readers with a
    // bound: a reader still blocked after `join_bound` (a grandchild holding
    // the pipe) is told to stop and joined. Fails with "Fin <label>
    // indisponible: <e>".
    Result<int> wait(std::chrono::milliseconds join_bound = std::chrono::milliseconds(2000));

  private:
    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Signals a process group by id (used by cancel of a pull). Refuses ids 0 and
// 1, which would reach our own group or every process.
bool kill_process_group(int process_group, int signal_number);

// True when `program` is an executable file, found on PATH when it has no '/'.
std::optional<std::filesystem::path> find_program(std::string_view program);

} // namespace kelvanor
