/*
 * Deletes one model by running the runtime's command-line tool under a time limit, and turns the
 * way the tool ended into a result record. The name is checked before anything is announced, then
 * a command event goes out before the run and a closing event after it. Both output streams pass
 * through clean_cli_output, which the chat estimate also uses, before they become the message and
 * the preview.
 */
#include "ollama/model_removal.hpp"

#include "core/clock.hpp"
#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "ollama/ollama_chat_cli.hpp"
#include "ollama/ollama_cli.hpp"
#include "ollama/terminal_text.hpp"

#include <algorithm>

namespace kelvanor {
std::chrono::seconds removal_time_limit(std::optional<std::uint64_t> requested) {
    if (!requested)
        return std::chrono::seconds(120);
    // A request of 0 therefore gives 10 s rather than an immediate stop, 45 stays 45, and 601
    // gives 600.
    return std::chrono::seconds(std::clamp<std::uint64_t>(*requested, 10, 600));
}

Result<InstallModelResult> delete_ollama_model(const AppHandle& app,
                                               const RemoveModelRequest& request,
                                               std::optional<std::chrono::milliseconds> limit) {
    const std::string name = TRY(validate_ollama_model_name(request.model));
    const OllamaRuntime runtime = requested_ollama_runtime(request.runtime);
    const std::string label(runtime_label(runtime));
    const auto start = std::chrono::steady_clock::now();
    auto emit = [&](ProgressKind kind, std::string message, ProgressStage stage) {
        emit_install_progress(app.emit, {name, kind, std::move(message), stage});
    };
    emit(ProgressKind::command, label + " rm " + name, ProgressStage::running);

    const std::chrono::milliseconds bound =
        limit.value_or(std::chrono::milliseconds(removal_time_limit(request.timeout_seconds)));
    // Whole seconds for the message; the run itself is held to the millisecond bound, so 1500 ms
    // is worded as 1.
    const auto bound_seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
    // A runner failure returns from here, after the command event and without a closing one.
    const auto run = TRY(run_process_with_timeout(ollama_model_command(runtime, "rm", name), bound,
                                                  "Suppression " + label));
    const auto elapsed =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());

    const std::string out = clean_cli_output(lossy_utf8(run.stdout_bytes));
    const std::string err = clean_cli_output(lossy_utf8(run.stderr_bytes));
    bool success = false;
    std::string message;
    // The time limit is tested first, so a stopped run is reported as stopped whatever its exit
    // code.
    if (run.timed_out) {
        message = "Suppression stoppée après " + std::to_string(bound_seconds) + " secondes.";
    } else if (run.exit_code == 0) {
        success = true;
        message = name + " supprimé.";
    } else {
        message = std::string(trim_white_space(first_chars(err, 700)));
    }
    if (success)
        emit(ProgressKind::ok, "Modèle supprimé.", ProgressStage::succeeded);
    else
        emit(ProgressKind::error, "Suppression incomplète.", ProgressStage::failed);

    InstallModelResult result;
    result.model = name;
    result.success = success;
    result.elapsed_ms = elapsed;
    // Standard output is preferred; the message fills in when the tool printed nothing there.
    result.output_preview = std::string(trim_white_space(out).empty() ? first_chars(message, 900)
                                                                      : first_chars(out, 900));
    // After a silent failure this is an empty string, not an absent value.
    if (!success)
        result.error = message;
    result.created_at_ms = now_ms();
    return result;
}

} // namespace kelvanor
