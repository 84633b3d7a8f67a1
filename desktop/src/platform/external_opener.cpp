#include "platform/external_opener.hpp"

#include "platform/interrupted_call.hpp"
#include "platform/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace kelvanor {
namespace {

std::string system_reason(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// What reaches the caller through the report pipe: the grandchild's failed
// exec, or how it ended within the watch.
struct Report {
    enum Kind : int { exec_failed = 1, exited = 2, signalled = 3 } kind;
    int value;
};

void send_report(int fd, Report::Kind kind, int value) {
    const Report report{kind, value};
    // Smaller than PIPE_BUF, so it arrives whole or not at all.
    [[maybe_unused]] auto n = ::write(fd, &report, sizeof report);
}

// Only async-signal-safe calls between fork and exec, and in the middle
// child, which never execs.
[[noreturn]] void run_detached_child(const char* path, char* const argv[], int report_fd,
                                     long watch_ms) {
    ::setsid();
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        if (null_fd > 2)
            ::close(null_fd);
    }
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
        send_report(report_fd, Report::exec_failed, errno);
        ::_exit(1);
    }
    if (grandchild == 0) {
        ::execv(path, argv);
        send_report(report_fd, Report::exec_failed, errno);
        ::_exit(127);
    }
    // The opener usually hands the folder or address on and ends at once;
    // one that ends in failure does so at once too. One still running when
    // the watch ends is taken as started, and is adopted and never waited
    // for by us.
    constexpr long kStepMs = 20;
    for (long waited = 0; waited < watch_ms; waited += kStepMs) {
        int status = 0;
        const pid_t ended =
            retry_interrupted([&] { return ::waitpid(grandchild, &status, WNOHANG); });
        if (ended == grandchild) {
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
                send_report(report_fd, Report::exited, WEXITSTATUS(status));
            else if (WIFSIGNALED(status))
                send_report(report_fd, Report::signalled, WTERMSIG(status));
            ::_exit(0);
        }
        if (ended < 0)
            ::_exit(0);
        const timespec step{0, kStepMs * 1000 * 1000};
        ::nanosleep(&step, nullptr);
    }
    ::_exit(0);
}

Result<void> launch(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds watch) {
    const auto path = find_program(program);
    if (!path)
        return fail(system_reason(ENOENT));
    std::vector<std::string> words{path->string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string path_text = path->string();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(system_reason(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(system_reason(err));
    }
    if (child == 0) {
        ::close(report[0]);
        run_detached_child(path_text.c_str(), argv.data(), report[1],
                           static_cast<long>(watch.count()));
    }
    ::close(report[1]);
    int status = 0;
    (void)retry_interrupted([&] { return ::waitpid(child, &status, 0); });
    // The pipe closes on a successful exec and when the watch ends; the
    // first report, if any, says what went wrong.
    Report got{};
    const ssize_t n = retry_interrupted([&] { return ::read(report[0], &got, sizeof got); });
    ::close(report[0]);
    if (n != static_cast<ssize_t>(sizeof got))
        return {};
    switch (got.kind) {
    case Report::exec_failed:
        return fail(system_reason(got.value));
    case Report::exited:
        return fail(program + " a echoue (code " + std::to_string(got.value) + ")");
    case Report::signalled:
        return fail(program + " interrompu (signal " + std::to_string(got.value) + ")");
    }
    return {};
}

} // namespace

Result<void> launch_detached(const std::string& program, const std::vector<std::string>& args) {
    return launch(program, args, std::chrono::milliseconds(0));
}

Result<void> launch_watched(const std::string& program, const std::vector<std::string>& args,
                            std::chrono::milliseconds watch) {
    return launch(program, args, watch);
}

Result<void> open_url_in_default_browser(const std::string& url) {
    TRY_SAYING("Impossible d'ouvrir le navigateur: ", launch_detached("xdg-open", {url}));
    return {};
}

} // namespace kelvanor
