#include "platform/external_opener.hpp"

#include "platform/interrupted_call.hpp"
#include "platform/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kelvanor {
namespace {

std::string system_reason(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void run_detached_child(const char* path, char* const argv[], int report_fd) {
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
        const int err = errno;
        [[maybe_unused]] auto n = ::write(report_fd, &err, sizeof err);
        ::_exit(1);
    }
    if (grandchild > 0)
        ::_exit(0); // the grandchild is adopted and never waited for by us
    ::execv(path, argv);
    const int err = errno;
    [[maybe_unused]] auto n = ::write(report_fd, &err, sizeof err);
    ::_exit(127);
}

} // namespace

Result<void> launch_detached(const std::string& program, const std::vector<std::string>& args) {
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
        run_detached_child(path_text.c_str(), argv.data(), report[1]);
    }
    ::close(report[1]);
    int status = 0;
    (void)retry_interrupted([&] { return ::waitpid(child, &status, 0); });
    // The pipe closes on a successful exec; an errno arrives otherwise.
    int err = 0;
    const ssize_t n = retry_interrupted([&] { return ::read(report[0], &err, sizeof err); });
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err))
        return fail(system_reason(err));
    return {};
}

Result<void> open_url_in_default_browser(const std::string& url) {
    auto opened = launch_detached("xdg-open", {url});
    if (!opened)
        return fail("Impossible d'ouvrir le navigateur: " + opened.error());
    return {};
}

} // namespace kelvanor
