#include "ollama/model_pull.hpp"

#include "core/clock.hpp"
#include "ollama/ollama_cli.hpp"
#include "ollama/pull_output_reader.hpp"
#include "ollama/terminal_text.hpp"

#include <algorithm>
#include <memory>
#include <thread>

namespace kelvanor {
namespace {

using Clock = std::chrono::steady_clock;

// The runner's texts come out as "Impossible de lancer Ollama: <e>",
// "Ollama illisible: <e>" and "Fin Ollama indisponible: <e>".
constexpr std::string_view kPullLabel = "Ollama";

std::uint64_t elapsed_ms(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

} // namespace

std::chrono::seconds pull_time_limit(std::optional<std::uint64_t> requested) {
    if (!requested)
        return std::chrono::seconds(1800);
    return std::chrono::seconds(std::clamp<std::uint64_t>(*requested, 60, 7200));
}

Result<InstallModelResult> install_ollama_model(const AppHandle& app, ActiveInstalls& installs,
                                                const InstallModelRequest& request,
                                                const PullTiming& timing) {
    auto validated = validate_ollama_model_name(request.model);
    if (!validated)
        return fail(validated.error());
    const std::string name = *validated;
    const bool wsl = wants_wsl_runtime(request.runtime);
    const std::string label(runtime_label(wsl));
    const std::string key = active_install_key(label, name);
    const std::chrono::milliseconds limit =
        timing.limit.value_or(std::chrono::milliseconds(pull_time_limit(request.timeout_seconds)));
    const auto limit_seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();

    // One pull per model: the key is taken before anything starts.
    const auto reservation = installs.reserve(key);
    if (reservation == ActiveInstalls::Reservation::already_running)
        return fail(pull_already_running_text(name));
    const bool registered = reservation == ActiveInstalls::Reservation::reserved;
    auto release = [&] {
        if (registered)
            installs.release(key);
    };

    const auto start = Clock::now();
    auto emit = [&](std::string stream, std::string message, bool done, bool success) {
        emit_install_progress(app.emit,
                              {name, std::move(stream), std::move(message), done, success});
    };
    emit("cmd", label + " pull " + name, false, false);

    auto out_tail = std::make_shared<OutputTail>();
    auto err_tail = std::make_shared<OutputTail>();
    auto out_reader = std::make_shared<PullOutputReader>(app.emit, name, out_tail);
    auto err_reader = std::make_shared<PullOutputReader>(app.emit, name, err_tail);
    auto started = ChildProcess::start(
        ollama_model_command(wsl, "pull", name), kPullLabel,
        [out_reader, err_reader](ChildProcess::Stream stream, std::string_view bytes) {
            (stream == ChildProcess::Stream::out ? out_reader : err_reader)->on_bytes(bytes);
        },
        PullOutputReader::kReadBytes,
        [out_reader, err_reader](ChildProcess::Stream stream, const std::string& reason) {
            (stream == ChildProcess::Stream::out ? out_reader : err_reader)->on_read_error(reason);
        });
    if (!started) {
        release();
        emit("erreur", started.error(), true, false);
        InstallModelResult result{name, false, elapsed_ms(start), "", started.error(), 0};
        result.created_at_ms = now_ms();
        return result;
    }
    ChildProcess& child = *started;
    // The registry reaches the group only until release(), which comes
    // before `child` goes away.
    if (registered &&
        !installs.attach(key, child.process_group(), [&child] { child.kill_group(); }))
        child.kill_group(); // cancelled before the child was known

    std::optional<int> exit_code;
    bool exited = false;
    auto heartbeat = Clock::now();
    for (;;) {
        auto status = child.try_wait();
        if (!status) {
            release();
            return fail("Installation " + status.error());
        }
        if (*status) {
            exit_code = **status;
            exited = true;
            break;
        }
        if (Clock::now() - heartbeat >= timing.heartbeat) {
            emit("info", "Téléchargement ou installation toujours en cours...", false, false);
            heartbeat = Clock::now();
        }
        if (Clock::now() - start >= limit) {
            emit("erreur",
                 "Temps limite atteint après " + std::to_string(limit_seconds) +
                     " secondes. Arrêt du téléchargement.",
                 false, false);
            child.kill_group();
            auto ended = child.wait();
            if (!ended) {
                release();
                return fail(ended.error());
            }
            exit_code = *ended;
            break;
        }
        std::this_thread::sleep_for(timing.poll);
    }
    // Joins the readers: no progress event can follow the final one.
    (void)child.wait();
    release();

    const std::string out_text = out_tail->read_trimmed();
    const std::string err_text = err_tail->read_trimmed();
    const bool success = exited && exit_code == 0;
    if (success)
        emit("ok", "Installation terminée.", true, true);
    else
        emit("erreur", "Installation incomplète.", true, false);

    InstallModelResult result;
    result.model = name;
    result.success = success;
    result.elapsed_ms = elapsed_ms(start);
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
    auto validated = validate_ollama_model_name(model);
    if (!validated)
        return fail(validated.error());
    const std::string name = *validated;
    auto cancelled = installs.cancel(name);
    if (!cancelled)
        return fail(cancelled.error());

    CancelInstallResult result;
    result.model = name;
    result.cancelled = cancelled->has_value();
    // The registry killed the pull's whole group under its lock; the pull
    // itself then sees its child end and reports the incomplete install.
    result.message = result.cancelled ? "Annulation demandée. Ollama arrête le téléchargement."
                                      : "Aucun téléchargement actif pour ce modèle.";
    emit_install_progress(app.emit, {name, "alerte", result.message, false, false});
    result.created_at_ms = now_ms();
    return result;
}

} // namespace kelvanor
