/*
 * Reads facts about the machine through a ProbeEnv, from a program's output or from a file under
 * its root. Both readers turn a failure at any step into an empty optional, so the caller cannot
 * tell a missing tool from one that failed.
 */
#include "platform/probe_env.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "platform/interrupted_call.hpp"
#include "platform/process.hpp"
#include "platform/settings.hpp"
#include "platform/unique_fd.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor {
namespace fs = std::filesystem;

ProbeEnv ProbeEnv::from_process() {
    ProbeEnv env;
    env.search_path = read_setting("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    return env;
}

std::optional<std::string> run_probe_command(const ProbeEnv& env, std::string_view program,
                                             const std::vector<std::string>& args,
                                             std::string_view label) {
    auto resolved = find_program(program, env.search_path);
    if (!resolved)
        return std::nullopt;
    ProcessCommand command;
    command.program = resolved->string();
    command.args = args;
    // The child gets the same PATH its program was found on, so tools it looks up there come from
    // the same folders.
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
    // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before the file type
    // check could refuse it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string data;
    char buffer[8192];
    // Reads to the end rather than trusting st_size, which /proc files commonly report as 0.
    while (true) {
        const ssize_t n =
            retry_interrupted([&] { return ::read(fd.get(), buffer, sizeof buffer); });
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return data;
        data.append(buffer, static_cast<std::size_t>(n));
        // Checked after the append, so data may pass cap by up to one 8192-byte buffer before
        // giving up; exactly cap bytes are still accepted.
        if (data.size() > cap)
            return std::nullopt;
    }
}

} // namespace kelvanor
