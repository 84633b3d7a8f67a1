#include "platform/child_start.hpp"

#include "platform/interrupted_call.hpp"
#include "platform/process_keeper.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace kelvanor {
namespace {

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

} // namespace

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

} // namespace kelvanor
