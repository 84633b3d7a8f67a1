/*
 * Turns a page request into one exchange with a local model, either a measured benchmark or a
 * chat. Both paths fill a ChatExchange and hand it to the same exchange call; the consented
 * benchmark puts a presence check and a dialog before it, and the measured path checks the result
 * after it. A TRY that fails returns its error at once, so the steps below it do not run.
 */
#include "ollama/benchmark_runner.hpp"

#include "ollama/benchmark_prompt.hpp"
#include "ollama/ollama_chat_reply.hpp"
#include "ollama/ollama_cli.hpp"

namespace kelvanor {

Result<BenchmarkResult> run_ollama_benchmark(const OllamaChatEnv& env,
                                             const BenchmarkRequest& request) {
    ChatExchange exchange;
    exchange.model = TRY(validate_ollama_model_name(request.model));
    exchange.num_predict = protocol_num_predict(request.protocol);
    // Needs num_predict already set: whether the protocol fixed an output length decides how the
    // prompt is built.
    exchange.prompt = benchmark_prompt(request.prompt, exchange.num_predict.has_value());
    exchange.limit = std::chrono::seconds(benchmark_time_limit_seconds(request.timeout_seconds));
    exchange.runtime = requested_ollama_runtime(request.runtime);
    exchange.force_cpu = request.force_cpu.value_or(false);
    exchange.tuning = request.tuning;
    exchange.measured = true;
    BenchmarkResult measured = TRY(exchange_with_cli_fallback(env, exchange));
    // Edits the result in place: a measure without output or timing is still returned as a value,
    // with success false and an error text.
    refuse_unusable_measure(measured);
    return measured;
}

Result<BenchmarkResult> benchmark_ollama(const OllamaChatEnv& env, NativeDialogs* dialogs,
                                         const BenchmarkRequest& request) {
    // Built first so that a bad model name is refused before the runtime is asked anything.
    const ConfirmDialog consent = TRY(benchmark_consent_text(request));
    switch (model_presence_in_runtime(env.probe, request.model, request.runtime)) {
    case ModelPresence::listed:
        break;
    case ModelPresence::runtime_silent:
        return fail(std::string(kOllamaSilentText));
    case ModelPresence::not_listed:
        return fail("Le modèle n'est pas confirmé dans le runtime Ollama demandé. Aucun "
                    "téléchargement automatique n'a été lancé.");
    }
    // TRY handles a dialog that failed; the bool inside is the user's answer.
    if (!TRY(confirm_in_native_dialog(dialogs, consent, kAccentedDialogTexts)))
        return fail("benchmark_cancelled_by_user: benchmark annulé dans la boîte de dialogue "
                    "système");
    return run_ollama_benchmark(env, request);
}

Result<BenchmarkResult> chat_ollama(const OllamaChatEnv& env, const BenchmarkRequest& request) {
    ChatExchange exchange;
    exchange.model = TRY(validate_ollama_model_name(request.model));
    exchange.prompt = TRY(chat_prompt(request.prompt));
    exchange.limit = std::chrono::seconds(chat_time_limit_seconds(request.timeout_seconds));
    exchange.runtime = requested_ollama_runtime(request.runtime);
    exchange.force_cpu = request.force_cpu.value_or(false);
    exchange.tuning = request.tuning;
    exchange.measured = false;
    return exchange_with_cli_fallback(env, exchange);
}

} // namespace kelvanor
