#include "ollama/ollama_chat_exchange.hpp"

#include "core/json_reader.hpp"
#include "core/limits.hpp"
#include "core/quoted_text.hpp"
#include "ollama/benchmark_prompt.hpp"
#include "ollama/ollama_chat_address.hpp"
#include "ollama/ollama_chat_cli.hpp"
#include "ollama/ollama_chat_reply.hpp"
#include "platform/http/http_client.hpp"

#include <algorithm>
#include <exception>

namespace kelvanor {
namespace {

using Clock = std::chrono::steady_clock;

// What is left of the exchange's one deadline, in whole milliseconds.
std::chrono::milliseconds time_left(Clock::time_point deadline) {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                    std::chrono::milliseconds(0));
}

HttpRequest api_request(const OllamaChatEnv& env, std::string method, std::string path,
                        std::chrono::milliseconds limit) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = env.base_url + path;
    request.total_timeout = limit;
    request.connect_timeout = std::min<std::chrono::milliseconds>(env.connect_timeout, limit);
    request.max_reply_bytes = env.reply_cap;
    return request;
}

Result<BenchmarkResult> native_exchange(const OllamaChatEnv& env, const ChatExchange& exchange,
                                        const json& body, const std::string& mode) {
    // One deadline for the whole exchange: the placement query after the
    // chat gets only what the chat left of it.
    const auto started = Clock::now();
    const auto deadline = started + exchange.limit;
    HttpRequest chat = api_request(env, "POST", "/api/chat", exchange.limit);
    chat.headers = {{"Content-Type", "application/json"}};
    try {
        chat.body = body.dump();
    } catch (const std::exception& e) {
        return fail("Client API Ollama indisponible: " + std::string(e.what()));
    }
    // Both requests go over one connection: the placement query reuses the
    // chat's instead of opening its own.
    HttpSession session;
    auto sent = session.send(chat);
    if (!sent) {
        switch (sent.error().kind) {
        case HttpErrorKind::invalid_request:
            return fail("Client API Ollama indisponible: " + sent.error().message);
        case HttpErrorKind::too_large:
            return fail("Réponse API Ollama illisible: " + sent.error().message);
        default:
            return fail(std::string(kOllamaApiUnreachable) + sent.error().message);
        }
    }
    // The body is read before the status is looked at: a failed reply that
    // is not JSON ends here too.
    const json reply = TRY_SAYING("Réponse API Ollama illisible: ", parse_json_strict(sent->body));
    if (sent->status < 200 || sent->status > 299)
        return fail("API Ollama a répondu " + http_status_text(sent->status) + ": " +
                    reply.dump(-1, ' ', false, json::error_handler_t::replace));
    const auto elapsed = Clock::now() - started;

    auto result =
        TRY(parse_ollama_chat_response(exchange.model, exchange.prompt, reply, elapsed, mode));
    const auto left = time_left(deadline);
    if (left <= std::chrono::milliseconds(0))
        return result;
    auto ps = session.send(api_request(env, "GET", "/api/ps", left));
    if (ps && ps->status >= 200 && ps->status <= 299) {
        if (auto list = parse_json_strict(ps->body))
            if (auto usage = parse_ollama_ps(*list, exchange.model))
                apply_runtime_usage(result, *usage);
    }
    return result;
}

} // namespace

OllamaChatEnv OllamaChatEnv::from_process() {
    OllamaChatEnv env;
    env.base_url = ollama_base_url();
    env.wsl = default_wsl_chat_options();
    env.reply_cap = limits::kOllamaReplyBytes;
    env.probe = ProbeEnv::from_process();
    return env;
}

Result<BenchmarkResult> ollama_chat_with_metrics(const OllamaChatEnv& env,
                                                 const ChatExchange& exchange) {
    const json body =
        build_ollama_chat_request(exchange.model, exchange.prompt, exchange.force_cpu,
                                  exchange.measured, exchange.num_predict, exchange.tuning);
    const std::string mode = execution_mode_for(exchange.force_cpu);
    if (exchange.runtime == OllamaRuntime::native)
        return native_exchange(env, exchange, body, mode);
    try {
        return wsl_ollama_chat(exchange.model, exchange.prompt, body, exchange.limit, mode,
                               env.wsl);
    } catch (const std::exception& e) {
        return fail("Tâche API Ollama WSL interrompue: " + std::string(e.what()));
    }
}

Result<BenchmarkResult> exchange_with_cli_fallback(const OllamaChatEnv& env,
                                                   const ChatExchange& exchange) {
    // The command line takes the prompt as an argument, which ends at a NUL:
    // the model would get a cut question while the answer reports success,
    // and the API would get the whole one. Neither road runs such a prompt.
    if (exchange.prompt.find('\0') != std::string::npos)
        return fail(std::string(kInvalidPromptText));
    auto api = ollama_chat_with_metrics(env, exchange);
    if (api || exchange.force_cpu || exchange.tuning)
        return api;
    BenchmarkResult cli;
    try {
        cli =
            TRY(ollama_cli_run(exchange.model, exchange.prompt, exchange.limit, exchange.runtime));
    } catch (const std::exception& e) {
        return fail("Tâche Ollama interrompue: " + std::string(e.what()));
    }
    // Both roads failing to reach the server is Ollama not running: said so,
    // with what the tool printed kept as the detail.
    if (!cli.success && !cli.timed_out && api.error().starts_with(kOllamaApiUnreachable))
        cli.error = std::string(kOllamaSilentText) + outside_detail(cli.error.value_or(""));
    cli.measurement_source = "ollama_cli_estimate";
    cli.measurement_note =
        "Métriques API Ollama indisponibles; débit estimé depuis la sortie CLI (" + api.error() +
        ").";
    return cli;
}

} // namespace kelvanor
