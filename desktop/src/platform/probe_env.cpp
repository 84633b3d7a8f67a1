#include "platform/probe_env.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "platform/process.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor {
namespace fs = std::filesystem;

ProbeEnv ProbeEnv::from_process() {
    ProbeEnv env;
    const char* path = std::getenv("PATH");
    env.search_path = path ? path : "/usr/local/bin:/usr/bin:/bin";
    return env;
}

std::optional<fs::path> find_in_search_path(std::string_view search_path,
                                            std::string_view program) {
    auto executable = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        fs::path p(program);
        return executable(p) ? std::optional<fs::path>(p) : std::nullopt;
    }
    while (true) {
        auto colon = search_path.find(':');
        std::string_view dir = search_path.substr(0, colon);
        if (!dir.empty()) {
            fs::path candidate = fs::path(dir) / program;
            if (executable(candidate))
                return candidate;
        }
        if (colon == std::string_view::npos)
            return std::nullopt;
        search_path.remove_prefix(colon + 1);
    }
}

std::optional<std::string> run_probe_command(const ProbeEnv& env, std::string_view program,
                                             const std::vector<std::string>& args,
                                             std::string_view label) {
    auto resolved = find_in_search_path(env.search_path, program);
    if (!resolved)
        return std::nullopt;
    ProcessCommand command;
    command.program = resolved->string();
    command.args = args;
    command.env_set["PATH"] = env.search_path;
    auto output =
        run_process_with_timeout(std::move(command), env.limit, label.empty() ? program : label);
    if (!output || output->timed_out || output->exit_code != 0)
        return std::nullopt;
    auto text = decode_process_output(output->stdout_bytes);
    if (!text)
        return std::nullopt;
    auto trimmed = trim_white_space(*text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> read_probe_file(const ProbeEnv& env, std::string_view relative,
                                           std::size_t cap) {
    fs::path path = env.root / relative;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    char buffer[8192];
    bool ok = true;
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (data.size() > cap) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return data;
}

} // namespace kelvanor
