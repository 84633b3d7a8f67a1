/*
 * Runs the tool's pull as a child process and reports it to the page, and cancels such a pull on
 * request. A pull checks the name, reserves its key in the registry, starts the child, then waits
 * in a polled loop. Meanwhile the child's output goes through two readers into a shared event
 * sender and two kept tails, from which the result is built once the wait has ended. A cancel
 * meets the pull only in ActiveInstalls: it has the child's group killed, and the pull then
 * finishes along its own path.
 */
#include "ollama/model_pull.hpp"

#include "core/clock.hpp"
#include "ollama/ollama_cli.hpp"
#include "ollama/pull_output_reader.hpp"
#include "ollama/pull_progress_events.hpp"
#include "ollama/terminal_text.hpp"

#include <algorithm>
#include <memory>

namespace kelvanor {
namespace {

using Clock = std::chrono::steady_clock;

// The runner's texts come out as "Impossible de lancer Ollama: <e>",
// "Ollama illisible: <e>" and "Fin Ollama indisponible: <e>".
constexpr std::string_view kPullLabel = "Ollama";

// `start` must come from the same `now`, since a test may put its own clock in place of the steady
// one. The result is cut to whole milliseconds.
std::uint64_t elapsed_ms(const PullProgressEvents::Now& now, Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now() - start).count());
}

} // namespace

std::chrono::seconds pull_time_limit(std::optional<std::uint64_t> requested) {
    if (!requested)
        return std::chrono::seconds(1800);
    // Clamped while still unsigned 64-bit, so a huge request becomes 7200 before it is converted
    // to the signed count of seconds. A request of 0 counts as a value and becomes 60, not the
    // default.
    return std::chrono::seconds(std::clamp<std::uint64_t>(*requested, 60, 7200));
}

Result<InstallModelResult> install_ollama_model(const AppHandle& app, ActiveInstalls& installs,
                                                const InstallModelRequest& request,
                                                const PullTiming& timing) {
    // From here on the checked name is used, not the request's: "  good  " becomes "good" in the
    // key, the command, the events and the result.
    const std::string name = TRY(validate_ollama_model_name(request.model));
    const OllamaRuntime runtime = requested_ollama_runtime(request.runtime);
    const std::string label(runtime_label(runtime));
    const std::chrono::milliseconds limit =
        timing.limit.value_or(std::chrono::milliseconds(pull_time_limit(request.timeout_seconds)));
    // Cut to whole seconds for the texts only; the loop compares with the full limit, so 1500 ms
    // stops at 1.5 s and is named as 1.
    const auto limit_seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    const auto now = timing.now ? timing.now : PullProgressEvents::Now(Clock::now);

    // Declared before the reservation, so it outlives it: the registry may
    // kill the child's group until the reservation goes.
    std::optional<ChildProcess> child;
    // One pull per model: the key is taken before anything starts.
    auto reservation = installs.reserve(active_install_key(label, name));
    if (!reservation)
        return fail(pull_already_running_text(name));

    const auto start = now();
    auto events =
        std::make_shared<PullProgressEvents>(app.emit, name, now, timing.progress_interval);
    events->send(ProgressKind::command, label + " pull " + name);

    // The two streams keep separate tails because standard output becomes the preview and standard
    // error the failure text. Both readers share one event sender. The callbacks hold the readers
    // by shared_ptr, so these live as long as the callbacks do.
    auto out_tail = std::make_shared<OutputTail>();
    auto err_tail = std::make_shared<OutputTail>();
    auto out_reader = std::make_shared<PullOutputReader>(events, out_tail);
    auto err_reader = std::make_shared<PullOutputReader>(events, err_tail);
    auto started = ChildProcess::start(
        ollama_model_command(runtime, "pull", name), kPullLabel,
        [out_reader, err_reader](ChildProcess::Stream stream, std::string_view bytes) {
            (stream == ChildProcess::Stream::out ? out_reader : err_reader)->on_bytes(bytes);
        },
        PullOutputReader::kReadBytes,
        [out_reader, err_reader](ChildProcess::Stream stream, const std::string& reason) {
            (stream == ChildProcess::Stream::out ? out_reader : err_reader)->on_read_error(reason);
        });
    // A tool that cannot be started is a result with success false, not an error string, and its
    // reason also goes to the page as the final event.
    if (!started) {
        events->send(ProgressKind::error, started.error(), ProgressStage::failed);
        InstallModelResult result{name, false, elapsed_ms(now, start), "", started.error(), 0};
        result.created_at_ms = now_ms();
        return result;
    }
    // Must be filled before attach: the callback handed over there reaches the child through a
    // reference to this variable.
    child.emplace(std::move(*started));
    if (!reservation->attach(child->process_group(), [&child] { child->kill_group(); }))
        child->kill_group(); // cancelled before the child was known

    // The limit is the tick's, not the wait's deadline: its notice must
    // reach the console before the kill.
    auto heartbeat = now();
    // The wait itself has no deadline, so the limit is noticed only at a tick, and a pull can run
    // somewhat past it, depending on `poll`.
    auto ending = child->wait_until(ChildProcess::Clock::time_point::max(), timing.poll, [&] {
        events->tick();
        // Measured from the last such notice, not from the last line of the tool, so it also
        // appears while progress is flowing.
        if (now() - heartbeat >= timing.heartbeat) {
            events->send(ProgressKind::info, "Téléchargement ou installation toujours en cours...");
            heartbeat = now();
        }
        if (now() - start < limit)
            return ChildProcess::Tick::keep_waiting;
        events->send(ProgressKind::error, "Temps limite atteint après " +
                                              std::to_string(limit_seconds) +
                                              " secondes. Arrêt du téléchargement.");
        return ChildProcess::Tick::stop;
    });
    // The readers are joined: no progress event can follow the final one.
    if (!ending) {
        // The text "Fin Ollama indisponible: ..." stands by itself; another one gets a prefix, as
        // in "Installation Ollama illisible: ...".
        if (ending.error().starts_with("Fin "))
            return fail(ending.error());
        return fail("Installation " + ending.error());
    }

    const std::string out_text = out_tail->read_trimmed();
    const std::string err_text = err_tail->read_trimmed();
    const bool exited = ending->end == ChildProcess::End::exited;
    // Both parts count: a child stopped at the limit did not exit by itself, so its exit code is
    // not consulted.
    const bool success = exited && ending->exit_code == 0;
    if (success)
        events->send(ProgressKind::ok, "Installation terminée.", ProgressStage::succeeded);
    else
        events->send(ProgressKind::error, "Installation incomplète.", ProgressStage::failed);

    InstallModelResult result;
    result.model = name;
    result.success = success;
    result.elapsed_ms = elapsed_ms(now, start);
    // Taken from the start of the kept tail, which for long output is not the start of what the
    // tool printed.
    result.output_preview = std::string(first_chars(out_text, 900));
    if (!exited)
        result.error = "Installation stoppée après " + std::to_string(limit_seconds) + " secondes.";
    else if (!success)
        result.error = std::string(first_chars(err_text, 700));
    result.created_at_ms = now_ms();
    return result;
}

Result<CancelInstallResult> cancel_ollama_install(const AppHandle& app, ActiveInstalls& installs,
                                                  std::string_view model) {
    const std::string name = TRY(validate_ollama_model_name(model));
    // Two layers come back: TRY returns the error of an unusable registry, while an empty optional
    // only means that no pull of this model was running.
    const auto cancelled = TRY(installs.cancel(name));

    CancelInstallResult result;
    result.model = name;
    result.cancelled = cancelled.has_value();
    // The registry killed the pull's whole group under its lock; the pull
    // itself then sees its child end and reports the incomplete install.
    result.message = result.cancelled ? "Annulation demandée. Ollama arrête le téléchargement."
                                      : "Aucun téléchargement actif pour ce modèle.";
    // Sent with the default stage, running, so `done` stays false; the final event is left to the
    // pull itself.
    emit_install_progress(app.emit, {name, ProgressKind::warning, result.message});
    result.created_at_ms = now_ms();
    return result;
}

} // namespace kelvanor
