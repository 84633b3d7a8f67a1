#include "ollama/ollama_chat_exchange.hpp"

#include "core/json_reader.hpp"
#include "core/limits.hpp"
#include "ollama/ollama_chat_address.hpp"
#include "ollama/ollama_chat_cli.hpp"
#include "ollama/ollama_chat_reply.hpp"
#include "platform/http/http_client.hpp"

#include <exception>

namespace kelvanor {
namespace {

HttpRequest api_request(const OllamaChatEnv& env, std::string method, std::string path,
                        std::chrono::seconds limit) {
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
    const auto started = std::chrono::steady_clock::now();
    HttpRequest chat = api_request(env, "POST", "/api/chat", exchange.limit);
    chat.headers = {{"Content-Type", "application/json"}};
    try {
        chat.body = body.dump();
    } catch (const std::exception& e) {
        return fail("Client API Ollama indisponible: " + std::string(e.what()));
    }
    auto sent = http_send(chat);
    if (!sent) {
        switch (sent.error().kind) {
        case HttpErrorKind::invalid_request:
            return fail("Client API Ollama indisponible: " + sent.error().message);
        case HttpErrorKind::too_large:
            return fail("Réponse API Ollama illisible: " + sent.error().message);
        default:
            return fail("API Ollama inaccessible: " + sent.error().message);
        }
    }
    // The body is read before the status is looked at: a failed reply that
    // is not JSON ends here too.
    auto reply = parse_json_strict(sent->body);
    if (!reply)
        return fail("Réponse API Ollama illisible: " + reply.error());
    if (sent->status < 200 || sent->status > 299)
        return fail("API Ollama a répondu " + http_status_text(sent->status) + ": " +
                    reply->dump(-1, ' ', false, json::error_handler_t::replace));
    const auto elapsed = std::chrono::steady_clock::now() - started;

    auto result =
        parse_ollama_chat_response(exchange.model, exchange.prompt, *reply, elapsed, mode);
    if (!result)
        return result;
    auto ps = http_send(api_request(env, "GET", "/api/ps", exchange.limit));
    if (ps && ps->status >= 200 && ps->status <= 299) {
        if (auto list = parse_json_strict(ps->body))
            if (auto usage = parse_ollama_ps(*list, exchange.model))
                apply_runtime_usage(*result, *usage);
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
    if (!exchange.wsl)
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
    auto api = ollama_chat_with_metrics(env, exchange);
    if (api || exchange.force_cpu || exchange.tuning)
        return api;
    Result<BenchmarkResult> cli = fail(std::string());
    try {
        cli = ollama_cli_run(exchange.model, exchange.prompt, exchange.limit, exchange.wsl);
    } catch (const std::exception& e) {
        return fail("Tâche Ollama interrompue: " + std::string(e.what()));
    }
    if (!cli)
        return cli;
    cli->measurement_source = "ollama_cli_estimate";
    cli->measurement_note =
        "Métriques API Ollama indisponibles; débit estimé depuis la sortie CLI (" + api.error() +
        ").";
    return cli;
}

} // namespace kelvanor
