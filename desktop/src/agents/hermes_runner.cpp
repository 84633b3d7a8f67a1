#include "agents/hermes_runner.hpp"

#include "core/console_text.hpp"

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace kelvanor {

ProcessCommand hermes_command_line(HermesPlace place, const std::vector<std::string>& arguments) {
    ProcessCommand line;
    if (place == HermesPlace::wsl) {
        line.program = "wsl.exe";
        line.args = {"--exec", "hermes"};
    } else {
        line.program = "hermes";
    }
    line.args.insert(line.args.end(), arguments.begin(), arguments.end());
    return line;
}

HermesRun capture_hermes_process(ProcessCommand command, std::chrono::milliseconds limit) {
    // One byte past each cap is read, so the child's next write meets a
    // closed pipe rather than a reader that quietly drops it.
    command.stdout_read_limit = kHermesStdoutBytes + 1;
    command.stderr_read_limit = kHermesStderrBytes + 1;
    command.stdin_bytes.reset();

    // Each string is written by its own reader only and read here once the
    // readers are joined (by wait_until, or by the child's destructor).
    auto captured = std::make_shared<std::array<std::string, 2>>();
    auto child = ChildProcess::start(
        std::move(command), "hermes", [captured](ChildProcess::Stream stream, std::string_view c) {
            (*captured)[stream == ChildProcess::Stream::out ? 0 : 1].append(c);
        });
    if (!child) {
        return fail(std::string(kRuntimeCommandUnavailable));
    }

    HermesCommandOutput output;
    {
        // The limit counts from now, once both readers run.
        const auto deadline = ChildProcess::Clock::now() + limit;
        auto ending = child->wait_until(deadline, kHermesPollInterval);
        if (ending) {
            output.timed_out = ending->end != ChildProcess::End::exited;
            output.success = !output.timed_out && ending->exit_code == 0;
        }
        // When the child could not be looked at, destroying it kills its
        // group, reaps it and joins the readers; both flags stay false.
        ChildProcess done = std::move(*child);
    }
    const std::string_view out = (*captured)[0];
    const std::string_view err = (*captured)[1];
    output.stdout_text = lossy_utf8(out.substr(0, kHermesStdoutBytes));
    output.stderr_text = lossy_utf8(err.substr(0, kHermesStderrBytes));
    return output;
}

HermesRun launch_hermes_on_linux(HermesPlace place, ProcessCommand line,
                                 std::chrono::milliseconds limit) {
    if (place == HermesPlace::wsl) {
        return fail(std::string(kRuntimeCommandUnavailable));
    }
    return capture_hermes_process(std::move(line), limit);
}

HermesRun run_hermes_command(std::uint64_t& counter, HermesPlace place,
                             const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit, const HermesLauncher& launch) {
    if (counter < std::numeric_limits<std::uint64_t>::max()) {
        ++counter;
    }
    return launch(place, hermes_command_line(place, arguments), limit);
}

} // namespace kelvanor
